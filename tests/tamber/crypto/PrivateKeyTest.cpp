#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <string>

#include "tamber/TableSupport.h"
#include "tamber/crypto/OpenSsl.h"
#include "tamber/crypto/PrivateKey.h"
#include "tamber/crypto/TestKeys.h"

namespace Tamber::Crypto {
namespace {

using TamberTest::operator<<;

std::string Written(EVP_PKEY* key, bool traditional, const EVP_CIPHER* cipher = nullptr) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  char password[] = "secret";
  EXPECT_EQ(1, traditional ? PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                           : PEM_write_bio_PKCS8PrivateKey(bio.get(), key, cipher, password, sizeof password - 1,
                                                           nullptr, nullptr));
  char* data = nullptr;
  long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

// The committed key of `name` written in another PEM form by OpenSSL.
std::string Rewritten(const std::string& name, bool traditional, const EVP_CIPHER* cipher = nullptr) {
  return Written(GetEvpPkey(*TestKeys::PrivateKey(name)), traditional, cipher);
}

struct GoodKey {
  const char* name;
  std::string pem;
  const char* block;  // the PEM block the key is in
  const char* algorithm;
  const char* certificate;  // the one it matches; it matches none of the others
};

class GoodKeyTest : public testing::TestWithParam<GoodKey> {};

TEST_P(GoodKeyTest, IsReadAndMatchesItsCertificateOnly) {
  ASSERT_NE(std::string::npos, GetParam().pem.find(std::string("-----BEGIN ") + GetParam().block + "-----"));
  Ref<const PrivateKey> key;
  CreatePrivateKeyFromPem(GetParam().pem, key);
  EXPECT_EQ(GetParam().algorithm, key->GetAlgorithm());
  for (const char* certificate : {"sts", "sts-ec", "client"}) {
    SCOPED_TRACE(certificate);
    EXPECT_EQ(std::string(certificate) == GetParam().certificate, key->Matches(*TestKeys::Certificate(certificate)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, GoodKeyTest,
    testing::Values(GoodKey{"RSA PKCS8", TestKeys::ReadDataFile("keys/sts.key"), "PRIVATE KEY", "RSA", "sts"},
                    GoodKey{"EC PKCS8", TestKeys::ReadDataFile("keys/sts-ec.key"), "PRIVATE KEY", "EC", "sts-ec"},
                    GoodKey{"RSA traditional", Rewritten("client", true), "RSA PRIVATE KEY", "RSA", "client"},
                    GoodKey{"EC traditional", Rewritten("sts-ec", true), "EC PRIVATE KEY", "EC", "sts-ec"},
                    GoodKey{"behind a certificate in the same PEM",
                            TestKeys::ReadDataFile("keys/sts.pem") + TestKeys::ReadDataFile("keys/sts.key"),
                            "PRIVATE KEY", "RSA", "sts"}),
    TamberTest::RowName());

struct BadKey {
  const char* name;
  std::string pem;
  const char* message;
};

class BadKeyTest : public testing::TestWithParam<BadKey> {};

TEST_P(BadKeyTest, IsRefusedWithoutShowingKeyMaterial) {
  Ref<const PrivateKey> key;
  EXPECT_EQ(GetParam().message,
            TamberTest::MessageOf<CryptoException>([&] { CreatePrivateKeyFromPem(GetParam().pem, key); }));
  EXPECT_FALSE(key);
}

const char kUnreadable[] =
    "Private key cannot be read: expected unencrypted PEM (PRIVATE KEY, RSA PRIVATE KEY or EC PRIVATE KEY): "
    "unsupported";

std::string Ed25519Pem() { return Written(EvpPkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")).get(), false); }

INSTANTIATE_TEST_SUITE_P(
    Table, BadKeyTest,
    testing::Values(
        BadKey{"empty", "", kUnreadable}, BadKey{"a certificate", TestKeys::ReadDataFile("keys/sts.pem"), kUnreadable},
        BadKey{"truncated", TestKeys::ReadDataFile("keys/sts.key").substr(0, 300) + "\n-----END PRIVATE KEY-----\n",
               kUnreadable},
        BadKey{"encrypted PKCS8", Rewritten("sts", false, EVP_aes_256_cbc()),
               "Private key is encrypted; expected an unencrypted PEM key"},
        BadKey{"Ed25519", Ed25519Pem(), "Private key algorithm ED25519 is not supported; expected RSA or EC"}),
    TamberTest::RowName());

}  // namespace
}  // namespace Tamber::Crypto
