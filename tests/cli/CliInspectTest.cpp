// inspect: the offline check of token files, as text and as JSON, and its refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/CliProcess.h"
#include "support/TestTokens.h"
#include "tamber/system/DateTime.h"

namespace {

using CliTest::Lines;
using CliTest::RunCli;

// The data directory comes from a build-time macro.
const std::string kDataDir = SSOCLIENT_TEST_DATA_DIR;
const std::string kCa = kDataDir + "/keys/ca.pem";
// The vectors are valid in June 2027 only; a tolerance of decades lets them pass at any date.
const std::string kVectorTolerance = "2000000000";

// Runs inspect on a stored token, trusting the test CA, with the wide tolerance. `extra` is
// appended after these arguments.
CliTest::CliResult InspectVector(const std::string& file, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> arguments = {
      "inspect", "--token", kDataDir + "/tokens/" + file, "--sts-cert", kCa, "--clock-tolerance", kVectorTolerance};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return RunCli(arguments);
}

TEST(CliInspect, PrintsTheFactsOfAValidTokenAsText) {
  const CliTest::CliResult result = InspectVector("valid-holder-of-key.xml");
  ASSERT_EQ(0, result.exitCode) << result.err;
  EXPECT_EQ("", result.err);
  std::string out = result.out;  // without the line that depends on today's date
  const size_t expired = out.find("expired now:");
  ASSERT_NE(std::string::npos, expired) << out;
  // Erases from the start of the "expired now:" line through its newline, so the rest can be
  // compared exactly.
  out.erase(expired, out.find('\n', expired) + 1 - expired);
  EXPECT_EQ(
      "id:               _holder-of-key-token\n"
      "subject:          alice@example.com\n"
      "full name:        Alice Example\n"
      "solution:         no\n"
      "groups:           EXAMPLE\\Users, EXAMPLE\\Readers, EXAMPLE\\Operators, EXAMPLE\\Auditors, EXAMPLE\\Backup, "
      "EXAMPLE\\Developers, EXAMPLE\\Support, EXAMPLE\\Finance, EXAMPLE\\Printing, EXAMPLE\\Remote Desktop Users\n"
      "valid from:       2027-06-01T10:00:00.000Z\n"
      "valid until:      2027-06-01T11:00:00.000Z\n"
      "confirmation:     holder-of-key (CN=Test Holder-of-Key Client,O=SsoClient Tests, sha256 "
      "3aae7c5d47d10a185024c3aa09d3df80464e3d6566447b75d25229cbf4d55c8b)\n"
      "renewable:        yes\n"
      "delegable:        yes\n"
      "delegation chain: (none)\n"
      "audience:         https://service.example/one, https://service.example/two\n"
      "advice:           urn:example:advice:portal, urn:example:advice:gateway\n",
      out);
}

TEST(CliInspect, PrintsTheFactsOfADelegatedTokenAsJson) {
  const CliTest::CliResult result = InspectVector("valid-delegated.xml", {"--json"});
  ASSERT_EQ(0, result.exitCode) << result.err;
  const nlohmann::json facts = nlohmann::json::parse(result.out);
  EXPECT_EQ("_delegated-token", facts["id"]);
  // The JSON splits the subject into a name and a domain.
  EXPECT_EQ((nlohmann::json{{"name", "alice"}, {"domain", "example.com"}}), facts["subject"]);
  EXPECT_EQ("bearer", facts["confirmation"]["method"]);
  EXPECT_EQ("2027-06-01T11:00:00.000Z", facts["validity"]["notOnOrAfter"]);
  ASSERT_EQ(2u, facts["delegationChain"].size());
  EXPECT_EQ("service-a", facts["delegationChain"][0]["name"]);
  EXPECT_EQ("service-b", facts["delegationChain"][1]["name"]);
  EXPECT_EQ("2027-06-01T09:59:00.000Z", facts["delegationChain"][1]["delegationInstant"]);
  EXPECT_EQ((nlohmann::json{"https://service.example/one"}), facts["audience"]);
  EXPECT_EQ(0u, facts.count("xml")) << "inspect never prints the token itself";
}

// Read from standard input, as "--token -" asks.
TEST(CliInspect, SaysWhetherATokenIsExpiredNow) {
  const int64_t now = Tamber::System::GetUtcDateTime().GetUtcTime();
  const int64_t hour = 3600LL * 1000000;
  struct Case {
    const char* name;
    int64_t endsIn;  // microseconds from now
    bool expired;
  };
  // For "issued now", the token runs from an hour ago to an hour ahead. For "ended an hour ago",
  // it runs from three hours ago to one hour ago. The 7200-second tolerance still lets inspect
  // accept the second token, while "expired" must report true.
  const Case cases[] = {{"issued now", hour, false}, {"ended an hour ago", -hour, true}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TokenIssuer::TokenRecord record = TestSupport::HolderOfKeyRecord();
    // Issue, authentication and notBefore are all set two hours before the end.
    record.issueInstant = record.authnInstant = record.notBefore =
        Tamber::System::DateTimeFromUtc(now + test.endsIn - 2 * hour, false);
    record.notOnOrAfter = Tamber::System::DateTimeFromUtc(now + test.endsIn, false);
    const std::string token = TestSupport::IssueTestToken(record);
    const std::vector<std::string> inspect = {"inspect", "--token",           "-",   "--sts-cert",
                                              kCa,       "--clock-tolerance", "7200"};
    std::vector<std::string> json = inspect;
    // --json is placed before the "inspect" subcommand, unlike InspectVector, which appends its
    // extras.
    json.insert(json.begin(), "--json");
    // The token text goes to standard input, which "--token -" reads.
    const CliTest::CliResult asJson = RunCli(json, token);
    ASSERT_EQ(0, asJson.exitCode) << asJson.err;
    const nlohmann::json facts = nlohmann::json::parse(asJson.out);
    EXPECT_EQ(record.id, facts["id"]);
    EXPECT_EQ(test.expired, facts["expired"]);
    // The confirmation certificate's SHA-256 must be that of the test "client" certificate the
    // record names.
    EXPECT_EQ(TestSupport::LoadTestCertificate("client")->GetSha256Thumbprint(),
              facts["confirmation"]["certificate"]["sha256"]);

    // The same token is inspected again as text to check the matching yes/no line.
    const std::vector<std::string> lines = Lines(RunCli(inspect, token).out);
    const std::string line = std::string("expired now:      ") + (test.expired ? "yes" : "no");
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), line)) << line;
  }
}

