/*
 * Runs the demo subcommand: it generates fresh keys in a temporary directory, starts a development
 * STS on them and connects to it trusting the generated CA and signing certificate. DemoRun then
 * goes through four report sections in order; the synchronous one keeps the bearer, holder-of-key
 * and delegated tokens the later sections build on, so it must run first. Each operation is handed
 * to DemoReport as a function returning the text to report, and a missing earlier token becomes a
 * CliError instead of a null dereference. The exit code is OK only when the report counted no
 * failures.
 */
#include "DemoCommand.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AsyncResult.h"
#include "DemoReport.h"
#include "DevSts.h"
#include "ExitCodes.h"
#include "InputFiles.h"
#include "StsConnection.h"
#include "TemporaryDirectory.h"
#include "TokenFacts.h"
#include "ssoClient/TokenCache.h"

namespace Cli {
namespace {

using TokenPointer = boost::shared_ptr<const SsoClient::SamlToken>;

const char kDemoUser[] = "alice@example.com";
const char kDemoPassword[] = "alice-password";
const char kGssUser[] = "bob@example.com";
const char kGssPassword[] = "bob-password";
const char kDelegate[] = "demo-solution@example.com";
const long long kRenewedLifetimeSec = 1200;
// 8 threads of 125 calls make the 1000 GetToken calls named in the section's title.
const int kCacheThreads = 8;
const int kCacheCallsPerThread = 125;
// Short enough that the background renewal, at half of it, comes within the demo, and long enough
// that the token stays usable (1 s minimum) while the renewal is under way.
const int64_t kCachedLifetimeSec = 4;

SsoClient::TokenSpec BearerSpec() {
  SsoClient::TokenSpec spec;
  spec.confirmation = SsoClient::TokenSpec::CONFIRMATION_BEARER;
  return spec;
}

// Renewable and delegable, so this token can be both renewed and exchanged for a delegated one.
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

// A source that hands the cache alice's credentials each time it asks for them.
SsoClient::TokenSource DemoUserSource() {
  return SsoClient::TokenSource::ByPassword([] { return SsoClient::Credentials{kDemoUser, kDemoPassword}; });
}

// The token an operation needs from an earlier one that may have failed.
const SsoClient::SamlToken& Needed(const TokenPointer& token, const std::string& madeBy) {
  // Throws a CliError naming the operation whose token is missing, so the dependent operation is
  // reported as failed instead of reading a null token.
  if (!token) throw CliError("Skipped", kExitCodeOther, "needs the token of " + madeBy + ", which failed");
  return *token;
}

std::string SubjectAnswer(bool valid) {
  // An STS answer of "not valid" becomes a failure carrying the invalid-token exit code.
  if (!valid) throw CliError("InvalidSubject", kExitCodeInvalidToken, "the STS answered that the subject is not valid");
  return "subject valid: yes";
}

// Runs the six synchronous operations, their asynchronous twins and the relying-party check.
class DemoRun {
 public:
  // Keeps references to the service and trusted certificates of `sts`, so the connection must
  // outlive this object.
  DemoRun(const StsConnection& sts, std::chrono::milliseconds timeout, DemoReport& report)
      : _service(sts.Service()),
        _sharedService(sts.SharedService()),
        _trusted(sts.TrustedCertificates()),
        _timeout(timeout),
        _report(report) {}

