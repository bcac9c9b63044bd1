// Runs the programs of examples/ as a user would, and keeps the README's copies of them honest.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "e2e/DevStsEnvironment.h"
#include "support/ChildProcess.h"
#include "support/TestTokens.h"
#include "tools/cli/TemporaryDirectory.h"

namespace {

using TestSupport::ProcessResult;

// The example programs are built into the build tree; the trailing slash lets a program name be
// appended directly.
const std::string kExamples = std::string(SSOCLIENT_BINARY_DIR) + "/examples/";
// Test-data key files; ca.pem, sts.pem and untrusted.pem are read from here.
const std::string kKeys = std::string(SSOCLIENT_TEST_DATA_DIR) + "/keys/";

// A run's exit code, its exact stderr, and a part of its stdout (which must be empty when that is).
void ExpectRun(int exitCode, const std::string& err, const std::string& outPart, const ProcessResult& run) {
  // A wrong exit code also prints the program's stderr, to show why it ended that way.
  EXPECT_EQ(exitCode, run.exitCode) << run.err;
  EXPECT_EQ(err, run.err);
  // An empty outPart demands empty stdout; otherwise outPart need only occur somewhere in stdout,
  // and the rest of it goes unchecked.
  EXPECT_TRUE(outPart.empty() ? run.out.empty() : run.out.find(outPart) != std::string::npos) << run.out;
}

// The README's road end to end: AcquireToken against a development STS, ValidateToken on a token.
class ExamplesTest : public E2e::DevStsTest {
 protected:
  // Every call writes the same token.xml in the scratch directory, in binary mode so that the
  // token's bytes and line ends reach the program unchanged.
  ProcessResult ValidateToken(const std::string& token, const std::string& trustedPem) {
    const std::string path = _scratch.GetPath() + "/token.xml";
    std::ofstream(path, std::ios::binary) << token;
    return TestSupport::RunProgram(kExamples + "ValidateToken", {path, trustedPem});
  }
  // Passes the STS URL, the development CA certificate, the certificate the token must be signed
  // by, and the user name, then feeds the password and a newline on stdin.
  static ProcessResult Against(const char* program, const std::string& password, const std::string& tokenSigner) {
    return TestSupport::RunProgram(kExamples + program,
                                   {environment->GetServer().GetUrl(), environment->KeyFile(DevSts::kCaCertificateFile),
                                    tokenSigner, "alice@example.com"},
                                   password + "\n");
  }

  Cli::TemporaryDirectory _scratch;
};

TEST_F(ExamplesTest, ValidateTokenPrintsTheFactsOfTrustedTokensAndSaysWhyOthersFail) {
  TokenIssuer::TokenRecord record;
  record.groups = {"example.com\\Users", "example.com\\Auditors"};
  const std::string token = TestSupport::IssueTestToken(record);
  std::string tampered = token;
  // Swaps the five letters of alice for mallo, keeping the length, so the XML stays well formed
  // and only the signature check can fail.
  tampered.replace(tampered.find("alice@example.com"), 5, "mallo");
  const std::string missing = _scratch.GetPath() + "/no-such.pem";
  // Trusted through ca.pem, the token's confirmation and both groups are printed in the order they
  // were issued.
  ExpectRun(
      0, "",
      "confirmation: bearer\ngroup: {Name: Users; Domain:example.com}\ngroup: {Name: Auditors; Domain:example.com}\n",
      ValidateToken(token, kKeys + "ca.pem"));
  ExpectRun(4, "token rejected: Failed to verify signature: token might have been tampered with.\n", "",
            ValidateToken(tampered, kKeys + "sts.pem"));
  ExpectRun(1, "failed: cannot read " + missing + "\n", "", ValidateToken(token, missing));
  ExpectRun(2, "usage: ValidateToken TOKEN_XML TRUSTED_CERTS_PEM\n", "",
            TestSupport::RunProgram(kExamples + "ValidateToken", {}));
}

TEST_F(ExamplesTest, AcquireTokenWritesATokenThatValidateTokenAccepts) {
  const std::string signer = environment->KeyFile(DevSts::kSigningCertificateFile);
  const ProcessResult acquired = Against("AcquireToken", "alice-password", signer);
  // Asserted, so that validation does not run on the output of a failed acquisition.
  ASSERT_EQ(0, acquired.exitCode) << acquired.err;
  EXPECT_EQ("", acquired.err);
  // AcquireToken prints the token itself on stdout, so its output is the token handed to
  // ValidateToken.
  ExpectRun(0, "", "subject: {Name: alice; Domain:example.com}\n", ValidateToken(acquired.out, signer));
  ExpectRun(1,
            "failed: Signature verification error. No trusted key: the token's certificate \"CN=SsoClient Dev STS "
            "Signer,O=SsoClient Dev STS\" does not chain to a trusted certificate\n",
            "", Against("AcquireToken", "alice-password", kKeys + "untrusted.pem"));
}

TEST_F(ExamplesTest, CacheTokenServesItsCachedTokenAndEachProgramNamesAWrongPassword) {
  const std::string signer = environment->KeyFile(DevSts::kSigningCertificateFile);
  ExpectRun(0, "", "second call served the cached token: yes\n", Against("CacheToken", "alice-password", signer));
  for (const char* program : {"AcquireToken", "CacheToken"}) {
    SCOPED_TRACE(program);
    const ProcessResult refused = Against(program, "not-her-password", signer);
    EXPECT_EQ(3, refused.exitCode);
    // rfind from position zero returns 0 only when stderr starts with this prefix; the rest of the
    // message is left unchecked.
    EXPECT_EQ(0u, refused.err.rfind("wrong user name or password: ", 0)) << refused.err;
    EXPECT_EQ("", refused.out);
  }
}

// The README's quick start shows the example programs; a change to either must reach the other.
TEST(ReadmeTest, QuotesTheExampleProgramsVerbatim) {
  const std::string readme = TestSupport::ReadTestData("../../README.md");
  for (const char* example : {"AcquireToken.cpp", "ValidateToken.cpp", "CacheToken.cpp"}) {
    SCOPED_TRACE(example);
    // The file's own final newline is what places the closing fence on a line of its own in the
    // expected block.
    const std::string block =
        "```cpp\n" + TestSupport::ReadTestData(std::string("../../examples/") + example) + "```\n";
    EXPECT_NE(std::string::npos, readme.find(block)) << "README.md does not quote examples/" << example;
  }
}

}  // namespace
