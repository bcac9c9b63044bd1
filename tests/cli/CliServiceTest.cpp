// The subcommands that talk to an STS, against a development STS started by the suite.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/CliProcess.h"
#include "e2e/DevStsEnvironment.h"
#include "ssoClient/SamlToken.h"
#include "tamber/crypto/Certificate.h"

namespace {

using CliTest::Lines;
using CliTest::RunCli;

const char kUser[] = "alice@example.com";
const char kPassword[] = "alice-password";

class CliService : public E2e::DevStsTest {
 protected:
  static std::string Key(const char* file) { return environment->KeyFile(file); }

  // The options that reach the suite's STS, then `arguments`.
  static std::vector<std::string> Against(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {
        "--sts", StsUrl(), "--ca", Key(DevSts::kCaCertificateFile), "--sts-cert", Key(DevSts::kSigningCertificateFile)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
  }

  static std::vector<std::string> ClientKeys() {
    return {"--cert", Key(DevSts::kClientCertificateFile), "--key", Key(DevSts::kClientKeyFile)};
  }

  // The token of a file, as a relying party trusting the STS's signer sees it.
  static boost::shared_ptr<const SsoClient::SamlToken> ParseTokenFile(const std::string& path) {
    return SsoClient::CreateSamlToken(DevSts::ReadTextFile(path),
                                      environment->Certificate(DevSts::kSigningCertificateFile).get());
  }

  static std::string StsUrl() { return environment->GetServer().GetUrl(); }

  // The file of a token acquired for kUser with `options`.
  static std::string AcquiredTokenFile(const std::string& name, const std::vector<std::string>& options) {
    const std::string path = CliTest::TempPath(name);
    std::vector<std::string> acquire = {"acquire", "--user", kUser, "-o", path};
    acquire.insert(acquire.end(), options.begin(), options.end());
    const CliTest::CliResult result = RunCli(Against(acquire), std::string(kPassword) + "\n");
    if (result.exitCode != 0) throw std::runtime_error("cannot acquire " + name + ": " + result.err);
    return path;
  }
};

TEST_F(CliService, AcquireReadsThePasswordFromStdinAndWritesAParsableTokenFile) {
  const std::string tokenFile = CliTest::TempPath("acquired.xml");
  const CliTest::CliResult result =
      RunCli(Against({"acquire", "--user", kUser, "--bearer", "--lifetime", "900", "-o", tokenFile}),
             std::string(kPassword) + "\n");
  ASSERT_EQ(0, result.exitCode) << result.err;
  EXPECT_EQ(0u, result.out.rfind("token written to " + tokenFile + "\n", 0)) << result.out;

  const auto token = ParseTokenFile(tokenFile);
  EXPECT_EQ(kUser, token->GetSubject().name + "@" + token->GetSubject().domain);
  EXPECT_EQ(token->GetConfirmationMethod(), SsoClient::SamlToken::CONFIRM_BEARER);
  struct stat status;
  ASSERT_EQ(0, stat(tokenFile.c_str(), &status));
  EXPECT_EQ(0600u, status.st_mode & 0777) << "a token is a credential";

  const CliTest::CliResult toStdout =
      RunCli(Against({"acquire", "--user", kUser, "--bearer", "-o", "-"}), std::string(kPassword) + "\n");
  ASSERT_EQ(0, toStdout.exitCode) << toStdout.err;
  EXPECT_EQ(0u, toStdout.out.find("<saml2:Assertion")) << toStdout.out;
}

TEST_F(CliService, AcquireWithJsonPrintsTheFactsAndTheTokenOnStdout) {
  const std::string passwordFile = CliTest::TempPath("password");
  CliTest::WriteFile(passwordFile, std::string(kPassword) + "\n");
  const CliTest::CliResult result =
      RunCli(Against({"--json", "acquire", "--user", kUser, "--password-file", passwordFile}));
  ASSERT_EQ(0, result.exitCode) << result.err;
  const nlohmann::json answer = nlohmann::json::parse(result.out);
  EXPECT_EQ("example.com", answer["subject"]["domain"]);
  EXPECT_EQ("bearer", answer["confirmation"]["method"]);
  const std::string tokenFile = CliTest::TempPath("from-json.xml");
  CliTest::WriteFile(tokenFile, answer["xml"].get<std::string>());
  EXPECT_EQ(ParseTokenFile(tokenFile)->GetId(), answer["id"]);
}

// A loopback socket on an ephemeral port that is never accepted from; it holds the port, so that
// no other process can answer on it.
class SilentPort {
 public:
  explicit SilentPort(bool listening) : _fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || (listening && listen(_fd, 8) != 0)) {
      throw std::runtime_error("cannot set up a loopback socket");
    }
    _port = ntohs(address.sin_port);
  }
  ~SilentPort() { close(_fd); }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(_port) + "/sts/STSService"; }

 private:
  int _fd;
  int _port = 0;
};

