// What a caller pays for a token the cache already holds: GetToken on one, two and eight threads.

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>
#include <stdexcept>
#include <string>

#include "BenchKeys.h"
#include "TokenIssuer.h"
#include "ssoClient/TokenCache.h"

namespace {

// A bearer token valid for a day from now, so that the cache never refreshes during the run.
boost::shared_ptr<const SsoClient::SamlToken> DayLongToken() {
  TokenIssuer::TokenRecord record;
  // GetUtcTime counts millionths of a second here, so 86400 × 1000000 puts the end one day after
  // notBefore.
  record.notOnOrAfter = Tamber::System::DateTimeFromUtc(record.notBefore.GetUtcTime() + 86400LL * 1000000, false);
  const std::string xml =
      TokenIssuer::IssueToken(record, *BenchKeys::PrivateKey("sts"), *BenchKeys::Certificate("sts"));
  // The token is validated against the same certificate that signed it, so parsing succeeds.
  return SsoClient::CreateSamlToken(xml, BenchKeys::Certificate("sts").get());
}

// Answers the one certificate request of the cache at once with the day-long token.
class InstantSts final : public SsoClient::SecurityTokenService {
 public:
  using TokenPtr = boost::shared_ptr<const SsoClient::SamlToken>;
  // The synchronous operations throw, so a GetToken that reached one of them would fail the run
  // instead of going unnoticed.
  TokenPtr AcquireToken(const std::string&, const std::string&, const SsoClient::TokenSpec&) const override {
    throw std::logic_error("unused");
  }
  TokenPtr AcquireTokenByGSS(const SsoClient::TokenSpec&, SsoClient::NegotiationHandler&) const override {
    throw std::logic_error("unused");
  }
  TokenPtr AcquireTokenByCertificate(const SsoClient::TokenSpec&) const override { throw std::logic_error("unused"); }
  TokenPtr AcquireTokenByToken(const SsoClient::SamlToken&, const SsoClient::TokenSpec&) const override {
    throw std::logic_error("unused");
  }
  bool ValidateSubject(const SsoClient::SamlToken&) const override { throw std::logic_error("unused"); }
  TokenPtr RenewToken(const SsoClient::SamlToken&, long long) const override { throw std::logic_error("unused"); }
  // These asynchronous operations never call their callback.
  void AcquireTokenAsync(const std::string&, const std::string&, const SsoClient::TokenSpec&,
                         const SsoClient::TokenCallback&) const override {}
  void AcquireTokenByGssAsync(const SsoClient::TokenSpec&, const boost::shared_ptr<SsoClient::NegotiationHandler>&,
                              const SsoClient::TokenCallback&) const override {}
  void AcquireTokenByCertificateAsync(const SsoClient::TokenSpec&,
                                      const SsoClient::TokenCallback& callback) const override {
    // Completes synchronously on the caller's thread with the success shape (token, null), unlike
    // the worker thread of a real service.
    callback(_token, nullptr);
  }
  void AcquireTokenByTokenAsync(const TokenPtr&, const SsoClient::TokenSpec&,
                                const SsoClient::TokenCallback&) const override {}
  void ValidateSubjectAsync(const TokenPtr&, const SsoClient::ValidateCallback&) const override {}
  void RenewTokenAsync(const TokenPtr&, long long, const SsoClient::TokenCallback&) const override {}

 private:
  // Each instance issues and parses its token once, at construction.
  const TokenPtr _token = DayLongToken();
};

SsoClient::TokenCache& WarmCache() {
  // A function-local static is initialised once even when several benchmark threads arrive
  // together, so all threads share one cache and the warm-up stays outside the timed loop.
  static const std::unique_ptr<SsoClient::TokenCache> cache = [] {
    SsoClient::TokenSpec spec;
    // Matches the day-long token's lifetime.
    spec.tokenLifetimeSec = 86400;
    auto made =
        SsoClient::CreateTokenCache(boost::make_shared<InstantSts>(), SsoClient::TokenSource::ByCertificate(), spec);
    // This first call makes the one certificate request, so every timed call finds the token
    // cached.
    made->GetToken();
    return made;
  }();
  return *cache;
}

void BM_GetToken_Cached(benchmark::State& state) {
  SsoClient::TokenCache& cache = WarmCache();
  // DoNotOptimize keeps the returned pointer from being discarded as unused.
  for (auto _ : state) benchmark::DoNotOptimize(cache.GetToken());
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// UseRealTime reports wall-clock time, so the two- and eight-thread runs show contention on the
// shared cache rather than summed CPU time.
BENCHMARK(BM_GetToken_Cached)->Threads(1)->Threads(2)->Threads(8)->UseRealTime();

BENCHMARK_MAIN();
