// Runs the programs of examples/ as a user would, and keeps the README's copies of them honest.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "e2e/DevStsEnvironment.h"
#include "support/ChildProcess.h"
#include "support/TemporaryDirectory.h"
#include "support/TestTokens.h"

namespace {

using TestSupport::ProcessResult;

const std::string kExamples = std::string(SSOCLIENT_BINARY_DIR) + "/examples/";
const std::string kKeys = std::string(SSOCLIENT_TEST_DATA_DIR) + "/keys/";

std::string SignerRejected(const std::string& subject) {
  return "Signature verification error. No trusted key: the token's certificate \"" + subject +
         "\" does not chain to a trusted certificate\n";
}

// What a run should print: its exit code, its exact stderr, and a part of its stdout (nothing at all
// when empty).
struct Expected {
  int exitCode;
  std::string err;
  std::string outPart;
};

void ExpectRun(const Expected& expected, const ProcessResult& run) {
  EXPECT_EQ(expected.exitCode, run.exitCode) << run.err;
  EXPECT_EQ(expected.err, run.err);
  if (expected.outPart.empty()) {
    EXPECT_EQ("", run.out);
  } else {
    EXPECT_NE(std::string::npos, run.out.find(expected.outPart)) << run.out;
  }
}

// The README's road end to end: AcquireToken against a development STS, ValidateToken on a token.
class ExamplesTest : public E2e::DevStsTest {
 protected:
  ProcessResult ValidateToken(const std::string& token, const std::string& trustedPem) {
    const std::string path = _scratch.GetPath() + "/token.xml";
    std::ofstream(path, std::ios::binary) << token;
    return TestSupport::RunProgram(kExamples + "ValidateToken", {path, trustedPem});
  }
  ProcessResult AcquireToken(const std::string& password, const std::string& trustedTokenSigner) {
    const std::string ca = environment->KeyFile(DevSts::kCaCertificateFile);
    return TestSupport::RunProgram(kExamples + "AcquireToken",
                                   {environment->GetServer().GetUrl(), ca, trustedTokenSigner, "alice@example.com"},
                                   password + "\n");
  }

  TestSupport::TemporaryDirectory _scratch;
};

TEST_F(ExamplesTest, ValidateTokenPrintsTheFactsOfTrustedTokensAndSaysWhyOthersFail) {
  TokenIssuer::TokenRecord record;
  record.groups = {"example.com\\Users", "example.com\\Auditors"};
  const std::string token = TestSupport::IssueTestToken(record);
  std::string tampered = token;
  tampered.replace(tampered.find("alice@example.com"), 5, "mallo");
  const std::string missing = _scratch.GetPath() + "/no-such.pem";
  const struct {
    const char* name;
    std::string token;
    std::string trusted;
    Expected expected;
  } rows[] = {
      {"trusted signer", token, kKeys + "sts.pem", {0, "", "subject: {Name: alice; Domain:example.com}\n"}},
      {"trusted CA",
       token,
       kKeys + "ca.pem",
       {0, "",
        "confirmation: bearer\ngroup: {Name: Users; Domain:example.com}\n"
        "group: {Name: Auditors; Domain:example.com}\n"}},
      {"foreign signer",
       token,
       kKeys + "untrusted.pem",
       {4, "token rejected: " + SignerRejected("CN=Test STS Signer,O=SsoClient Tests"), ""}},
      {"tampered",
       tampered,
       kKeys + "sts.pem",
       {4, "token rejected: Failed to verify signature: token might have been tampered with.\n", ""}},
      {"unreadable trust", token, missing, {1, "failed: cannot read " + missing + "\n", ""}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectRun(row.expected, ValidateToken(row.token, row.trusted));
  }
  ExpectRun({2, "usage: ValidateToken TOKEN_XML TRUSTED_CERTS_PEM\n", ""},
            TestSupport::RunProgram(kExamples + "ValidateToken", {}));
}

TEST_F(ExamplesTest, AcquireTokenWritesATokenThatValidateTokenAccepts) {
  const std::string signer = environment->KeyFile(DevSts::kSigningCertificateFile);
  const ProcessResult acquired = AcquireToken("alice-password", signer);
  ASSERT_EQ(0, acquired.exitCode) << acquired.err;
  EXPECT_EQ("", acquired.err);
  ExpectRun({0, "", "subject: {Name: alice; Domain:example.com}\n"}, ValidateToken(acquired.out, signer));

  const ProcessResult refused = AcquireToken("not-her-password", signer);
  EXPECT_EQ(3, refused.exitCode);
  EXPECT_EQ(0u, refused.err.rfind("wrong user name or password: ", 0)) << refused.err;
  EXPECT_EQ("", refused.out);
  ExpectRun({1, "failed: " + SignerRejected("CN=SsoClient Dev STS Signer,O=SsoClient Dev STS"), ""},
            AcquireToken("alice-password", kKeys + "untrusted.pem"));
}

TEST_F(ExamplesTest, CacheTokenServesItsCachedTokenAndNamesAWrongPassword) {
  const auto run = [](const std::string& password) {
    return TestSupport::RunProgram(kExamples + "CacheToken",
                                   {environment->GetServer().GetUrl(), environment->KeyFile(DevSts::kCaCertificateFile),
                                    environment->KeyFile(DevSts::kSigningCertificateFile), "alice@example.com"},
                                   password + "\n");
  };
  ExpectRun({0, "", "second call served the cached token: yes\n"}, run("alice-password"));
  const ProcessResult refused = run("not-her-password");
  EXPECT_EQ(3, refused.exitCode);
  EXPECT_EQ(0u, refused.err.rfind("wrong user name or password: ", 0)) << refused.err;
}

// The README's quick start shows the example programs; a change to either must reach the other.
TEST(ReadmeTest, QuotesTheExampleProgramsVerbatim) {
  const std::string readme = TestSupport::ReadTestData("../../README.md");
  for (const char* example : {"AcquireToken.cpp", "ValidateToken.cpp", "CacheToken.cpp"}) {
    SCOPED_TRACE(example);
    const std::string source = TestSupport::ReadTestData(std::string("../../examples/") + example);
    const std::string block = "```cpp\n" + source + "```\n";
    EXPECT_NE(std::string::npos, readme.find(block)) << "README.md does not quote examples/" << example;
  }
}

}  // namespace