TEST_F(CliService, FailuresEndWithTheirExitCodeAndALastLineThatSaysWhatToDo) {
  const SilentPort refusing(false);
  const SilentPort silent(true);
  const std::string signer = Key(DevSts::kSigningCertificateFile);
  const std::string bearer = AcquiredTokenFile("bearer.xml", {"--bearer"});
  const std::string notRenewable = AcquiredTokenFile("not-renewable.xml", ClientKeys());
  const std::vector<std::string> keys = ClientKeys();
  const std::string tlsAdvice =
      "; to trust the STS's TLS certificate, give its CA with --ca FILE or its SHA-256 thumbprint with --pin";
  const std::string bearerRefusal =
      "ssoclient: UsageError: expected a holder-of-key token in --token, found a bearer token, which has no key to "
      "prove";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    std::string lastLineStart;
    std::string lastLineHolds = "";
    std::string alsoShown = "";
  };
  const Case cases[] = {
      {"wrong password, traced", Against({"-v", "acquire", "--user", kUser}), 3,
       "ssoclient: SsoClient::InvalidCredentialsException: ", "",
       "END operation SecurityTokenServiceImpl::AcquireToken"},
      {"unreachable",
       {"--sts", refusing.Url(), "--sts-cert", signer, "acquire", "--user", kUser},
       5,
       "ssoclient: SsoClient::CommunicationException: "},
      {"insecure http allowed",
       {"--sts", "http" + refusing.Url().substr(5), "--allow-insecure-http", "--sts-cert", signer, "acquire", "--user",
        kUser},
       5,
       "ssoclient: SsoClient::CommunicationException: ",
       "",
       "ssoclient: warning: --allow-insecure-http: passwords and tokens go to http://"},
      {"never answers",
       {"--sts", silent.Url(), "--sts-cert", signer, "--timeout", "1", "acquire", "--user", kUser},
       5,
       "ssoclient: TimeoutError: expected an answer from the STS within 1000 ms, found none"},
      {"untrusted TLS",
       {"--sts", StsUrl(), "--sts-cert", signer, "acquire", "--user", kUser},
       5,
       "ssoclient: SsoClient::CommunicationException: ",
       tlsAdvice},
      {"wrong pin",
       {"--sts", StsUrl(), "--sts-cert", signer, "--pin", std::string(64, 'a'), "acquire", "--user", kUser},
       5,
       "ssoclient: SsoClient::CommunicationException: ",
       tlsAdvice},
      {"untrusted TLS under --dump-soap",
       {"--dump-soap", "--sts", StsUrl(), "--sts-cert", signer, "acquire", "--user", kUser},
       5,
       "ssoclient: ",
       tlsAdvice},
      {"bearer token renewed", Against({"renew", "--token", bearer, keys[0], keys[1], keys[2], keys[3]}), 2,
       bearerRefusal},
      {"bearer token exchanged", Against({"exchange", "--token", bearer, keys[0], keys[1], keys[2], keys[3]}), 2,
       bearerRefusal},
      {"token not renewable", Against({"renew", "--token", notRenewable, keys[0], keys[1], keys[2], keys[3]}), 4,
       "ssoclient: UnableToRenew: the STS would not renew the token (wst:UnableToRenew): it may not be renewable "
       "(acquire it with --renewable), be bound to another key than --cert/--key, or lie outside its validity for "
       "the STS's clock; this host's clock says "},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const CliTest::CliResult result = RunCli(test.arguments, std::string("not-") + kPassword + "\n");
    EXPECT_EQ(test.exitCode, result.exitCode);
    EXPECT_EQ("", result.out);
    const std::string last = Lines(result.err).empty() ? "" : Lines(result.err).back();
    EXPECT_EQ(test.lastLineStart, last.substr(0, test.lastLineStart.size())) << result.err;
    EXPECT_NE(std::string::npos, last.find(test.lastLineHolds)) << result.err;
    EXPECT_NE(std::string::npos, result.err.find(test.alsoShown)) << result.err;
    EXPECT_EQ(std::string::npos, result.err.find(kPassword)) << result.err;
  }
}

