// The development STS's key directory and configuration files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <fstream>

#include "CertificateTrust.h"
#include "DevSts.h"
#include "KeyDirectory.h"
#include "TokenIssuer.h"
#include "ssoClient/Exceptions.h"
#include "ssoClient/SamlToken.h"
#include "tamber/TableSupport.h"
#include "tools/cli/TemporaryDirectory.h"

namespace {

using ::testing::HasSubstr;

// Each test gets a fresh temporary directory, and SetUp fills it with a newly generated key set
// before the test body runs, so every helper below reads files that already exist.
class DevStsKeysTest : public ::testing::Test {
 protected:
  void SetUp() override { DevSts::GenerateKeys(_directory.GetPath()); }

  std::string Path(const char* file) const { return DevSts::KeyPath(_directory.GetPath(), file); }
  DevSts::X509Ptr Certificate(const char* file) const {
    return DevSts::ParseCertificateDer(DevSts::ReadCertificateDer(Path(file)));
  }
  // Opens the PEM file read-only; when the file cannot be opened the BIO is null and the result is
  // a null key rather than a call into the PEM reader, which itself returns null on a file holding
  // no private key.
  DevSts::EvpPkeyPtr Key(const char* file) const {
    const DevSts::BioPtr bio(BIO_new_file(Path(file).c_str(), "r"));
    return DevSts::EvpPkeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  }

  Cli::TemporaryDirectory _directory;
};

// Whether `leaf` chains to `ca` for `purpose` (X509_PURPOSE_...).
bool Chains(X509* leaf, X509* ca, int purpose) {
  // The store holds only `ca`, so verification succeeds only when `leaf` is issued by it; the
  // purpose makes OpenSSL also check that the key usages fit that role. X509_STORE_add_cert takes
  // its own reference, so the caller still owns `ca`, and the smart pointers free store and
  // context on return.
  const DevSts::X509StorePtr store(X509_STORE_new());
  const DevSts::X509StoreCtxPtr context(X509_STORE_CTX_new());
  X509_STORE_add_cert(store.get(), ca);
  X509_STORE_CTX_init(context.get(), store.get(), leaf, nullptr);
  X509_STORE_CTX_set_purpose(context.get(), purpose);
  // X509_verify_cert returns 1 on success, 0 on failure and a negative value on error; comparing
  // with 1 counts both of the latter as not chaining.
  return X509_verify_cert(context.get()) == 1;
}

TEST_F(DevStsKeysTest, GeneratedIdentitiesChainToTheCaForTheirPurposeAndMatchTheirKeys) {
  // Generating into a nested path that does not exist yet shows GenerateKeys creates the missing
  // directories; the checks below still read the set SetUp wrote.
  DevSts::GenerateKeys(_directory.GetPath() + "/created/on/demand");
  const DevSts::X509Ptr ca = Certificate(DevSts::kCaCertificateFile);
  const DevSts::X509Ptr tls = Certificate(DevSts::kTlsCertificateFile);
  const DevSts::X509Ptr client = Certificate(DevSts::kClientCertificateFile);
  ASSERT_TRUE(ca && tls && client);
  EXPECT_TRUE(Chains(tls.get(), ca.get(), X509_PURPOSE_SSL_SERVER));
  EXPECT_TRUE(Chains(client.get(), ca.get(), X509_PURPOSE_SSL_CLIENT));
  // The client certificate must be refused for the server purpose, so its usage is restricted to
  // clients rather than left open.
  EXPECT_FALSE(Chains(client.get(), ca.get(), X509_PURPOSE_SSL_SERVER));
  // The TLS certificate must name localhost and both loopback addresses, so a client can reach the
  // STS by any of them, and X509_check_ca returning 0 shows it is not a CA.
  EXPECT_EQ(1, X509_check_host(tls.get(), "localhost", 0, 0, nullptr));
  EXPECT_EQ(1, X509_check_ip_asc(tls.get(), "127.0.0.1", 0));
  EXPECT_EQ(1, X509_check_ip_asc(tls.get(), "::1", 0));
  EXPECT_EQ(0, X509_check_ca(tls.get()));

  // Each certificate must match the private key stored beside it; a swapped pair would make
  // X509_check_private_key return 0.
  for (const auto& identity : {std::make_pair(DevSts::kCaCertificateFile, DevSts::kCaKeyFile),
                               std::make_pair(DevSts::kSigningCertificateFile, DevSts::kSigningKeyFile),
                               std::make_pair(DevSts::kTlsCertificateFile, DevSts::kTlsKeyFile),
                               std::make_pair(DevSts::kClientCertificateFile, DevSts::kClientKeyFile)}) {
    SCOPED_TRACE(identity.first);
    EXPECT_EQ(1, X509_check_private_key(Certificate(identity.first).get(), Key(identity.second).get()));
  }
  // Generating again into the same directory must replace the signing key with a new one rather
  // than keep the existing file.
  const std::string before = DevSts::ReadTextFile(Path(DevSts::kSigningKeyFile));
  DevSts::GenerateKeys(_directory.GetPath());
  EXPECT_NE(before, DevSts::ReadTextFile(Path(DevSts::kSigningKeyFile)));
}

TEST_F(DevStsKeysTest, TokensAreTrustedThroughTheSignerOrItsOwnCaButNotTheTlsCa) {
  const TokenIssuer::Signer signer = TokenIssuer::LoadSigner(
      DevSts::ReadTextFile(Path(DevSts::kSigningKeyFile)), DevSts::ReadTextFile(Path(DevSts::kSigningCertificateFile)));
  const std::string token = TokenIssuer::IssueToken(TokenIssuer::TokenRecord(), signer);
  // Trusts exactly one certificate, read from the file `trusted`, and parses the token against it;
  // a token that does not verify throws.
  auto validate = [&](const char* trusted) {
    Tamber::Ref<const Tamber::Crypto::Certificate> certificate;
    Tamber::Crypto::CreateCertificateFromPem(DevSts::ReadTextFile(Path(trusted)), certificate);
    return SsoClient::CreateSamlToken(token, SsoClient::CertificateList{certificate});
  };
  // The signing certificate itself and the CA that issued it are both accepted as the single trust
  // anchor.
  for (const char* trusted : {DevSts::kSigningCertificateFile, DevSts::kSignerCaCertificateFile}) {
    SCOPED_TRACE(trusted);
    EXPECT_NO_THROW(validate(trusted));
  }
  // The TLS CA did not issue the signer, so trusting it alone must fail, with the exact message
  // naming the signer's subject.
  EXPECT_EQ(
      "Signature verification error. No trusted key: the token's certificate \"CN=SsoClient Dev STS "
      "Signer,O=SsoClient Dev STS\" does not chain to a trusted certificate",
      TamberTest::MessageOf<SsoClient::InvalidSignatureException>([&] { validate(DevSts::kCaCertificateFile); }));
}

TEST_F(DevStsKeysTest, LoadConfigReadsUsersSolutionsAndLimits) {
  // A second certificate beside the keys, for the solution user that names its file; the name is
  // resolved against the key directory given as LoadConfig's second argument.
  std::ofstream(_directory.GetPath() + "/other.pem") << DevSts::ReadTextFile(Path(DevSts::kTlsCertificateFile));
  const std::string path = _directory.GetPath() + "/users.json";
  // In the raw JSON text, "example.com\\Ops" is a JSON escape, so the parsed group holds one
  // backslash, as does the C++ literal checked below.
  std::ofstream(path) << R"({"users": [{"name": "carol@example.com", "password": "p", "groups": ["example.com\\Ops"]}],
      "solutionUsers": [{"name": "a@example.com"}, {"name": "b@example.com", "certificate": "other.pem"}],
      "maxLifetimeSec": 60})";
  const DevSts::Config config = DevSts::LoadConfig(path, _directory.GetPath());
  ASSERT_EQ(1u, config.users.size());
  EXPECT_EQ(std::vector<std::string>({"example.com\\Ops"}), config.users[0].groups);
  ASSERT_EQ(2u, config.solutionUsers.size());
  // A solution user without "certificate" gets the key directory's client certificate; one naming
  // a file gets that file's PEM text.
  EXPECT_EQ(DevSts::ReadTextFile(Path(DevSts::kClientCertificateFile)), config.solutionUsers[0].certificatePem);
  EXPECT_EQ(DevSts::ReadTextFile(Path(DevSts::kTlsCertificateFile)), config.solutionUsers[1].certificatePem);
  EXPECT_EQ(60, config.maxLifetimeSec);
}

