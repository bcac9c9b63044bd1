#include "DemoCommand.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "AsyncResult.h"
#include "DemoReport.h"
#include "DevSts.h"
#include "ExitCodes.h"
#include "InputFiles.h"
#include "StsConnection.h"
#include "TemporaryDirectory.h"
#include "TokenFacts.h"

namespace Cli {
namespace {

using TokenPointer = boost::shared_ptr<const SsoClient::SamlToken>;

const char kDemoUser[] = "alice@example.com";
const char kDemoPassword[] = "alice-password";
const char kGssUser[] = "bob@example.com";
const char kGssPassword[] = "bob-password";
const char kDelegate[] = "demo-solution@example.com";
const long long kRenewedLifetimeSec = 1200;

SsoClient::TokenSpec BearerSpec() {
  SsoClient::TokenSpec spec;
  spec.confirmation = SsoClient::TokenSpec::CONFIRMATION_BEARER;
  return spec;
}

SsoClient::TokenSpec RenewableSpec() {
  SsoClient::TokenSpec spec;
  spec.renewable = true;
  spec.delegable = true;
  return spec;
}

SsoClient::TokenSpec DelegationSpec() {
  SsoClient::TokenSpec spec;
  spec.delegateTo = std::string(kDelegate);
  return spec;
}

// The token an operation needs from an earlier one that may have failed.
const SsoClient::SamlToken& Needed(const TokenPointer& token, const std::string& madeBy) {
  if (!token) throw CliError("Skipped", kExitCodeOther, "needs the token of " + madeBy + ", which failed");
  return *token;
}

std::string SubjectAnswer(bool valid) {
  if (!valid) throw CliError("InvalidSubject", kExitCodeInvalidToken, "the STS answered that the subject is not valid");
  return "subject valid: yes";
}

// Runs the six synchronous operations, their asynchronous twins and the relying-party check.
class DemoRun {
 public:
  DemoRun(const StsConnection& sts, std::chrono::milliseconds timeout, DemoReport& report)
      : _service(sts.Service()), _trusted(sts.TrustedCertificates()), _timeout(timeout), _report(report) {}

  void Synchronous() {
    _bearer = Token("AcquireToken (bearer)",
                    [this] { return _service.AcquireToken(kDemoUser, kDemoPassword, BearerSpec()); });
    _holderOfKey = Token("AcquireToken (holder-of-key)",
                         [this] { return _service.AcquireToken(kDemoUser, kDemoPassword, RenewableSpec()); });
    Token("AcquireTokenByCertificate", [this] { return _service.AcquireTokenByCertificate(SsoClient::TokenSpec()); });
    _delegated = Token("AcquireTokenByToken (delegated)", [this] {
      return _service.AcquireTokenByToken(Needed(_holderOfKey, "AcquireToken (holder-of-key)"), DelegationSpec());
    });
    Token("RenewToken", [this] {
      return _service.RenewToken(Needed(_holderOfKey, "AcquireToken (holder-of-key)"), kRenewedLifetimeSec);
    });
    _report.Run("ValidateSubject",
                [this] { return SubjectAnswer(_service.ValidateSubject(Needed(_bearer, "AcquireToken (bearer)"))); });
    Token("AcquireTokenByGSS", [this] {
      return _service.AcquireTokenByGSS(SsoClient::TokenSpec(),
                                        *DevSts::CreateTestMechanismHandler(kGssUser, kGssPassword));
    });
  }

