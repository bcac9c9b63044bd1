#ifndef TESTS_TAMBER_CRYPTO_TESTKEYS_H
#define TESTS_TAMBER_CRYPTO_TESTKEYS_H

// The committed test keys and files (tests/data), read for the crypto and XML security suites.

#include <string>

#include "support/WholeFile.h"
#include "tamber/crypto/Certificate.h"
#include "tamber/crypto/PrivateKey.h"

namespace TestKeys {

inline std::string DataPath(const std::string& relative) {
  return std::string(SSOCLIENT_TEST_DATA_DIR) + "/" + relative;
}

inline std::string ReadDataFile(const std::string& relative) { return TestSupport::ReadWholeFile(DataPath(relative)); }

// "sts" for tests/data/keys/sts.pem.
inline Tamber::Ref<const Tamber::Crypto::Certificate> Certificate(const std::string& name) {
  Tamber::Ref<const Tamber::Crypto::Certificate> certificate;
  Tamber::Crypto::CreateCertificateFromPem(ReadDataFile("keys/" + name + ".pem"), certificate);
  return certificate;
}

// "sts" for tests/data/keys/sts.key.
inline Tamber::Ref<const Tamber::Crypto::PrivateKey> PrivateKey(const std::string& name) {
  Tamber::Ref<const Tamber::Crypto::PrivateKey> key;
  Tamber::Crypto::CreatePrivateKeyFromPem(ReadDataFile("keys/" + name + ".key"), key);
  return key;
}

}  // namespace TestKeys

#endif