TEST(CliInspect, RejectedTokensEndWithExitCodeFourAndOneLineNamingTheReason) {
  const std::string notXml = CliTest::TempPath("not-xml.txt");
  CliTest::WriteFile(notXml, "subject: alice\n");
  const std::string untrusted = kDataDir + "/tokens/untrusted-signer.xml";
  // A certificate text far longer than any real one, where the tool looks for the signer's.
  std::string longText = TestSupport::ReadTestData("tokens/untrusted-signer.xml");
  // Inserts an XML comment holding an X509Certificate element of 60000 characters before the
  // Subject. Only the start of the error is checked for this case.
  longText.insert(longText.find("<saml2:Subject>"), "<!--<X509Certificate>" + std::string(60000, 'A') + "<-->");
  const std::string longCertificate = CliTest::TempPath("long-certificate.xml");
  CliTest::WriteFile(longCertificate, longText);
  std::string badConfirmation = TestSupport::ReadTestData("tokens/valid-holder-of-key.xml");
  // Adding 20, the length of "<ds:X509Certificate>", points at the first base64 character of the
  // confirmation certificate. Its first four characters are then replaced with "****", which is
  // not base64.
  const size_t confirmationCertificate =
      badConfirmation.find("<ds:X509Certificate>", badConfirmation.find("<saml2:SubjectConfirmationData")) + 20;
  badConfirmation.replace(confirmationCertificate, 4, "****");
  const std::string badConfirmationPath = CliTest::TempPath("bad-confirmation-certificate.xml");
  CliTest::WriteFile(badConfirmationPath, badConfirmation);
  const struct {
    const char* name;
    std::string path;
    std::string error;  // the start of stderr
  } cases[] = {
      {"tampered", kDataDir + "/tokens/tampered-group.xml",
       "ssoclient: SsoClient::InvalidSignatureException: Failed to verify signature: token might have been tampered "
       "with."},
      {"untrusted signer", untrusted,
       "ssoclient: SsoClient::InvalidSignatureException: file '" + untrusted +
           "': the token's signer is not trusted: expected a certificate in its signature issued by or equal to an "
           "--sts-cert one, found none; give the STS's signing certificate or its CA with --sts-cert\n"},
      {"untrusted signer with a long certificate text", longCertificate,
       "ssoclient: SsoClient::InvalidSignatureException: file '" + longCertificate +
           "': the token's signer is not trusted: "},
      {"reference to another id", kDataDir + "/tokens/reference-uri-other-id.xml",
       "ssoclient: SsoClient::ParseException: Token's signature must cover the entire token"},
      {"confirmation certificate not in base64", badConfirmationPath,
       "ssoclient: Tamber::Base64FormatException: file '" + badConfirmationPath +
           "': the token's confirmation certificate cannot be read: "},
      {"not XML", notXml, "ssoclient: Tamber::Xml::XMLParseException: file '" + notXml + "': expected a token's XML: "},
  };
  // Every rejected token must exit with code 4, print nothing on stdout and write one stderr line
  // starting with the expected text. Expectations ending in "\n" pin the whole line.
  for (const auto& rejected : cases) {
    SCOPED_TRACE(rejected.name);
    const CliTest::CliResult result =
        RunCli({"inspect", "--token", rejected.path, "--sts-cert", kCa, "--clock-tolerance", kVectorTolerance});
    EXPECT_EQ(4, result.exitCode);
    EXPECT_EQ("", result.out);
    // A failure here ends the whole test, not just this case.
    ASSERT_EQ(1u, Lines(result.err).size()) << result.err;
    EXPECT_EQ(rejected.error, result.err.substr(0, rejected.error.size()));
  }
}

}  // namespace