TEST_F(DevStsKeysTest, LoadConfigSaysWhatIsWrongWithTheFile) {
  // Each row is a broken users.json and a part of the message LoadConfig must throw; only a
  // substring is compared, and the first row also shows the file name leads the message.
  const struct {
    const char* name;
    const char* json;
    const char* expected;
  } rows[] = {
      {"no password", R"({"users": [{"name": "x@example.com"}]})",
       "users.json: users[0].\"password\": expected a value, found none"},
      {"empty password", R"({"users": [{"name": "c@example.com", "password": ""}]})",
       "users[0].\"password\": expected a password, found none"},
      {"name not text", R"({"users": [{"name": 7, "password": "p"}]})",
       "users[0].\"name\": expected a string, found 7"},
      {"name forging log lines", R"({"users": [{"name": "carol\nok alice", "password": "p"}]})",
       "users[0].\"name\": expected printable characters, found control character 10 in \"carol\\nok alice\""},
      {"name used twice", R"({"users": [{"name": "c", "password": "p"}, {"name": "c", "password": "q"}]})",
       "users[1].\"name\": expected a name used once, found \"c\" again"},
      {"users not a list", R"({"users": {"name": "carol"}})", "\"users\": expected a list, found {\"name\":\"carol\"}"},
      {"tolerance of another type", R"({"users": [], "clockToleranceSec": "5m"})",
       "\"clockToleranceSec\": expected an integer, found \"5m\""},
      {"fractional lifetime", R"({"users": [], "maxLifetimeSec": 1.5})",
       "\"maxLifetimeSec\": expected an integer, found 1.5"},
      {"not JSON", "not json", "parse error"},
      {"nobody", "{}", "expected \"users\" or \"solutionUsers\", found neither"},
      {"missing certificate", R"({"solutionUsers": [{"name": "s@example.com", "certificate": "missing.pem"}]})",
       "Cannot read "},
  };
  const std::string path = _directory.GetPath() + "/users.json";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The temporary stream is flushed and closed at the end of the statement, so LoadConfig reads
    // the whole row, and each row replaces the file the previous one wrote.
    std::ofstream(path) << row.json;
    EXPECT_THAT(TamberTest::MessageOf<std::runtime_error>([&] { DevSts::LoadConfig(path, _directory.GetPath()); }),
                HasSubstr(row.expected));
  }
}

}  // namespace