  // The bearer and holder-of-key tokens come first because delegation, renewal and subject
  // validation need them; the certificate, renewal and GSS results are reported but not kept.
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
      // Runs the dev STS's test mechanism for bob; the created handler is dereferenced and serves
      // this one call.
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
      // Needed runs before the request is sent, so a missing token fails the row at once instead
      // of going to the STS as null.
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
      // An empty answer counts as "not valid".
      return SubjectAnswer(result.Wait(_timeout).value_or(false));
    });
    Token("AcquireTokenByGssAsync", [this] {
      AsyncResult<TokenPointer> result;
      _service.AcquireTokenByGssAsync(SsoClient::TokenSpec(),
                                      DevSts::CreateTestMechanismHandler(kGssUser, kGssPassword), result.Callback());
      return result.Wait(_timeout);
    });
  }

  // A cache answers many concurrent callers with one STS request, and renews in the background
  // while they keep getting the current token.
  void Cache() {
    _report.Run("TokenCache (" + std::to_string(kCacheThreads * kCacheCallsPerThread) + " GetToken calls on " +
                    std::to_string(kCacheThreads) + " threads)",
                [this] { return ConcurrentCalls(); });
    _report.Run("TokenCache (background renewal)", [this] { return BackgroundRenewal(); });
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
  // Every thread records the address of each token it gets, the mutex guarding the shared set. If
  // one STS request answered all 1000 calls, one address remains; two or more mean more tokens
  // were issued. The threads capture locals by reference, which the joins keep alive until they
  // finish.
  std::string ConcurrentCalls() {
    const auto cache = SsoClient::CreateTokenCache(_sharedService, DemoUserSource(), BearerSpec());
    std::mutex mutex;
    std::set<const SsoClient::SamlToken*> tokens;
    std::vector<std::thread> threads;
    for (int i = 0; i < kCacheThreads; ++i) {
      threads.emplace_back([&] {
        for (int call = 0; call < kCacheCallsPerThread; ++call) {
          const TokenPointer token = cache->GetToken();
          const std::lock_guard<std::mutex> lock(mutex);
          tokens.insert(token.get());
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    if (tokens.size() != 1) {
      throw CliError("SsoException", kExitCodeOther,
                     "expected one STS request for all callers, found " + std::to_string(tokens.size()) + " tokens");
    }
    return "one STS request answered every call";
  }

  // A 4 s token renewed at half its lifetime, with at least 1 s left, should be replaced about 2 s
  // in. The loop polls every 50 ms until GetToken returns another pointer, failing once the
  // timeout has passed; the slowest GetToken seen shows whether callers were held up while the
  // renewal ran.
  std::string BackgroundRenewal() {
    SsoClient::TokenSpec spec = RenewableSpec();
    spec.tokenLifetimeSec = kCachedLifetimeSec;
    SsoClient::TokenCacheOptions options;
    options.minRemainingSec = 1;
    options.refreshFraction = 0.5;
    const auto cache = SsoClient::CreateTokenCache(_sharedService, DemoUserSource(), spec, options);
    const auto start = std::chrono::steady_clock::now();
    const TokenPointer first = cache->GetToken();
    std::chrono::steady_clock::duration longestWait{};
    for (TokenPointer current = first; current == first;) {
      if (std::chrono::steady_clock::now() - start > _timeout) {
        throw CliError("TimeoutError", kExitCodeCommunication,
                       "expected a renewed token within the timeout, found none");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const auto before = std::chrono::steady_clock::now();
      current = cache->GetToken();
      longestWait = std::max(longestWait, std::chrono::steady_clock::now() - before);
    }
    const auto micros = [](std::chrono::steady_clock::duration d) {
      return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    };
    // Reads, for example, "a 4 s token replaced after 2050 ms; the longest GetToken meanwhile took
    // 80 us".
    std::ostringstream line;
    line << "a " << kCachedLifetimeSec << " s token replaced after "
         << micros(std::chrono::steady_clock::now() - start) / 1000 << " ms; the longest GetToken meanwhile took "
         << micros(longestWait) << " us";
    return line.str();
  }

  // Reports a token-returning operation; the token, or null when it failed.
  TokenPointer Token(const std::string& name, const std::function<TokenPointer()>& operation) {
    // The operation runs inside the report: a token is stored and summarised, a null one becomes a
    // failure, and if the operation throws the token stays null, which the caller keeps and Needed
    // later turns into a failure of the dependent operation.
    TokenPointer token;
    _report.Run(name, [&token, &operation] {
      token = operation();
      if (!token) throw CliError("SsoException", kExitCodeOther, "expected a token, found none");
      return TokenSummary(*token);
    });
    return token;
  }

  // References into the StsConnection; _sharedService is what the caches in the cache section
  // hold.
  const SsoClient::SecurityTokenService& _service;
  const boost::shared_ptr<const SsoClient::SecurityTokenService> _sharedService;
  const SsoClient::CertificateList& _trusted;
  std::chrono::milliseconds _timeout;
  DemoReport& _report;
  // Tokens kept for later sections; each stays null when its operation failed.
  TokenPointer _bearer;
  TokenPointer _holderOfKey;
  TokenPointer _delegated;
};

int RunDemo(const CommonOptions& common) {
  const TemporaryDirectory keys("ssoclient-demo-");
  DevSts::GenerateKeys(keys.GetPath());
  DevSts::Server server(DevSts::DefaultConfig(keys.GetPath()));
  server.Start();

  // A copy of the user's options pointed at the local server: its URL, the generated CA for TLS,
  // no pin (which would decide trust alone) and the generated signing certificate; the user's
  // timeout and output flags stay.
  CommonOptions options = common;
  options.stsUrl = server.GetUrl();
  options.caFile = keys.File(DevSts::kCaCertificateFile);
  options.pin.clear();
  options.stsCertificateFiles = {keys.File(DevSts::kSigningCertificateFile)};
  // The generated client certificate and key give the connection its holder-of-key identity.
  const StsConnection sts(
      options, LoadHolderOfKey(keys.File(DevSts::kClientCertificateFile), keys.File(DevSts::kClientKeyFile)));

  // The output format follows the user's --json flag.
  DemoReport report(std::cout, common.json);
  report.Start(server.GetUrl(), keys.GetPath());
  DemoRun run(sts, options.Timeout(), report);
  report.Section("Synchronous operations");
  run.Synchronous();
  report.Section("Asynchronous operations");
  run.Asynchronous();
  report.Section("Token cache");
  run.Cache();
  report.Section("Relying party");
  run.RelyingPartyCheck();
  report.Finish();
  // Any failed operation makes the exit code kExitCodeOther.
  return report.GetFailureCount() == 0 ? kExitCodeOk : kExitCodeOther;
}

}  // namespace

Command AddDemoCommand(CLI::App& app, const CommonOptions& common) {
  CLI::App* command = app.add_subcommand(
      "demo", "start a development STS with fresh keys and run every operation against it (exit 0 if all succeed)");
  // The lambda captures `common` by reference: parsing fills it after this call and RunDemo reads
  // it only when the command runs, so it must outlive the returned Command.
  return {command, [&common] { return RunDemo(common); }};
}

}  // namespace Cli
