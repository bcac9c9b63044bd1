// The subcommands that talk to an STS, against a development STS started by the suite.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/CliProcess.h"
#include "e2e/DevStsEnvironment.h"
#include "ssoClient/SamlToken.h"
#include "support/HttpsTestServer.h"
#include "support/LoopbackListener.h"

namespace {

using CliTest::Lines;
using CliTest::RunCli;

const char kUser[] = "alice@example.com";
const std::string kPasswordLine = "alice-password\n";

class CliService : public E2e::DevStsTest {
 protected:
  static std::string Key(const char* file) { return environment->KeyFile(file); }
  static std::string StsUrl() { return environment->GetServer().GetUrl(); }

  // The options that reach the suite's STS, then `arguments`.
  static std::vector<std::string> Against(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {
        "--sts", StsUrl(), "--ca", Key(DevSts::kCaCertificateFile), "--sts-cert", Key(DevSts::kSigningCertificateFile)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
  }

  // `arguments`, then the client identity's --cert and --key.
  static std::vector<std::string> WithKeys(std::vector<std::string> arguments) {
    arguments.insert(arguments.end(),
                     {"--cert", Key(DevSts::kClientCertificateFile), "--key", Key(DevSts::kClientKeyFile)});
    return arguments;
  }

  // The token of a file, as a relying party trusting the STS's signer sees it.
  static boost::shared_ptr<const SsoClient::SamlToken> ParseTokenFile(const std::string& path) {
    return SsoClient::CreateSamlToken(DevSts::ReadTextFile(path),
                                      environment->Certificate(DevSts::kSigningCertificateFile).get());
  }

  // The file of a token acquired for kUser with `options`.
  static std::string AcquiredTokenFile(const std::string& name, const std::vector<std::string>& options) {
    const std::string path = CliTest::TempPath(name);
    std::vector<std::string> acquire = {"acquire", "--user", kUser, "-o", path};
    acquire.insert(acquire.end(), options.begin(), options.end());
    const CliTest::CliResult result = RunCli(Against(acquire), kPasswordLine);
    if (result.exitCode != 0) throw std::runtime_error("cannot acquire " + name + ": " + result.err);
    return path;
  }
};

// rfind starting at 0 can only match at position 0, so this checks that stdout begins with the
// notice naming the file.
TEST_F(CliService, AcquireReadsThePasswordFromStdinAndWritesAParsableTokenFile) {
  const std::string tokenFile = CliTest::TempPath("acquired.xml");
  const CliTest::CliResult result =
      RunCli(Against({"acquire", "--user", kUser, "--bearer", "--lifetime", "900", "-o", tokenFile}), kPasswordLine);
  ASSERT_EQ(0, result.exitCode) << result.err;
  EXPECT_EQ(0u, result.out.rfind("token written to " + tokenFile + "\n", 0)) << result.out;
  const auto token = ParseTokenFile(tokenFile);
  // Joining the subject's name and domain with "@" must give back kUser.
  EXPECT_EQ(kUser, token->GetSubject().name + "@" + token->GetSubject().domain);
  EXPECT_EQ(SsoClient::SamlToken::CONFIRM_BEARER, token->GetConfirmationMethod());
  struct stat status;
  ASSERT_EQ(0, stat(tokenFile.c_str(), &status));
  // Only the permission bits are compared: 0600 lets the owner alone read and write the file.
  EXPECT_EQ(0600u, status.st_mode & 0777) << "a token is a credential";

  // "-o -" sends the token itself to stdout, which must then start with the assertion element at
  // offset 0.
  const CliTest::CliResult toStdout =
      RunCli(Against({"acquire", "--user", kUser, "--bearer", "-o", "-"}), kPasswordLine);
  ASSERT_EQ(0, toStdout.exitCode) << toStdout.err;
  EXPECT_EQ(0u, toStdout.out.find("<saml2:Assertion")) << toStdout.out;
}

TEST_F(CliService, AcquireWithJsonPrintsTheFactsAndTheTokenOnStdout) {
  const std::string passwordFile = CliTest::TempPath("password");
  CliTest::WriteFile(passwordFile, kPasswordLine);
  // --json comes before the subcommand as a global option, and the password comes from a file
  // instead of stdin. With no --cert/--key, the token is a bearer token.
  const CliTest::CliResult result =
      RunCli(Against({"--json", "acquire", "--user", kUser, "--password-file", passwordFile}));
  ASSERT_EQ(0, result.exitCode) << result.err;
  const nlohmann::json answer = nlohmann::json::parse(result.out);
  EXPECT_EQ("example.com", answer["subject"]["domain"]);
  EXPECT_EQ("bearer", answer["confirmation"]["method"]);
  const std::string tokenFile = CliTest::TempPath("from-json.xml");
  // The "xml" field is written back to a file, so the JSON's ID can be compared with the ID of the
  // token as parsed.
  CliTest::WriteFile(tokenFile, answer["xml"].get<std::string>());
  EXPECT_EQ(ParseTokenFile(tokenFile)->GetId(), answer["id"]);
}

TEST_F(CliService, FailuresEndWithTheirExitCodeAndALastLineThatSaysWhatToDo) {
  // Nothing listens on an unused loopback port, so connections there are refused at once.
  const std::string refusing = "127.0.0.1:" + std::to_string(TestSupport::UnusedLoopbackPort()) + "/sts/STSService";
  const TestSupport::LoopbackListener listener;  // queues connections, never answers
  const std::string silent = "127.0.0.1:" + std::to_string(listener.GetPort()) + "/sts/STSService";
  // Acquires without --ca: `options` say how the STS is reached.
  const auto acquireFrom = [](std::vector<std::string> options) {
    // Only --sts-cert is added, so the token signer is trusted while TLS trust depends on
    // `options` alone.
    options.insert(options.end(), {"--sts-cert", Key(DevSts::kSigningCertificateFile), "acquire", "--user", kUser});
    return options;
  };
  // These are the renew and exchange fixtures. A bearer token has no key to prove. The second
  // token has keys but lacks --renewable, and the renew case expects the STS to refuse it.
  const std::string bearer = AcquiredTokenFile("bearer.xml", {"--bearer"});
  const std::string notRenewable = AcquiredTokenFile("not-renewable.xml", WithKeys({}));
  const std::string tlsAdvice =
      "; to trust the STS's TLS certificate, give its CA with --ca FILE or its SHA-256 thumbprint with --pin";
  const std::string bearerRefusal =
      "ssoclient: UsageError: expected a holder-of-key token in --token, found a bearer token, which has no key to "
      "prove";
  const std::string communication = "ssoclient: SsoClient::CommunicationException: ";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    std::string lastLineStart;
    // lastLineHolds and alsoShown default to empty, and find("") returns 0, so a case that leaves
    // them out always passes those two checks.
    std::string lastLineHolds = "";
    std::string alsoShown = "";
  };
  // These are the exit codes the main help documents: 3 for bad credentials, 5 for communication
  // failure, 2 for bad usage and 4 for an invalid token.
  const Case cases[] = {
      {"wrong password, traced", Against({"-v", "acquire", "--user", kUser}), 3,
       "ssoclient: SsoClient::InvalidCredentialsException: ", "",
       "END operation SecurityTokenServiceImpl::AcquireToken"},
      {"insecure http allowed", acquireFrom({"--sts", "http://" + refusing, "--allow-insecure-http"}), 5, communication,
       "", "ssoclient: warning: --allow-insecure-http: passwords and tokens go to http://"},
      {"never answers", acquireFrom({"--sts", "https://" + silent, "--timeout", "1"}), 5,
       "ssoclient: TimeoutError: expected an answer from the STS within 1000 ms, found none"},
      {"untrusted TLS", acquireFrom({"--sts", StsUrl()}), 5, communication, tlsAdvice},
      {"wrong pin", acquireFrom({"--sts", StsUrl(), "--pin", std::string(64, 'a')}), 5, communication, tlsAdvice},
      {"untrusted TLS under --dump-soap", acquireFrom({"--dump-soap", "--sts", StsUrl()}), 5, "ssoclient: ", tlsAdvice},
      {"bearer token renewed", Against(WithKeys({"renew", "--token", bearer})), 2, bearerRefusal},
      {"bearer token exchanged", Against(WithKeys({"exchange", "--token", bearer})), 2, bearerRefusal},
      {"token not renewable", Against(WithKeys({"renew", "--token", notRenewable})), 4,
       "ssoclient: UnableToRenew: the STS would not renew the token (wst:UnableToRenew): it may not be renewable "
       "(acquire it with --renewable), be bound to another key than --cert/--key, or lie outside its validity for "
       "the STS's clock; this host's clock says "},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Every case gets "not-alice-password" on stdin. That is a wrong password for the first case,
    // and it contains "alice-password", so the last check below catches any echo of the input.
    const CliTest::CliResult result = RunCli(test.arguments, "not-" + kPasswordLine);
    EXPECT_EQ(test.exitCode, result.exitCode);
    EXPECT_EQ("", result.out);
    // An empty stderr gives an empty last line, which fails the prefix check unless lastLineStart
    // is empty too.
    const std::string last = Lines(result.err).empty() ? "" : Lines(result.err).back();
    // This is a prefix check. A shorter last line comes back whole from substr and cannot equal a
    // longer expected start. The renew refusal's start stops at "this host's clock says " because
    // the clock value that follows varies.
    EXPECT_EQ(test.lastLineStart, last.substr(0, test.lastLineStart.size())) << result.err;
    EXPECT_NE(std::string::npos, last.find(test.lastLineHolds)) << result.err;
    EXPECT_NE(std::string::npos, result.err.find(test.alsoShown)) << result.err;
    EXPECT_EQ(std::string::npos, result.err.find("alice-password")) << result.err;
  }
}

// A pin replaces the CA; the environment gives what flags do not, and a flag wins over it.
TEST_F(CliService, ConnectionComesFromAPinOrTheEnvironment) {
  const std::string pin = environment->Certificate(DevSts::kTlsCertificateFile)->GetSha256Thumbprint();
  // In the first pass the pin supplies TLS trust, in the second SSOCLIENT_CA does. Both passes
  // take the token signer from SSOCLIENT_STS_CERT, since no --sts-cert is given.
  for (const std::string ca : {"--pin", "SSOCLIENT_CA"}) {
    SCOPED_TRACE(ca);
    // This URL points to port 1, not the STS, so success shows that the --sts flag overrode the
    // variable.
    setenv("SSOCLIENT_STS", "https://127.0.0.1:1/not-the-sts", 1);
    setenv("SSOCLIENT_STS_CERT", Key(DevSts::kSigningCertificateFile).c_str(), 1);
    std::vector<std::string> arguments = WithKeys({"--sts", StsUrl(), "--json", "acquire-by-cert"});
    if (ca == "SSOCLIENT_CA") setenv(ca.c_str(), Key(DevSts::kCaCertificateFile).c_str(), 1);
    if (ca == "--pin") arguments.insert(arguments.begin(), {ca, pin});
    const CliTest::CliResult result = RunCli(arguments);
    // They are unset before the assertions because a failing ASSERT returns at once and would
    // leave them set for later tests of this process.
    for (const char* variable : {"SSOCLIENT_STS", "SSOCLIENT_STS_CERT", "SSOCLIENT_CA"}) unsetenv(variable);
    ASSERT_EQ(0, result.exitCode) << result.err;
    // acquire-by-cert with the client keys must name the suite's solution user.
    EXPECT_EQ("demo-solution", nlohmann::json::parse(result.out)["subject"]["name"]);
  }
}

TEST_F(CliService, ALifetimeTheStsShortensIsReportedInOneLine) {
  // 3153600000 is the largest --lifetime the tool accepts (see the usage test's "zero lifetime"
  // case). The STS is expected to grant 28800 s, and the note must be all of stderr, in one line.
  const CliTest::CliResult result =
      RunCli(Against({"acquire", "--user", kUser, "--lifetime", "3153600000", "-o", CliTest::TempPath("long.xml")}),
             kPasswordLine);
  ASSERT_EQ(0, result.exitCode) << result.err;
  EXPECT_EQ(0u, result.err.find("ssoclient: note: asked for a lifetime of 3153600000 s, the STS granted 28800 s "
                                "(valid until "))
      << result.err;
  EXPECT_EQ(1u, Lines(result.err).size()) << result.err;
}

TEST_F(CliService, HolderOfKeyTokenIsRenewedExchangedAndItsSubjectValidated) {
  // The token is renewable and delegable so that both operations below are allowed, and the keys
  // make it holder-of-key.
  const std::string tokenFile = AcquiredTokenFile("hok.xml", WithKeys({"--renewable", "--delegable"}));
  EXPECT_EQ(SsoClient::SamlToken::CONFIRM_HOLDER_OF_KEY, ParseTokenFile(tokenFile)->GetConfirmationMethod());
  for (const auto& operation :
       {WithKeys({"--json", "renew", "--token", tokenFile, "--lifetime", "1200"}),
        WithKeys({"--json", "exchange", "--token", tokenFile, "--delegate-to", "demo-solution@example.com"})}) {
    // operation[0] is "--json", so operation[1] names the subcommand in the trace.
    SCOPED_TRACE(operation[1]);
    const CliTest::CliResult result = RunCli(Against(operation));
    ASSERT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ("alice", nlohmann::json::parse(result.out)["subject"]["name"]);
  }
  // validate-subject is run with Against's options only, without client keys.
  const CliTest::CliResult validated = RunCli(Against({"validate-subject", "--token", tokenFile}));
  EXPECT_EQ(0, validated.exitCode) << validated.err;
  EXPECT_EQ("subject valid: yes\n", validated.out);
}

// libcurl writes a connection's TLS secrets to the file SSLKEYLOGFILE names, for debugging; this
// connection carries a password and a token.
TEST_F(CliService, WritesNoTlsSecretsWhereTheEnvironmentAsks) {
  const std::string keyLog = CliTest::TempPath("tls-secrets.log");
  setenv("SSLKEYLOGFILE", keyLog.c_str(), 1);
  const CliTest::CliResult result = RunCli(Against({"acquire", "--user", kUser, "-o", "-"}), kPasswordLine);
  // It is unset straight after the run, whatever the result, so later children do not inherit it.
  unsetenv("SSLKEYLOGFILE");
  ASSERT_EQ(0, result.exitCode) << result.err;
  struct stat status;  // libcurl creates the file, empty, as it starts
  // The check passes if the file was never created or stayed empty.
  EXPECT_TRUE(stat(keyLog.c_str(), &status) != 0 || status.st_size == 0) << "TLS secrets were written to " << keyLog;
}

TEST_F(CliService, DumpSoapShowsEachMessageWithoutPasswordOrSignatureValue) {
  const CliTest::CliResult result =
      RunCli(Against(WithKeys({"--dump-soap", "acquire", "--user", kUser})), kPasswordLine);
  ASSERT_EQ(0, result.exitCode) << result.err;
  EXPECT_NE(std::string::npos, result.err.find("=== request to " + StsUrl())) << result.err;
  EXPECT_NE(std::string::npos, result.err.find("=== answer 200")) << result.err;
  EXPECT_NE(std::string::npos, result.err.find("UsernameToken")) << result.err;
  EXPECT_EQ(std::string::npos, result.err.find("alice-password")) << "the password leaked";
  // The signed request and the issued token both carry signature values; none may show.
  const std::regex signatureValue(R"(<(?:[-.\w]+:)?SignatureValue(\s[^>]*)?>([^<]*)<)");
  int shown = 0;
  for (std::sregex_iterator it(result.err.begin(), result.err.end(), signatureValue), end; it != end; ++it) {
    EXPECT_EQ("[redacted]", (*it)[2].str());
    ++shown;
  }
  // Requiring at least two matches stops the loop from passing by matching nothing.
  EXPECT_GE(shown, 2) << result.err;
}

}  // namespace
