#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tamber/StringUtil.h"
#include "tamber/TableSupport.h"
#include "tamber/crypto/Certificate.h"
#include "tamber/crypto/TestKeys.h"

namespace Tamber::Crypto {
namespace {

using TamberTest::operator<<;
using TamberTest::MessageOf;

const int64_t kMicrosPerDay = 86400LL * 1000000;

TEST(CertificateTest, ReadsNamesDatesAndThumbprintFromPem) {
  Ref<const Certificate> sts = TestKeys::Certificate("sts");
  EXPECT_EQ("CN=Test STS Signer,O=SsoClient Tests", sts->GetSubjectName());
  EXPECT_EQ("CN=Test CA,O=SsoClient Tests", sts->GetIssuerName());
  EXPECT_EQ(36500 * kMicrosPerDay, sts->GetNotAfter().GetUtcTime() - sts->GetNotBefore().GetUtcTime());
  // As `openssl x509 -outform DER -in tests/data/keys/sts.pem | sha256sum` computes it.
  EXPECT_EQ("c8e70aee3ed39f24ac098a7d95a9e01f913c1236ab887b4c4a54f9cf4a063134", sts->GetSha256Thumbprint());
  Ref<const Certificate> expired = TestKeys::Certificate("expired-sts");
  EXPECT_EQ("2001-01-01T00:00:00.000Z", expired->GetNotBefore().ToString());
  EXPECT_EQ("2001-12-31T23:59:59.000Z", expired->GetNotAfter().ToString());
}

TEST(CertificateTest, TheSameDerIsDecodedOnce) {
  Ref<const Certificate> fromPem = TestKeys::Certificate("sts-ec");
  const std::vector<unsigned char>& der = fromPem->GetDer();
  Ref<const Certificate> fromDer;
  CreateCertificate(der.data(), der.size(), fromDer);
  EXPECT_EQ(fromPem.get(), fromDer.get());  // one shared, immutable object
}

TEST(CertificateTest, ReadsEveryCertificateOfAPemTextInOrderSkippingOtherBlocks) {
  std::string pem = TestKeys::ReadDataFile("keys/sts.key") + TestKeys::ReadDataFile("keys/sts.pem") +
                    TestKeys::ReadDataFile("keys/ca.pem");
  std::vector<Ref<const Certificate>> certificates;
  CreateCertificatesFromPem(pem, certificates);
  ASSERT_EQ(2u, certificates.size());
  EXPECT_EQ("CN=Test STS Signer,O=SsoClient Tests", certificates[0]->GetSubjectName());
  EXPECT_EQ("CN=Test CA,O=SsoClient Tests", certificates[1]->GetSubjectName());
  Ref<const Certificate> first;
  CreateCertificateFromPem(pem, first);
  EXPECT_EQ(certificates[0].get(), first.get());
}

// The DER of the STS certificate, cut after `keep` bytes.
std::vector<unsigned char> StsDer(size_t keep = SIZE_MAX) {
  std::vector<unsigned char> der = TestKeys::Certificate("sts")->GetDer();
  der.resize(std::min(keep, der.size()));
  return der;
}

std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<unsigned char> Joined(std::vector<unsigned char> der, const std::vector<unsigned char>& extra) {
  der.insert(der.end(), extra.begin(), extra.end());
  return der;
}

struct BadDer {
  const char* name;
  std::vector<unsigned char> bytes;
  std::string message;
};

class BadDerTest : public testing::TestWithParam<BadDer> {};

TEST_P(BadDerTest, IsRefusedWithCryptoException) {
  Ref<const Certificate> certificate;
  EXPECT_EQ("Certificate is not valid DER: " + GetParam().message, MessageOf<CryptoException>([&] {
              CreateCertificate(GetParam().bytes.data(), GetParam().bytes.size(), certificate);
            }));
  EXPECT_FALSE(certificate);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadDerTest,
    testing::Values(BadDer{"empty", {}, "no bytes"},
                    BadDer{"one trailing byte", Joined(StsDer(), {0x00}), "1 byte after the end of the certificate"},
                    BadDer{"a second certificate behind", Joined(StsDer(), StsDer()),
                           std::to_string(StsDer().size()) + " bytes after the end of the certificate"},
                    BadDer{"truncated", StsDer(100), "too long"},
                    BadDer{"PEM text instead of DER", Bytes(TestKeys::ReadDataFile("keys/sts.pem")), "wrong tag"}),
    TamberTest::RowName());

// What a peer sends is bounded before OpenSSL decodes it; the application's own certificates are not.
TEST(CreatePeerCertificate, RefusesMoreThanTheBoundBeforeDecoding) {
  const std::vector<unsigned char> large(kMaxPeerCertificateBytes + 1, 0x30);
  Ref<const Certificate> certificate;
  EXPECT_EQ("Certificate of 8193 bytes is larger than the 8192 bytes accepted from a peer",
            MessageOf<CryptoException>([&] { CreatePeerCertificate(large.data(), large.size(), certificate); }));
  EXPECT_EQ("Certificate is not valid DER: too long",
            MessageOf<CryptoException>([&] { CreateCertificate(large.data(), large.size(), certificate); }));
  CreatePeerCertificate(StsDer().data(), StsDer().size(), certificate);
  EXPECT_EQ(StsDer(), certificate->GetDer());
}

// The base64 entry point remembers recent texts per thread: a text must only ever name the
// certificate it encodes, whatever came between, and is bounded and checked like DER.
TEST(CreatePeerCertificateFromBase64, EachTextNamesItsOwnCertificate) {
  const auto fromBase64 = [](const std::string& text) {
    Ref<const Certificate> certificate;
    CreatePeerCertificateFromBase64(text.data(), text.size(), certificate);
    return certificate;
  };
  const auto base64 = [](const char* name) { return StringUtil::Base64Encode(TestKeys::Certificate(name)->GetDer()); };
  const std::string sts = base64("sts");
  // Certificates read from PEM or DER came in no text: an empty text names none of them.
  EXPECT_EQ("Certificate is not valid DER: no bytes", MessageOf<CryptoException>([&] { fromBase64(""); }));
  for (int round = 0; round < 2; ++round) {
    for (const char* name : {"sts", "ca", "client", "sts-ec", "untrusted", "sts"}) {
      EXPECT_EQ(TestKeys::Certificate(name).get(), fromBase64(base64(name)).get()) << name;
    }
  }
  EXPECT_EQ(TestKeys::Certificate("sts").get(), fromBase64(sts.substr(0, 64) + "\r\n " + sts.substr(64)).get());
  // A DER one bit off a recent certificate's (in its signature: still a certificate) is its own.
  std::vector<unsigned char> twin = TestKeys::Certificate("sts")->GetDer();
  twin.back() ^= 1;
  EXPECT_EQ(twin, fromBase64(StringUtil::Base64Encode(twin))->GetDer());
  EXPECT_EQ("Invalid base64 text: unexpected character 0x2A at offset 0",
            MessageOf<Base64FormatException>([&] { fromBase64("*" + sts); }));
  const std::vector<unsigned char> large(kMaxPeerCertificateBytes + 1, 0x30);
  EXPECT_EQ("Certificate of 8193 bytes is larger than the 8192 bytes accepted from a peer",
            MessageOf<CryptoException>([&] { fromBase64(StringUtil::Base64Encode(large)); }));
}

struct BadPem {
  const char* name;
  std::string text;
  const char* message;
};

class BadPemTest : public testing::TestWithParam<BadPem> {};

TEST_P(BadPemTest, IsRefusedByBothReadersWithCryptoException) {
  Ref<const Certificate> certificate;
  std::vector<Ref<const Certificate>> certificates;
  EXPECT_EQ(GetParam().message,
            MessageOf<CryptoException>([&] { CreateCertificateFromPem(GetParam().text, certificate); }));
  EXPECT_EQ(GetParam().message,
            MessageOf<CryptoException>([&] { CreateCertificatesFromPem(GetParam().text, certificates); }));
  EXPECT_FALSE(certificate);
  EXPECT_TRUE(certificates.empty());
}

std::string CorruptedPem() {
  std::string pem = TestKeys::ReadDataFile("keys/ca.pem");
  pem[40] = '*';
  return pem;
}

INSTANTIATE_TEST_SUITE_P(Table, BadPemTest,
                         testing::Values(BadPem{"empty", "", "PEM text holds no CERTIFICATE block"},
                                         BadPem{"only a private key", TestKeys::ReadDataFile("keys/sts.key"),
                                                "PEM text holds no CERTIFICATE block"},
                                         BadPem{"bad base64", CorruptedPem(),
                                                "PEM text is malformed: bad base64 decode"},
                                         BadPem{"DER inside is not a certificate",
                                                "-----BEGIN CERTIFICATE-----\nAgEA\n-----END CERTIFICATE-----\n",
                                                "Certificate is not valid DER: wrong tag"}),
                         TamberTest::RowName());

}  // namespace
}  // namespace Tamber::Crypto
