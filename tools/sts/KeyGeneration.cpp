/*
 * Creates a directory's development key material with OpenSSL. A self-signed RSA CA issues a TLS
 * server certificate and a client certificate, while a separate self-signed EC CA issues only the
 * token signing certificate. NewCertificate fills in the serial, validity, names and basic
 * extensions, callers add key usages, and Sign comes last because an extension added after signing
 * would not be covered by the signature. Each identity is written as a PEM certificate and a PEM
 * private key, with key files limited to the owner. Failures of the checked OpenSSL calls go
 * through Require and stop generation with std::runtime_error.
 */
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "DevSts.h"
#include "KeyDirectory.h"
#include "OpenSslHandles.h"

namespace DevSts {

namespace {

// Development keys last long enough never to expire under a demo or a test run.
const long kValiditySeconds = 10L * 365 * 24 * 3600;

using Key = EvpPkeyPtr;
using Certificate = X509Ptr;

void Require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("Key generation failed: " + what);
}

Key NewRsaKey() {
  Key key(EVP_RSA_gen(2048));
  Require(key != nullptr, "RSA-2048 key");
  return key;
}

// Quick to make: for a CA whose key is thrown away once it has issued its one certificate.
Key NewEcKey() {
  Key key(EVP_EC_gen("P-256"));
  Require(key != nullptr, "EC P-256 key");
  return key;
}

// X509V3_set_ctx gives the extension code both issuer and subject, which "hash" and "keyid:always"
// need to derive key identifiers. The nodb form means values are parsed only from the given
// string.
void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  const X509ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  Require(extension && X509_add_ext(certificate, extension.get(), -1) == 1, std::string("extension ") + value);
}

// An unsigned certificate for `key` named `commonName`, to be issued by `issuer`, or
// to be self-signed when `issuer` is null.
Certificate NewCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer) {
  Certificate certificate(X509_new());
  Require(certificate != nullptr, "certificate");
  // A version value of 2 means an X.509 v3 certificate, which is needed to carry extensions.
  X509_set_version(certificate.get(), 2);
  unsigned char serial[16];
  Require(RAND_bytes(serial, sizeof serial) == 1, "serial number");
  // Clearing the top bit keeps the 128-bit serial positive when it is encoded as a DER INTEGER.
  serial[0] &= 0x7f;  // positive
  const BigNumPtr number(BN_bin2bn(serial, sizeof serial, nullptr));
  Require(number != nullptr && BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate.get())) != nullptr,
          "serial number");
  // The certificate is valid from one hour ago, so a peer whose clock runs slightly behind still
  // accepts it.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValiditySeconds);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("SsoClient Dev STS"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                             -1, 0);
  // For a self-signed certificate, the subject name just set also becomes the issuer name.
  X509* signer = issuer == nullptr ? certificate.get() : issuer;
  X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
  X509_set_pubkey(certificate.get(), key);
  AddExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
  // Self-signed certificates are made CAs allowed to sign certificates. Issued certificates are
  // end entities that carry their issuer's key identifier.
  if (issuer == nullptr) {
    AddExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(certificate.get(), signer, NID_authority_key_identifier, "keyid:always");
    AddExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
  }
  return certificate;
}

void Sign(X509* certificate, EVP_PKEY* issuerKey) {
  Require(X509_sign(certificate, issuerKey, EVP_sha256()) > 0, "signature");
}

void WriteFile(const std::string& path, bool secret, const std::function<int(BIO*)>& write) {
  const BioPtr bio(BIO_new_file(path.c_str(), "w"));
  Require(bio != nullptr, "cannot write " + path);
  // chmod runs after the file is created but before write puts the key into it.
  if (secret) chmod(path.c_str(), S_IRUSR | S_IWUSR);
  // The PEM writers return 1 on success, and the file is closed when bio goes out of scope.
  Require(write(bio.get()) == 1, "cannot write " + path);
}

void WriteIdentity(const std::string& directory, const char* certificateFile, const char* keyFile, X509* certificate,
                   EVP_PKEY* key) {
  WriteFile(KeyPath(directory, certificateFile), false, [&](BIO* bio) { return PEM_write_bio_X509(bio, certificate); });
  WriteFile(KeyPath(directory, keyFile), true,
            [&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
}

}  // namespace

void GenerateKeys(const std::string& directory) {
  // Existing files are replaced, because BIO_new_file opens them with "w".
  std::filesystem::create_directories(directory);

  const Key caKey = NewRsaKey();
  const Certificate ca = NewCertificate(caKey.get(), "SsoClient Dev STS CA", nullptr);
  Sign(ca.get(), caKey.get());
  WriteIdentity(directory, kCaCertificateFile, kCaKeyFile, ca.get(), caKey.get());

  // The token signer has a CA of its own, apart from the one of TLS and client certificates, so
  // that trusting the signer's CA for tokens trusts nothing else. Its key signs the signer alone
  // and is not kept.
  const Key signerCaKey = NewEcKey();
  // This CA is self-signed like the main one, but its P-256 key is dropped when the function
  // returns.
  const Certificate signerCa = NewCertificate(signerCaKey.get(), "SsoClient Dev STS Token Signer CA", nullptr);
  Sign(signerCa.get(), signerCaKey.get());
  WriteFile(KeyPath(directory, kSignerCaCertificateFile), false,
            [&](BIO* bio) { return PEM_write_bio_X509(bio, signerCa.get()); });

  const Key signingKey = NewRsaKey();
  const Certificate signing = NewCertificate(signingKey.get(), "SsoClient Dev STS Signer", signerCa.get());
  AddExtension(signing.get(), signerCa.get(), NID_key_usage, "critical,digitalSignature");
  // Signing this certificate is the only use of the signer CA's key.
  Sign(signing.get(), signerCaKey.get());
  WriteIdentity(directory, kSigningCertificateFile, kSigningKeyFile, signing.get(), signingKey.get());

  const Key tlsKey = NewRsaKey();
  const Certificate tls = NewCertificate(tlsKey.get(), "localhost", ca.get());
  AddExtension(tls.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
  AddExtension(tls.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  // The TLS certificate covers loopback by name, by IPv4 address and by IPv6 address.
  AddExtension(tls.get(), ca.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
  Sign(tls.get(), caKey.get());
  WriteIdentity(directory, kTlsCertificateFile, kTlsKeyFile, tls.get(), tlsKey.get());

  const Key clientKey = NewRsaKey();
  // The common name matches the solution user that DefaultConfig pairs with this client
  // certificate.
  const Certificate client = NewCertificate(clientKey.get(), "demo-solution@example.com", ca.get());
  AddExtension(client.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
  AddExtension(client.get(), ca.get(), NID_ext_key_usage, "clientAuth");
  Sign(client.get(), caKey.get());
  WriteIdentity(directory, kClientCertificateFile, kClientKeyFile, client.get(), clientKey.get());
}

}  // namespace DevSts
