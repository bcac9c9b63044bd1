#include "TokenFiles.h"

#include <cctype>

#include "ExitCodes.h"
#include "InputFiles.h"
#include "ssoClient/Exceptions.h"
#include "tamber/Exception.h"
#include "tamber/StringUtil.h"
#include "tamber/crypto/Certificate.h"
#include "tamber/xml/Dom.h"

namespace Cli {
namespace {

bool IsPrefixCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}

// The text of each element named X509Certificate, with or without a prefix, up to the next tag.
// Scanned by hand, each character a bounded number of times: std::regex recurses once per
// character matched and overflows the stack on a text of some ten thousand characters, which a
// hostile token may carry. A token holds a few certificates: the first 16 texts are enough, and
// a token of thousands costs no more.
std::vector<std::string> CertificateTexts(const std::string& xml) {
  static const std::string kName = "X509Certificate";
  constexpr size_t kMaxTexts = 16;
  std::vector<std::string> texts;
  size_t tagEnd = 0;  // the first '>' at or after a position looked at, or npos
  for (size_t at = xml.find(kName); at != std::string::npos && texts.size() < kMaxTexts; at = xml.find(kName, at + 1)) {
    size_t tag = at;
    if (tag > 0 && xml[tag - 1] == ':') {
      size_t prefix = tag - 1;
      while (prefix > 0 && IsPrefixCharacter(xml[prefix - 1])) --prefix;
      if (prefix == tag - 1) continue;
      tag = prefix;
    }
    size_t end = at + kName.size();
    if (tag == 0 || xml[tag - 1] != '<' || end == xml.size()) continue;
    if (std::isspace(static_cast<unsigned char>(xml[end]))) {
      if (tagEnd != std::string::npos && tagEnd < end) tagEnd = xml.find('>', end);
      end = tagEnd;
    }
    if (end == std::string::npos) break;
    if (xml[end] != '>') continue;
    const size_t close = xml.find('<', end + 1);
    if (close == std::string::npos) break;
    texts.push_back(xml.substr(end + 1, close - end - 1));
    at = close;
  }
  return texts;
}

// The certificates the token carries in its signature's key info; unreadable ones are skipped,
// since this only chooses the message of a refusal the library made. Bounded like the library's
// own reading of them: decoding a certificate of megabytes takes OpenSSL most of a second.
std::vector<Tamber::Ref<const Tamber::Crypto::Certificate>> EmbeddedCertificates(const std::string& xml) {
  std::vector<Tamber::Ref<const Tamber::Crypto::Certificate>> certificates;
  for (const std::string& text : CertificateTexts(xml)) {
    try {
      const std::vector<unsigned char> der = Tamber::StringUtil::Base64Decode(text);
      Tamber::Ref<const Tamber::Crypto::Certificate> certificate;
      Tamber::Crypto::CreatePeerCertificate(der.data(), der.size(), certificate);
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

// The library passes on the core layer's failure to decode or read the certificate a
// holder-of-key token confirms.
CliError UnreadableCertificate(const std::string& path, const std::exception& e) {
  return CliError(ClassNameOf(e), kExitCodeInvalidToken,
                  Named(path) + ": the token's confirmation certificate cannot be read: " + e.what());
}

}  // namespace

boost::shared_ptr<const SsoClient::SamlToken> ReadTokenFile(const std::string& path,
                                                            const SsoClient::CertificateList& trusted,
                                                            long long clockToleranceSec) {
  const std::string xml = ReadInput(path);
  try {
    return SsoClient::CreateSamlToken(xml, trusted, clockToleranceSec);
  } catch (const Tamber::Xml::XMLParseException& e) {
    throw CliError(ClassNameOf(e), kExitCodeInvalidToken, Named(path) + ": expected a token's XML: " + e.what());
  } catch (const Tamber::Base64FormatException& e) {
    throw UnreadableCertificate(path, e);
  } catch (const Tamber::Crypto::CryptoException& e) {
    throw UnreadableCertificate(path, e);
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
