#include "tamber/crypto/PrivateKey.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <string>

#include "tamber/crypto/OpenSsl.h"
#include "tamber/crypto/TestKeys.h"

namespace Tamber {
namespace Crypto {
namespace {

// The key of `name` written in another PEM form by OpenSSL.
std::string Rewritten(const std::string& name, bool traditional, const EVP_CIPHER* cipher = nullptr) {
  Ref<const PrivateKey> key = TestKeys::PrivateKey(name);
  BioPtr bio(BIO_new(BIO_s_mem()));
  char password[] = "secret";
  int written = traditional ? PEM_write_bio_PrivateKey_traditional(bio.get(), GetEvpPkey(*key), nullptr, nullptr, 0,
                                                                   nullptr, nullptr)
                            : PEM_write_bio_PKCS8PrivateKey(bio.get(), GetEvpPkey(*key), cipher, password,
                                                            sizeof password - 1, nullptr, nullptr);
  EXPECT_EQ(1, written);
  char* data = nullptr;
  long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

std::string Ed25519Pem() {
  EvpPkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  BioPtr bio(BIO_new(BIO_s_mem()));
  EXPECT_EQ(1, PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr));
  char* data = nullptr;
  long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

TEST(PrivateKeyTest, ReadsRsaAndEcKeysAndMatchesTheirCertificates) {
  Ref<const PrivateKey> rsa = TestKeys::PrivateKey("sts");
  Ref<const PrivateKey> ec = TestKeys::PrivateKey("sts-ec");
  EXPECT_EQ("RSA", rsa->GetAlgorithm());
  EXPECT_EQ("EC", ec->GetAlgorithm());
  EXPECT_TRUE(rsa->Matches(*TestKeys::Certificate("sts")));
  EXPECT_FALSE(rsa->Matches(*TestKeys::Certificate("client")));
  EXPECT_FALSE(rsa->Matches(*TestKeys::Certificate("sts-ec")));
  EXPECT_TRUE(ec->Matches(*TestKeys::Certificate("sts-ec")));
  EXPECT_FALSE(ec->Matches(*TestKeys::Certificate("sts")));
}

TEST(PrivateKeyTest, ReadsTheTraditionalRsaAndEcForms) {
  std::string rsaPem = Rewritten("client", true);
  std::string ecPem = Rewritten("sts-ec", true);
  ASSERT_EQ(0u, rsaPem.find("-----BEGIN RSA PRIVATE KEY-----"));
  ASSERT_EQ(0u, ecPem.find("-----BEGIN EC PRIVATE KEY-----"));
  Ref<const PrivateKey> rsa;
  Ref<const PrivateKey> ec;
  CreatePrivateKeyFromPem(rsaPem, rsa);
  CreatePrivateKeyFromPem(ecPem, ec);
  EXPECT_TRUE(rsa->Matches(*TestKeys::Certificate("client")));
  EXPECT_TRUE(ec->Matches(*TestKeys::Certificate("sts-ec")));
}

TEST(PrivateKeyTest, ReadsTheKeyBehindACertificateInTheSamePem) {
  Ref<const PrivateKey> key;
  CreatePrivateKeyFromPem(TestKeys::ReadDataFile("keys/sts.pem") + TestKeys::ReadDataFile("keys/sts.key"), key);
  EXPECT_TRUE(key->Matches(*TestKeys::Certificate("sts")));
}

struct BadKey {
  const char* name;
  std::string pem;
  const char* message;
};

class BadKeyTest : public testing::TestWithParam<BadKey> {};

TEST_P(BadKeyTest, IsRefusedWithoutShowingKeyMaterial) {
  const BadKey& row = GetParam();
  SCOPED_TRACE(row.name);
  Ref<const PrivateKey> key;
  try {
    CreatePrivateKeyFromPem(row.pem, key);
    FAIL() << "accepted";
  } catch (const CryptoException& e) {
    EXPECT_EQ(row.message, std::string(e.what()));
  }
  EXPECT_FALSE(key);
}


std::string Truncated(const std::string& name) {
  std::string pem = TestKeys::ReadDataFile("keys/" + name + ".key");
  return pem.substr(0, 300) + "\n-----END PRIVATE KEY-----\n";
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadKeyTest,
    testing::Values(
        BadKey{"empty", "", "Private key cannot be read: expected unencrypted PEM (PRIVATE KEY, RSA PRIVATE KEY or "
                            "EC PRIVATE KEY): unsupported"},
        BadKey{"a certificate", TestKeys::ReadDataFile("keys/sts.pem"),
               "Private key cannot be read: expected unencrypted PEM (PRIVATE KEY, RSA PRIVATE KEY or EC PRIVATE "
               "KEY): unsupported"},
        BadKey{"truncated", Truncated("sts"),
               "Private key cannot be read: expected unencrypted PEM (PRIVATE KEY, RSA PRIVATE KEY or EC PRIVATE "
               "KEY): unsupported"},
        BadKey{"encrypted PKCS#8", Rewritten("sts", false, EVP_aes_256_cbc()),
               "Private key is encrypted; expected an unencrypted PEM key"},
        BadKey{"Ed25519", Ed25519Pem(), "Private key algorithm ED25519 is not supported; expected RSA or EC"}),
    [](const testing::TestParamInfo<BadKey>& info) { return "Row" + std::to_string(info.index); });

}  // namespace
}  // namespace Crypto
}  // namespace Tamber