  void Asynchronous() {
    Token("AcquireTokenAsync", [this] {
      AsyncResult<TokenPointer> result;
      _service.AcquireTokenAsync(kDemoUser, kDemoPassword, RenewableSpec(), result.Callback());
      return result.Wait(_timeout);
    });
    Token("AcquireTokenByCertificateAsync", [this] {
      AsyncResult<TokenPointer> result;
      _service.AcquireTokenByCertificateAsync(SsoClient::TokenSpec(), result.Callback());
      return result.Wait(_timeout);
    });
    Token("AcquireTokenByTokenAsync (delegated)", [this] {
      Needed(_holderOfKey, "AcquireToken (holder-of-key)");
      AsyncResult<TokenPointer> result;
      _service.AcquireTokenByTokenAsync(_holderOfKey, DelegationSpec(), result.Callback());
      return result.Wait(_timeout);
    });
    Token("RenewTokenAsync", [this] {
      Needed(_holderOfKey, "AcquireToken (holder-of-key)");
      AsyncResult<TokenPointer> result;
      _service.RenewTokenAsync(_holderOfKey, kRenewedLifetimeSec, result.Callback());
      return result.Wait(_timeout);
    });
    _report.Run("ValidateSubjectAsync", [this] {
      Needed(_bearer, "AcquireToken (bearer)");
      AsyncResult<boost::optional<bool>> result;
      _service.ValidateSubjectAsync(_bearer, result.Callback());
      return SubjectAnswer(result.Wait(_timeout).value_or(false));
    });
    Token("AcquireTokenByGssAsync", [this] {
      AsyncResult<TokenPointer> result;
      _service.AcquireTokenByGssAsync(SsoClient::TokenSpec(),
                                      DevSts::CreateTestMechanismHandler(kGssUser, kGssPassword), result.Callback());
      return result.Wait(_timeout);
    });
  }

  // What a relying party handed the delegated token (or, failing that, the holder-of-key one)
  // learns from it with nothing but the STS's signing certificate.
  void RelyingPartyCheck() {
    _report.Run("CreateSamlToken (relying party)", [this] {
      const SsoClient::SamlToken& issued =
          _delegated ? *_delegated : Needed(_holderOfKey, "AcquireToken (holder-of-key)");
      const TokenPointer token = SsoClient::CreateSamlToken(issued.ToXml(), _trusted);
      std::ostringstream facts;
      WriteTokenFacts(facts, *token);
      return facts.str();
    });
  }

 private:
  // Reports a token-returning operation; the token, or null when it failed.
  TokenPointer Token(const std::string& name, const std::function<TokenPointer()>& operation) {
    TokenPointer token;
    _report.Run(name, [&token, &operation] {
      token = operation();
      if (!token) throw CliError("SsoException", kExitCodeOther, "expected a token, found none");
      return TokenSummary(*token);
    });
    return token;
  }

  const SsoClient::SecurityTokenService& _service;
  const SsoClient::CertificateList& _trusted;
  std::chrono::milliseconds _timeout;
  DemoReport& _report;
  TokenPointer _bearer;
  TokenPointer _holderOfKey;
  TokenPointer _delegated;
};

int RunDemo(const CommonOptions& common) {
  const TemporaryDirectory keys("ssoclient-demo-");
  DevSts::GenerateKeys(keys.GetPath());
  DevSts::Server server(DevSts::DefaultConfig(keys.GetPath()));
  server.Start();

  CommonOptions options = common;
  options.stsUrl = server.GetUrl();
  options.caFile = keys.File(DevSts::kCaCertificateFile);
  options.pin.clear();
  options.stsCertificateFiles = {keys.File(DevSts::kSigningCertificateFile)};
  const StsConnection sts(
      options, LoadHolderOfKey(keys.File(DevSts::kClientCertificateFile), keys.File(DevSts::kClientKeyFile)));

  DemoReport report(std::cout, common.json);
  report.Start(server.GetUrl(), keys.GetPath());
  DemoRun run(sts, options.Timeout(), report);
  report.Section("Synchronous operations");
  run.Synchronous();
  report.Section("Asynchronous operations");
  run.Asynchronous();
  report.Section("Relying party");
  run.RelyingPartyCheck();
  report.Finish();
  return report.GetFailureCount() == 0 ? kExitCodeOk : kExitCodeOther;
}

}  // namespace

Command AddDemoCommand(CLI::App& app, const CommonOptions& common) {
  CLI::App* command = app.add_subcommand(
      "demo", "start a development STS with fresh keys and run every operation against it (exit 0 if all succeed)");
  return {command, [&common] { return RunDemo(common); }};
}

}  // namespace Cli
