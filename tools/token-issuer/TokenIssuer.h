#ifndef TOOLS_TOKENISSUER_TOKENISSUER_H
#define TOOLS_TOKENISSUER_TOKENISSUER_H

// Issues SAML 2.0 assertions of exactly the shape the library accepts, built with libxml2 and signed
// with xmlsec1 as an STS signs them: enveloped, exclusive C14N, RSA-SHA256 (ECDSA-SHA256 for an EC
// key), SHA-256 digest, the signer's certificate in ds:KeyInfo/ds:X509Data. For tests, benchmarks
// and the development STS.
//
// The records take the library's public value types where the library's own tests hand them in
// (instants, certificates, the confirmation kind): only their microseconds and DER are used.

#include <openssl/evp.h>

#include <boost/optional.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SamlNames.h"
#include "ssoClient/SamlToken.h"
#include "tamber/Ref.h"
#include "tamber/crypto/Certificate.h"
#include "tamber/crypto/PrivateKey.h"
#include "tamber/system/DateTime.h"

namespace TokenIssuer {

// A delegate of the chain; also the delegate id (its instant unused there).
struct DelegateRecord {
  DelegateRecord(const std::string& upn, const Tamber::System::DateTime& delegationInstant)
      : upn(upn), delegationInstant(delegationInstant) {}

  std::string upn;
  Tamber::System::DateTime delegationInstant;
  std::string format = kUpnFormat;
};

struct AttributeRecord {
  AttributeRecord(const std::string& name, const std::vector<std::string>& values,
                  const std::string& nameFormat = kUriNameFormat, const std::string& friendlyName = "")
      : name(name), values(values), nameFormat(nameFormat), friendlyName(friendlyName) {}

  std::string name;
  std::vector<std::string> values;
  std::string nameFormat;
  // Omitted when empty.
  std::string friendlyName;
};

struct AdviceRecord {
  std::string source;
  std::vector<AttributeRecord> attributes;
};

// A certificate as DER, also taken from the library's certificate object.
struct CertificateDer {
  CertificateDer() = default;
  CertificateDer(const std::vector<unsigned char>& der) : der(der) {}
  CertificateDer(const Tamber::Ref<const Tamber::Crypto::Certificate>& certificate)
      : der(certificate ? certificate->GetDer() : std::vector<unsigned char>()) {}

  std::vector<unsigned char> der;  // empty: none
};

// What an assertion says. The defaults make a valid bearer token for alice@example.com, issued at
// `issueInstant` and valid for one hour.
struct TokenRecord {
  explicit TokenRecord(const Tamber::System::DateTime& issueInstant);
  // Issued now by the library's clock, which the library's tests fix.
  TokenRecord();

  std::string id;  // "_" and a fresh UUID
  std::string version = "2.0";
  Tamber::System::DateTime issueInstant;
  std::string issuer = "https://sts.example/sts";

  std::string subject = "alice@example.com";
  std::string subjectFormat = kUpnFormat;
  SsoClient::SamlToken::ConfirmationType confirmation = SsoClient::SamlToken::CONFIRM_BEARER;
  // Holder-of-key: the certificate whose key the holder proves.
  CertificateDer confirmationCertificate;
  // Bearer: SubjectConfirmationData/@NotOnOrAfter; the conditions' end when unset.
  boost::optional<Tamber::System::DateTime> bearerNotOnOrAfter;
  // The NameID inside SubjectConfirmation: the last delegate of a delegated token.
  boost::optional<DelegateRecord> delegateId;

  Tamber::System::DateTime notBefore;
  Tamber::System::DateTime notOnOrAfter;
  std::vector<std::string> audience;
  std::vector<DelegateRecord> delegates;  // first delegation first
  boost::optional<unsigned long long> proxyCount;
  boost::optional<unsigned long long> renewCount;

  std::vector<AdviceRecord> advice;

  Tamber::System::DateTime authnInstant;
  std::string authnContextClassRef = "urn:oasis:names:tc:SAML:2.0:ac:classes:PasswordProtectedTransport";

  // Attributes; each kind is written only when set.
  std::vector<std::string> groups;  // "DOMAIN\group"
  boost::optional<bool> isSolution;
  std::string givenName;
  std::string surname;
  std::vector<AttributeRecord> otherAttributes;

  // Line breaks and indentation between elements, as some STSs write them.
  bool indent = false;
};

// The key that signs tokens and its certificate.
struct Signer {
  std::shared_ptr<EVP_PKEY> key;
  std::vector<unsigned char> certificateDer;
};
// From PEM: an unencrypted private key and a certificate; std::runtime_error naming what is unreadable.
Signer LoadSigner(const std::string& keyPem, const std::string& certificatePem);
// Shares `key` (its count raised) with the signer.
Signer SignerOf(EVP_PKEY* key, const std::vector<unsigned char>& certificateDer);

// The signed assertion as text (UTF-8, no XML declaration); std::invalid_argument for a record no
// assertion can say, std::runtime_error when xmlsec1 cannot sign.
std::string IssueToken(const TokenRecord& record, const Signer& signer);
// The same for the library's own tests, which hold their keys as the library's objects. Defined
// beside those tests (tests/tools/LibraryKeyIssuing.cpp), where the key inside may be reached.
std::string IssueToken(const TokenRecord& record, const Tamber::Crypto::PrivateKey& key,
                       const Tamber::Crypto::Certificate& certificate);

}  // namespace TokenIssuer

#endif
