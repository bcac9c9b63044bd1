/*
 * Loads the benchmarks' test key material: each helper reads one file from the keys directory
 * under SSOCLIENT_TEST_DATA_DIR and parses its PEM into a certificate or a private key.
 */
#ifndef BENCH_BENCHKEYS_H
#define BENCH_BENCHKEYS_H

// The test keys of tests/data/keys, read by the benchmarks.

#include <string>

#include "support/WholeFile.h"
#include "tamber/crypto/Certificate.h"
#include "tamber/crypto/PrivateKey.h"

namespace BenchKeys {

inline std::string ReadKeyFile(const std::string& name) {
  // The name is used as given, extension included, so ReadKeyFile("client.key") reads
  // DIR/keys/client.key; Certificate and PrivateKey append ".pem" or ".key" themselves.
  return TestSupport::ReadWholeFile(std::string(SSOCLIENT_TEST_DATA_DIR) + "/keys/" + name);
}

// NAME.pem.
inline Tamber::Ref<const Tamber::Crypto::Certificate> Certificate(const std::string& name) {
  Tamber::Ref<const Tamber::Crypto::Certificate> certificate;
  Tamber::Crypto::CreateCertificateFromPem(ReadKeyFile(name + ".pem"), certificate);
  return certificate;
}

// NAME.key.
inline Tamber::Ref<const Tamber::Crypto::PrivateKey> PrivateKey(const std::string& name) {
  Tamber::Ref<const Tamber::Crypto::PrivateKey> key;
  Tamber::Crypto::CreatePrivateKeyFromPem(ReadKeyFile(name + ".key"), key);
  return key;
}

}  // namespace BenchKeys

#endif