// A pin replaces the CA; the environment gives what flags do not, and a flag wins over it.
TEST_F(CliService, ConnectionComesFromAPinOrTheEnvironment) {
  const std::string pin = environment->Certificate(DevSts::kTlsCertificateFile)->GetSha256Thumbprint();
  const std::vector<std::pair<const char*, std::string>> variables = {
      {"SSOCLIENT_STS", "https://127.0.0.1:1/not-the-sts"},
      {"SSOCLIENT_STS_CERT", Key(DevSts::kSigningCertificateFile)}};
  for (const char* ca : {"--pin", "SSOCLIENT_CA"}) {
    SCOPED_TRACE(ca);
    for (const auto& variable : variables) setenv(variable.first, variable.second.c_str(), 1);
    if (std::string(ca) == "SSOCLIENT_CA") setenv(ca, Key(DevSts::kCaCertificateFile).c_str(), 1);
    std::vector<std::string> arguments = {"--sts", StsUrl(), "--json", "acquire-by-cert"};
    if (std::string(ca) == "--pin") arguments.insert(arguments.begin(), {ca, pin});
    for (const std::string& option : ClientKeys()) arguments.push_back(option);
    const CliTest::CliResult result = RunCli(arguments);
    for (const char* variable : {"SSOCLIENT_STS", "SSOCLIENT_STS_CERT", "SSOCLIENT_CA"}) unsetenv(variable);
    ASSERT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ("demo-solution", nlohmann::json::parse(result.out)["subject"]["name"]);
  }
}

TEST_F(CliService, ALifetimeTheStsShortensIsReportedInOneLine) {
  const CliTest::CliResult result =
      RunCli(Against({"acquire", "--user", kUser, "--lifetime", "3153600000", "-o", CliTest::TempPath("long.xml")}),
             std::string(kPassword) + "\n");
  ASSERT_EQ(0, result.exitCode) << result.err;
  EXPECT_EQ(0u, result.err.find("ssoclient: note: asked for a lifetime of 3153600000 s, the STS granted 28800 s "
                                "(valid until "))
      << result.err;
  EXPECT_EQ(1u, Lines(result.err).size()) << result.err;
}

TEST_F(CliService, HolderOfKeyTokenIsRenewedExchangedAndItsSubjectValidated) {
  const std::string tokenFile = CliTest::TempPath("hok.xml");
  std::vector<std::string> acquire = {"acquire", "--user", kUser, "--renewable", "--delegable", "-o", tokenFile};
  for (const std::string& option : ClientKeys()) acquire.push_back(option);
  const CliTest::CliResult acquired = RunCli(Against(acquire), std::string(kPassword) + "\n");
  ASSERT_EQ(0, acquired.exitCode) << acquired.err;
  EXPECT_EQ(ParseTokenFile(tokenFile)->GetConfirmationMethod(), SsoClient::SamlToken::CONFIRM_HOLDER_OF_KEY);

  std::vector<std::string> renew = {"--json", "renew", "--token", tokenFile, "--lifetime", "1200"};
  for (const std::string& option : ClientKeys()) renew.push_back(option);
  const CliTest::CliResult renewed = RunCli(Against(renew));
  ASSERT_EQ(0, renewed.exitCode) << renewed.err;
  EXPECT_EQ("alice", nlohmann::json::parse(renewed.out)["subject"]["name"]);

  std::vector<std::string> exchange = {"--json",  "exchange",      "--token",
                                       tokenFile, "--delegate-to", "demo-solution@example.com"};
  for (const std::string& option : ClientKeys()) exchange.push_back(option);
  const CliTest::CliResult exchanged = RunCli(Against(exchange));
  ASSERT_EQ(0, exchanged.exitCode) << exchanged.err;
  EXPECT_EQ("alice", nlohmann::json::parse(exchanged.out)["subject"]["name"]);

  const CliTest::CliResult validated = RunCli(Against({"validate-subject", "--token", tokenFile}));
  EXPECT_EQ(0, validated.exitCode) << validated.err;
  EXPECT_EQ("subject valid: yes\n", validated.out);
}

TEST_F(CliService, DumpSoapShowsEachMessageWithoutPasswordOrSignatureValue) {
  std::vector<std::string> acquire = {"--dump-soap", "acquire", "--user", kUser};
  for (const std::string& option : ClientKeys()) acquire.push_back(option);
  const CliTest::CliResult result = RunCli(Against(acquire), std::string(kPassword) + "\n");
  ASSERT_EQ(0, result.exitCode) << result.err;

  EXPECT_NE(result.err.find("=== request to " + StsUrl()), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("=== answer 200"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("UsernameToken"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find(kPassword), std::string::npos) << "the password leaked";
  // The signed request and the issued token both carry signature values; none may show.
  const std::regex signatureValue(R"(<(?:[-.\w]+:)?SignatureValue(\s[^>]*)?>([^<]*)<)");
  int shown = 0;
  for (std::sregex_iterator it(result.err.begin(), result.err.end(), signatureValue), end; it != end; ++it) {
    EXPECT_EQ("[redacted]", (*it)[2].str());
    ++shown;
  }
  EXPECT_GE(shown, 2) << result.err;
}

}  // namespace
