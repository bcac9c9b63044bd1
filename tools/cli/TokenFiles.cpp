#include "TokenFiles.h"

#include <regex>

#include "ExitCodes.h"
#include "InputFiles.h"
#include "ssoClient/Exceptions.h"
#include "tamber/StringUtil.h"
#include "tamber/xml/Dom.h"

namespace Cli {
namespace {

// The certificates the token carries in its signature's key info; unreadable ones are skipped,
// since this only chooses the message of a refusal the library made.
std::vector<Tamber::Ref<const Tamber::Crypto::Certificate>> EmbeddedCertificates(const std::string& xml) {
  static const std::regex kCertificate(R"(<(?:[-.\w]+:)?X509Certificate(?:\s[^>]*)?>([^<]*)<)");
  std::vector<Tamber::Ref<const Tamber::Crypto::Certificate>> certificates;
  for (std::sregex_iterator it(xml.begin(), xml.end(), kCertificate), end; it != end; ++it) {
    try {
      const std::vector<unsigned char> der = Tamber::StringUtil::Base64Decode((*it)[1].str());
      Tamber::Ref<const Tamber::Crypto::Certificate> certificate;
      Tamber::Crypto::CreateCertificate(der.data(), der.size(), certificate);
      certificates.push_back(certificate);
    } catch (const Tamber::Exception&) {
    }
  }
  return certificates;
}

// Whether a certificate of the token is one of the trusted ones or was issued by one (by name).
bool SignerRelatesTo(const std::string& xml, const SsoClient::CertificateList& trusted) {
  for (const auto& embedded : EmbeddedCertificates(xml)) {
    for (const auto& anchor : trusted) {
      if (embedded->GetSubjectName() == anchor->GetSubjectName() ||
          embedded->GetIssuerName() == anchor->GetSubjectName()) {
        return true;
      }
    }
  }
  return false;
}

std::string Named(const std::string& path) { return path == "-" ? "standard input" : "file '" + path + "'"; }

}  // namespace

boost::shared_ptr<const SsoClient::SamlToken> ReadTokenFile(const std::string& path,
                                                            const SsoClient::CertificateList& trusted,
                                                            long long clockToleranceSec) {
  const std::string xml = ReadInput(path);
  try {
    return SsoClient::CreateSamlToken(xml, trusted, clockToleranceSec);
  } catch (const Tamber::Xml::XMLParseException& e) {
    throw CliError(ClassNameOf(e), kExitCodeInvalidToken, Named(path) + ": expected a token's XML: " + e.what());
  } catch (const SsoClient::InvalidSignatureException& e) {
    if (SignerRelatesTo(xml, trusted)) throw;
    throw CliError(ClassNameOf(e), kExitCodeInvalidToken,
                   Named(path) +
                       ": the token's signer is not trusted: expected a certificate in its signature "
                       "issued by or equal to an --sts-cert one, found none; give the STS's signing "
                       "certificate or its CA with --sts-cert");
  }
}

}  // namespace Cli
