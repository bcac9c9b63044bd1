// Usage errors, the help, the version, the completion script and the refusal of passwords as
// arguments: what the tool says before it talks to any STS.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli/CliProcess.h"
#include "support/TestTokens.h"

namespace {

using CliTest::Lines;
using CliTest::RunCli;

// Test data paths. kToken doubles below as a file that holds no PEM certificate.
const std::string kDataDir = SSOCLIENT_TEST_DATA_DIR;
const std::string kToken = kDataDir + "/tokens/valid-bearer.xml";
const std::string kCa = kDataDir + "/keys/ca.pem";

TEST(CliUsage, MalformedCommandLinesEndWithExitCodeTwoAndOneLineNamingTheMistake) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;  // the whole of stderr, without "ssoclient: " and the line end
  };
  // Port 1 on loopback cannot be reached, so the only acceptable outcome is the scheme refusal
  // with exit 2, not a communication failure.
  const std::string unreachable = "http://127.0.0.1:1/sts";
  // The cases cover subcommand and option names (with suggestions for typos), required options,
  // user name text, files, and the --timeout and --lifetime ranges. nan compares false against
  // both bounds, so its case shows it is refused like the out-of-range values.
  const Case cases[] = {
      {"no subcommand", {}, "RequiredError: A subcommand is required"},
      {"unknown subcommand", {"frobnicate"}, "UsageError: unknown subcommand 'frobnicate' (see --help)"},
      {"subcommand typo", {"aquire"}, "UsageError: unknown subcommand 'aquire'; did you mean 'acquire'? (see --help)"},
      {"mistyped option",
       {"inspect", "--tokn=x"},
       "UsageError: unknown option '--tokn' of inspect; did you mean '--token'? (see --help)"},
      {"missing option", {"acquire"}, "RequiredError: --user is required"},
      {"empty user",
       {"acquire", "--user", ""},
       "ValidationError: --user: expected a user name such as alice@example.com, found an empty one"},
      {"user XML cannot carry",
       {"acquire", "--user", "alice\x01"},
       "ValidationError: --user: expected a user name of printable UTF-8 text, found control characters or bytes "
       "XML cannot carry"},
      {"missing file",
       {"inspect", "--token", "/nonexistent/token.xml", "--sts-cert", kCa},
       "ValidationError: --token: File does not exist: /nonexistent/token.xml"},
      {"no signer",
       {"inspect", "--token", kToken},
       "UsageError: expected --sts-cert FILE (a trusted token signing certificate), found none"},
      {"signer file without a certificate",
       {"inspect", "--token", kToken, "--sts-cert", kToken},
       "FileError: file '" + kToken + "': expected PEM certificates: PEM text holds no CERTIFICATE block"},
      {"zero timeout", {"--timeout", "0", "demo"}, "ValidationError: --timeout: expected 0.1 to 240 seconds, found 0"},
      {"endless timeout",
       {"--timeout", "1e30", "demo"},
       "ValidationError: --timeout: expected 0.1 to 240 seconds, found 1e30"},
      {"no number", {"--timeout", "nan", "demo"}, "ValidationError: --timeout: expected 0.1 to 240 seconds, found nan"},
      {"zero lifetime",
       {"renew", "--lifetime", "0"},
       "ValidationError: --lifetime: expected 1 to 3153600000 seconds, found 0"},
      {"plain http",
       {"--sts", unreachable, "--sts-cert", kCa, "validate-subject", "--token", kToken},
       "UsageError: expected an https:// --sts URL, found http://, which sends passwords and tokens in clear text "
       "(add --allow-insecure-http to accept that)"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const CliTest::CliResult result = RunCli(test.arguments);
    EXPECT_EQ(2, result.exitCode);
    EXPECT_EQ("", result.out);
    // The whole of stderr must be this single line, and stdout must stay empty.
    EXPECT_EQ("ssoclient: " + test.error + "\n", result.err);
  }
}

