#include "KeyDirectory.h"

#include <openssl/pem.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "DevSts.h"
#include "OpenSslHandles.h"

namespace DevSts {

const char CA_CERTIFICATE_FILE[] = "ca.pem";
const char CA_KEY_FILE[] = "ca.key";
const char SIGNER_CA_CERTIFICATE_FILE[] = "signer-ca.pem";
const char SIGNING_CERTIFICATE_FILE[] = "sts.pem";
const char SIGNING_KEY_FILE[] = "sts.key";
const char TLS_CERTIFICATE_FILE[] = "tls.pem";
const char TLS_KEY_FILE[] = "tls.key";
const char CLIENT_CERTIFICATE_FILE[] = "client.pem";
const char CLIENT_KEY_FILE[] = "client.key";

std::string KeyPath(const std::string& directory, const std::string& fileName) { return directory + "/" + fileName; }

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  if (!in || !(content << in.rdbuf())) throw std::runtime_error("Cannot read " + path);
  return content.str();
}

std::vector<unsigned char> CertificateDerOfPem(const std::string& pem, const std::string& expected) {
  const BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  const X509Ptr certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  unsigned char* der = nullptr;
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
