/*
 * Names the PEM files of a key directory and joins them to the directory path. It also converts a
 * PEM certificate to DER bytes with OpenSSL, throwing std::runtime_error with the caller's text
 * when no certificate can be read.
 */
#include "KeyDirectory.h"

#include <openssl/pem.h>

#include <stdexcept>

#include "DevSts.h"
#include "OpenSslHandles.h"

namespace DevSts {

const char kCaCertificateFile[] = "ca.pem";
const char kCaKeyFile[] = "ca.key";
const char kSignerCaCertificateFile[] = "signer-ca.pem";
const char kSigningCertificateFile[] = "sts.pem";
const char kSigningKeyFile[] = "sts.key";
const char kTlsCertificateFile[] = "tls.pem";
const char kTlsKeyFile[] = "tls.key";
const char kClientCertificateFile[] = "client.pem";
const char kClientKeyFile[] = "client.key";

// The parts are joined with "/" as given: "keys" and "ca.pem" give "keys/ca.pem".
std::string KeyPath(const std::string& directory, const std::string& fileName) { return directory + "/" + fileName; }

std::vector<unsigned char> CertificateDerOfPem(const std::string& pem, const std::string& expected) {
  const BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  // Only the first certificate in pem is read, and any text after it is ignored.
  const X509Ptr certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  unsigned char* der = nullptr;
  // When der points to null, i2d_X509 allocates the buffer itself; its bytes are copied into a
  // vector and then released with OPENSSL_free.
  const int length = certificate ? i2d_X509(certificate.get(), &der) : -1;
  if (length <= 0) throw std::runtime_error(expected + ", found none");
  std::vector<unsigned char> bytes(der, der + length);
  OPENSSL_free(der);
  return bytes;
}

std::vector<unsigned char> ReadCertificateDer(const std::string& path) {
  return CertificateDerOfPem(ReadTextFile(path), "Expected a PEM certificate in " + path);
}

}  // namespace DevSts