TEST(CliUsage, PasswordIsNeverTakenFromAnArgumentNorEchoed) {
  const std::string secret = "s3cret-Value";
  // There are four forms: the --password option with a separate or attached value, a stray
  // positional argument, and a misspelled option whose value a "did you mean" message could
  // repeat.
  const std::vector<std::vector<std::string>> commandLines = {
      {"acquire", "--user", "alice@example.com", "--password", secret},
      {"acquire", "--user", "alice@example.com", "--password=" + secret},
      {"--sts", "https://127.0.0.1:1/sts", "acquire", "--user", "alice@example.com", secret},
      {"acquire", "--user", "alice@example.com", "--pasword=" + secret},
  };
  for (const auto& arguments : commandLines) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    // A password is on offer on stdin, so the refusal can come only from the argument itself.
    const CliTest::CliResult result = RunCli(arguments, "from-stdin\n");
    EXPECT_EQ(2, result.exitCode);
    ASSERT_EQ(1u, Lines(result.err).size()) << result.err;
    EXPECT_EQ(std::string::npos, result.err.find(secret)) << result.err;
  }
}

TEST(CliUsage, HelpDocumentsExitCodesEnvironmentAndEveryOptionOfASubcommand) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> expected;
  };
  // The main help must list exit codes 0 to 5, the four environment variables and the global
  // options, including the 30 s default of --timeout. The version output is matched as a substring
  // of stdout.
  const Case cases[] = {
      {"main",
       {"--help"},
       {"  0  success", "  1  any other failure", "  2  bad usage", "  3  bad credentials", "  4  invalid token",
        "  5  communication failure", "SSOCLIENT_STS", "SSOCLIENT_CA", "SSOCLIENT_STS_CERT", "SSOCLIENT_PIN",
        "-v,--verbose", "--allow-insecure-http", "--timeout FLOAT:SECONDS=30"}},
      {"inspect",
       {"inspect", "--help"},
       {"--token", "--clock-tolerance", "--sts-cert", "--json", "(env SSOCLIENT_STS_CERT)"}},
      {"version", {"--version"}, {"ssoclient 0.1.0\n"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const CliTest::CliResult result = RunCli(test.arguments);
    EXPECT_EQ(0, result.exitCode);
    for (const std::string& text : test.expected) EXPECT_NE(std::string::npos, result.out.find(text)) << text;
  }
}

// The script is written by hand: it must know every subcommand and option the tool has.
TEST(CliUsage, CompletionScriptOffersEverySubcommandAndOption) {
  // The path is relative to the test data directory.
  const std::string script = TestSupport::ReadTestData("../../tools/cli/ssoclient.bash-completion");
  // Every lowercase word of the script goes into `offered`, so a name counts as offered wherever
  // it appears in the script.
  const std::regex word(R"([-a-z]+)");
  std::set<std::string> offered;
  for (std::sregex_iterator it(script.begin(), script.end(), word), end; it != end; ++it) offered.insert(it->str());

  std::vector<std::vector<std::string>> helps = {{"--help"}};
  const std::string mainHelp = RunCli({"--help"}).out;
  // A subcommand line in the main help is a newline, two spaces, the name, then at least two
  // spaces before its description.
  const std::regex subcommand(R"(\n  ([a-z][-a-z]+)\s{2})");
  for (std::sregex_iterator it(mainHelp.begin(), mainHelp.end(), subcommand), end; it != end; ++it) {
    EXPECT_EQ(1u, offered.count((*it)[1].str())) << (*it)[1];
    helps.push_back({(*it)[1].str(), "--help"});
  }
  // helps holds the main help plus one entry per subcommand, so 8 means seven subcommands were
  // found. A regex matching nothing therefore cannot pass.
  EXPECT_EQ(8u, helps.size()) << mainHelp;
  // An option is -x or --long after the start of text, whitespace, a comma or '['. So
  // "-v,--verbose" yields both, while hyphens inside words start no match.
  const std::regex option(R"((?:^|[\s,\[])(--?[a-z][-a-z]*))");
  for (const auto& arguments : helps) {
    const std::string help = RunCli(arguments).out;
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) {
      EXPECT_EQ(1u, offered.count((*it)[1].str())) << arguments[0] << ": " << (*it)[1];
    }
  }
}

}  // namespace
