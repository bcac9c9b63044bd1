/*
 * Tests TokenCacheImpl's serving, background refresh, retry backoff and teardown against FakeSts
 * and ProbedTimer. FakeSts records each asynchronous request and answers it only when the test
 * says so; ProbedTimer only notes the deadline it was armed for. MakeCache hands the cache a timer
 * factory that keeps the due callback in _due, and FireTimer sets the fixed clock to the armed
 * deadline and then calls that callback, so refreshes run exactly where a test puts them. Requests
 * are known by their index in FakeSts, and Answer and Refuse run a request's callback on the
 * calling thread. The last two tests use CreateTokenCache and CreateThreadTimer, whose timer runs
 * on its own thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "ssoClient/Exceptions.h"
#include "ssoClient/TokenCacheImpl.h"
#include "support/FixedClock.h"
#include "support/LogCapture.h"
#include "support/TestTokens.h"
#include "tamber/TableSupport.h"

namespace SsoClient {
namespace {

// Microseconds per second, the unit of GetUtcTime, of armed deadlines and of At.
constexpr int64_t kSecond = 1000000;
const Tamber::System::DateTime kStart("2030-01-01T00:00:00Z");
constexpr std::chrono::seconds kPatience(30);

// Seconds after kStart, in microseconds: At(540) is kStart plus 540000000.
int64_t At(double seconds) { return kStart.GetUtcTime() + static_cast<int64_t>(seconds * kSecond); }

// A token of the test STS valid from `startMicros` for `lifetimeSec` seconds.
boost::shared_ptr<const SamlToken> Token(int64_t startMicros, int64_t lifetimeSec, bool holderOfKey = false,
                                         bool renewable = false) {
  TokenIssuer::TokenRecord record = holderOfKey ? TestSupport::HolderOfKeyRecord() : TokenIssuer::TokenRecord();
  record.notBefore = Tamber::System::DateTimeFromUtc(startMicros, false);
  record.notOnOrAfter = Tamber::System::DateTimeFromUtc(startMicros + lifetimeSec * kSecond, false);
  // Setting renewCount to 1 is how these tests mark a token renewable. Only the renewable
  // holder-of-key case expects a renew request.
  if (renewable) record.renewCount = 1;
  return TestSupport::TrustedToken(record);
}

class NegotiationHandlerStub : public NegotiationHandler {
 public:
  // Returns no leg; it only serves as the handler a GSS factory returns.
  boost::shared_ptr<Leg> NegotiateLeg(const Leg&) override { return nullptr; }
};

// One asynchronous request the cache sent: what it asked for, and how to answer it.
struct Call {
  std::string operation;
  std::string credentials;  // "user/password"
  boost::shared_ptr<const SamlToken> token;
  // Set only for renew requests.
  long long lifetimeSec = 0;
  TokenCallback callback;
};

// An STS that records each request and answers only when the test says so; the synchronous
// operations, which would block a cache's thread, fail the test.
class FakeSts final : public SecurityTokenService {
 public:
  using TokenPtr = boost::shared_ptr<const SamlToken>;
  TokenPtr AcquireToken(const std::string&, const std::string&, const TokenSpec&) const override { return Block(); }
  TokenPtr AcquireTokenByGSS(const TokenSpec&, NegotiationHandler&) const override { return Block(); }
  TokenPtr AcquireTokenByCertificate(const TokenSpec&) const override { return Block(); }
  TokenPtr AcquireTokenByToken(const SamlToken&, const TokenSpec&) const override { return Block(); }
  // Fails the test and returns false.
  bool ValidateSubject(const SamlToken&) const override { return Block() != nullptr; }
  TokenPtr RenewToken(const SamlToken&, long long) const override { return Block(); }

  void AcquireTokenAsync(const std::string& user, const std::string& password, const TokenSpec&,
                         const TokenCallback& callback) const override {
    Record({"password", user + "/" + password, nullptr, 0, callback});
  }
  void AcquireTokenByGssAsync(const TokenSpec&, const boost::shared_ptr<NegotiationHandler>&,
                              const TokenCallback& callback) const override {
    Record({"gss", "", nullptr, 0, callback});
  }
  void AcquireTokenByCertificateAsync(const TokenSpec&, const TokenCallback& callback) const override {
    Record({"certificate", "", nullptr, 0, callback});
  }
  void AcquireTokenByTokenAsync(const TokenPtr& token, const TokenSpec&, const TokenCallback& callback) const override {
    Record({"exchange", "", token, 0, callback});
  }
  // Also fails the test: the cache has no use for subject validation.
  void ValidateSubjectAsync(const TokenPtr&, const ValidateCallback&) const override { Block(); }
  void RenewTokenAsync(const TokenPtr& token, long long lifetimeSec, const TokenCallback& callback) const override {
    Record({"renew", "", token, lifetimeSec, callback});
  }

  // Counts every request recorded so far, answered or not. Tests read it before an operation to
  // know the index of the next request.
  size_t Count() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _calls.size();
  }
  // The request numbered `index` (from 0), once it has been sent.
  Call Await(size_t index) const {
    std::unique_lock<std::mutex> lock(_mutex);
    if (!_sent.wait_for(lock, kPatience, [&] { return _calls.size() > index; })) {
      throw std::runtime_error("request " + std::to_string(index) + " never came");
    }
    return _calls[index];
  }
  // The callback runs on the caller's thread before Answer returns, so the Outcome it fills can be
  // checked right after.
  void Answer(size_t index, const boost::shared_ptr<const SamlToken>& token) const {
    Await(index).callback(token, nullptr);
  }
  // The exception is passed by address and lives only for the call; Recorder clones it.
  void Refuse(size_t index, const Tamber::Exception& failure) const { Await(index).callback(nullptr, &failure); }

 private:
  TokenPtr Block() const {
    // ADD_FAILURE is non-fatal, and the null return lets the cache carry on.
    ADD_FAILURE() << "a cache called an operation it has no use for, or one that blocks its thread";
    return nullptr;
  }
  void Record(const Call& call) const {
    std::lock_guard<std::mutex> lock(_mutex);
    _calls.push_back(call);
    // notify_all wakes every Await, whichever index it waits for.
    _sent.notify_all();
  }

  // Mutable because the recording overrides are const.
  mutable std::mutex _mutex;
  mutable std::condition_variable _sent;
  mutable std::vector<Call> _calls;
};

// The timer a test fires by hand, after moving the test clock to the deadline it was armed for.
class ProbedTimer : public RefreshTimer {
 public:
  explicit ProbedTimer(int64_t& deadline) : _deadline(deadline) {}
  // Writes through the reference into the fixture's _deadline; nothing fires on its own.
  void Arm(int64_t utcMicros) override { _deadline = utcMicros; }

 private:
  int64_t& _deadline;
};

// What a GetToken or GetTokenAsync call ended with.
struct Outcome {
  boost::shared_ptr<const SamlToken> token;
  std::shared_ptr<const Tamber::Exception> failure;
  // How many times the callback ran; a shared request must deliver to each caller exactly once.
  int calls = 0;
};

// A callback recording into `outcome`, which must outlive the request; a `raising` one then throws.
TokenCallback Recorder(Outcome& outcome, bool raising = false) {
  return [&outcome, raising](const boost::shared_ptr<const SamlToken>& token, const Tamber::Exception* failure) {
    ++outcome.calls;
    outcome.token = token;
    // Cloned because the pointer is valid only during the callback.
    outcome.failure.reset(failure ? failure->Clone() : nullptr);
    // Thrown after recording, so the outcome is complete whatever the cache does with the
    // exception.
    if (raising) throw std::runtime_error("a careless caller");
  };
}

Outcome GetNow(TokenCache& cache) {
  // calls starts at 1 because a synchronous GetToken ends only once. Exceptions not derived from
  // Tamber::Exception propagate.
  Outcome outcome{nullptr, nullptr, 1};
  try {
    outcome.token = cache.GetToken();
  } catch (const Tamber::Exception& e) {
    outcome.failure.reset(e.Clone());
  }
  return outcome;
}

void ExpectFailure(const std::type_info& type, const std::string& message, const Outcome& outcome) {
  ASSERT_NE(nullptr, outcome.failure) << "expected a failure, found a token";
  const Tamber::Exception& failure = *outcome.failure;
  // typeid of the reference gives the dynamic type, so a subclass of the expected type fails the
  // check.
  EXPECT_EQ(std::string(type.name()), typeid(failure).name());
  EXPECT_EQ(message, outcome.failure->what());
}

// InvalidCredentialsException is the refusal the cache keeps; CommunicationException is retried.
const CommunicationException kUnreachable("Failed to reach the STS");
const InvalidCredentialsException kWrongPassword("The STS refused the credentials");

class TokenCacheTest : public ::testing::Test {
 protected:
  TokenCacheTest() {
    _options.maxRetryDelaySec = 6;       // not a power of two: the cap itself shows
    _options.waitTimeoutMillis = 30000;  // a hang fails the case instead of blocking the run
  }

  // The factory keeps the cache's due callback in _due and returns a ProbedTimer bound to
  // _deadline, so the fixture drives every timer the cache creates.
  std::unique_ptr<TokenCache> MakeCache(const TokenSource& source = TokenSource::ByCertificate()) {
    return std::make_unique<TokenCacheImpl>(sts, source, TokenSpec(), _options,
                                            [this](const std::function<void()>& due) {
                                              _due = due;
                                              return std::make_unique<ProbedTimer>(_deadline);
                                            });
  }

  std::unique_ptr<TokenCache> CacheWithToken(const boost::shared_ptr<const SamlToken>& token) {
    auto cache = MakeCache();
    // Taken before the request is sent: the rows of one test share sts, so request indices keep
    // counting across caches.
    const size_t index = sts->Count();
    Outcome first;
    cache->GetTokenAsync(Recorder(first));
    sts->Answer(index, token);
    // On return the cache holds the token, and _deadline is the refresh point it armed.
    EXPECT_EQ(token, first.token);
    return cache;
  }

  void FireTimer() {
    // The clock is set first so that the cache sees exactly the time it asked for.
    _clock.Set(_deadline);
    _due();
  }

  TestSupport::FixedClock _clock{kStart};
  TokenCacheOptions _options;
  const boost::shared_ptr<FakeSts> sts = boost::make_shared<FakeSts>();
  std::function<void()> _due;
  // Stays -1 until a cache arms its timer.
  int64_t _deadline = -1;
};

TEST_F(TokenCacheTest, ConcurrentCallersWithoutTokenShareOneRequestAndItsOutcome) {
  const struct {
    const char* name;
    bool succeed;
  } rows[] = {{"token", true}, {"failure", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Captures SsoClient messages at warning level, where the raising callback is reported.
    const TestSupport::LogCapture log("SsoClient", Tamber::Service::LOG_WARNING);
    const auto cache = MakeCache();
    const size_t before = sts->Count();
    // Slots 0 to 5 are for the threads, 6 for the raising callback and 7 for the callback after
    // it.
    std::vector<Outcome> outcomes(8);
    std::vector<std::thread> callers;
    for (size_t i = 0; i < 6; ++i) callers.emplace_back([&, i] { outcomes[i] = GetNow(*cache); });
    cache->GetTokenAsync(Recorder(outcomes[6], true));  // costs the callers after it nothing
    cache->GetTokenAsync(Recorder(outcomes[7]));
    sts->Await(before);
    // Gives the threads time to enter GetToken, so they wait on the request in flight instead of
    // arriving after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // lets the callers queue up
    const auto token = Token(At(0), 600);
    row.succeed ? sts->Answer(before, token) : sts->Refuse(before, kUnreachable);
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(std::vector<std::string>{"A token cache callback raised an exception: a careless caller"},
              log.GetMessages());
    // One request served all eight callers.
    EXPECT_EQ(before + 1, sts->Count());
    for (const Outcome& outcome : outcomes) {
      EXPECT_EQ(1, outcome.calls);
      if (row.succeed) {
        EXPECT_EQ(token, outcome.token);
      } else {
        ExpectFailure(typeid(CommunicationException), "Failed to reach the STS", outcome);
      }
    }
  }
}

TEST_F(TokenCacheTest, HandsOutATokenOnlyWhileItKeepsTheMinimumLifetime) {
  const auto token = Token(At(0), 600);
  const auto cache = CacheWithToken(token);
  // The token was issued for 600 s from At(0). At At(540) exactly the 60 s minimum remains, so the
  // cached token is served without a request; one microsecond later it no longer is.
  _clock.Set(At(540));  // exactly 60 s left
  EXPECT_EQ(token, GetNow(*cache).token);
  EXPECT_EQ(1u, sts->Count());
  _clock.Set(At(540) + 1);
  Outcome later;
  cache->GetTokenAsync(Recorder(later));
  // The async caller gets nothing until the new request is answered.
  EXPECT_EQ(0, later.calls);
  const auto next = Token(At(540), 600);
  sts->Answer(1, next);
  EXPECT_EQ(next, later.token);
}

TEST_F(TokenCacheTest, RefreshesAShortTokenBeforeItFallsBelowTheMinimumLifetime) {
  const auto cache = CacheWithToken(Token(At(0), 100));  // usable for 40 s: three quarters would come too late
  // The refresh falls where 60 s remain: At(100 - 60).
  EXPECT_EQ(At(40), _deadline);
}

TEST_F(TokenCacheTest, RefreshesInTheBackgroundWhileCallersKeepTheCurrentToken) {
  const struct {
    const char* name;
    bool holderOfKey;
    bool renewable;
    const char* operation;
  } rows[] = {
      {"bearer", false, true, "certificate"},
      {"holder-of-key", true, false, "certificate"},
      {"renewable holder-of-key", true, true, "renew"},
  };
  std::vector<int64_t> deadlines;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Reset because the previous row's FireTimer moved the clock.
    _clock.Set(At(0));
    const auto token = Token(At(0), 600, row.holderOfKey, row.renewable);
    const auto cache = CacheWithToken(token);
    const size_t before = sts->Count();
    // For a 600 s token the refresh point must lie between 432 s and 468 s after issue.
    EXPECT_LE(At(600 * 0.72), _deadline);
    EXPECT_GE(At(600 * 0.78), _deadline);
    deadlines.push_back(_deadline);
    FireTimer();
    const Call call = sts->Await(before);
    EXPECT_EQ(row.operation, call.operation);
    // A renewal asks to extend the same token by its full 600 s lifetime.
    if (call.operation == "renew") {
      EXPECT_EQ(token, call.token);
      EXPECT_EQ(600, call.lifetimeSec);
    }
    EXPECT_EQ(token, GetNow(*cache).token);  // without waiting for the refresh
    // The new token starts at the deadline, where the clock now stands.
    const auto renewed = Token(_deadline, 600, row.holderOfKey, row.renewable);
    sts->Answer(before, renewed);
    EXPECT_EQ(renewed, GetNow(*cache).token);
    EXPECT_EQ(before + 1, sts->Count());
  }
  // The jitter spreads the refreshes of identical caches.
  EXPECT_FALSE(deadlines[0] == deadlines[1] && deadlines[1] == deadlines[2]);
}

TEST_F(TokenCacheTest, RetriesAFailedRefreshWithCappedBackoffAndRaisesOnlyOnceTheTokenIsGone) {
  const auto cache = CacheWithToken(Token(At(0), 600));
  FireTimer();
  size_t index = 1;
  // The delays double from 1 s and stop at maxRetryDelaySec: 1, 2, 4, then 6 where 8 would follow.
  for (int64_t expectedDelaySec : {1, 2, 4, 6, 6}) {
    SCOPED_TRACE(expectedDelaySec);
    // This is the fixed clock, as FireTimer last set it.
    const int64_t now = Tamber::System::GetUtcDateTime().GetUtcTime();
    // A refused certificate is retried like any failure: only a password stays wrong.
    sts->Refuse(index++, expectedDelaySec == 2 ? static_cast<const Tamber::Exception&>(kWrongPassword) : kUnreachable);
    EXPECT_EQ(now + expectedDelaySec * kSecond, _deadline);
    EXPECT_NE(nullptr, GetNow(*cache).token);  // the failure stays hidden while the token lasts
    FireTimer();
  }
  // At At(541) only 59 s are left, below the 60 s minimum, so the token is no longer served.
  _clock.Set(At(541));  // the token runs out while the last retry is on its way
  sts->Refuse(index, kUnreachable);
  ExpectFailure(typeid(CommunicationException), "Failed to reach the STS", GetNow(*cache));
  Outcome backingOff;
  cache->GetTokenAsync(Recorder(backingOff));
  // While the cache backs off, an async caller gets the last failure at once.
  ExpectFailure(typeid(CommunicationException), "Failed to reach the STS", backingOff);
  EXPECT_EQ(index + 1, sts->Count());  // backing off: no request
  // After the 6 s delay a caller starts a new request again; At(547) is 541 plus 6.
  _clock.AdvanceSeconds(6);
  Outcome recovered;
  cache->GetTokenAsync(Recorder(recovered));
  const auto token = Token(At(547), 600);
  sts->Answer(index + 1, token);
  EXPECT_EQ(token, recovered.token);
}

TEST_F(TokenCacheTest, AFailedRenewalIsFollowedByANewAcquisition) {
  // The token is holder-of-key and renewable, so the first refresh is a renewal.
  const auto cache = CacheWithToken(Token(At(0), 600, true, true));
  FireTimer();
  EXPECT_EQ("renew", sts->Await(1).operation);
  sts->Refuse(1, kUnreachable);
  // After a refused renewal, the retry acquires a new token by certificate.
  FireTimer();
  EXPECT_EQ("certificate", sts->Await(2).operation);
  const auto acquired = Token(_deadline, 600, true, true);
  sts->Answer(2, acquired);
  FireTimer();
  EXPECT_EQ("renew", sts->Await(3).operation);  // the new token is renewed again
}

TEST_F(TokenCacheTest, AWrongPasswordStandsUntilTheProviderGivesAnother) {
  Credentials credentials{"alice@example.com", "wrong"};  // read on this thread only: the fake STS answers here
  const auto cache = MakeCache(TokenSource::ByPassword([&] { return credentials; }));
  Outcome first;
  cache->GetTokenAsync(Recorder(first));
  sts->Refuse(0, kWrongPassword);
  ExpectFailure(typeid(InvalidCredentialsException), "The STS refused the credentials", first);
  // A day later the refusal still stands, and no new request has been sent.
  _clock.AdvanceSeconds(86400);
  ExpectFailure(typeid(InvalidCredentialsException), "The STS refused the credentials", GetNow(*cache));
  EXPECT_EQ(1u, sts->Count());
  credentials.password = "right";
  Outcome second;
  // With the provider now giving "right", the next call sends a request with the new credentials.
  cache->GetTokenAsync(Recorder(second));
  EXPECT_EQ("alice@example.com/right", sts->Await(1).credentials);
  const auto token = Token(At(86400), 600);
  sts->Answer(1, token);
  EXPECT_EQ(token, second.token);
}

// Passwords are in AWrongPasswordStandsUntilTheProviderGivesAnother, certificates everywhere else.
TEST_F(TokenCacheTest, AsksEachSourceForItsOwnKindOfToken) {
  const auto exchanged = Token(At(0), 3600, true);
  const struct {
    const char* name;  // of the request the cache must send
    TokenSource source;
    boost::shared_ptr<const SamlToken> token;  // the token to exchange
  } rows[] = {
      {"exchange", TokenSource::ByToken(exchanged), exchanged},
      {"gss", TokenSource::ByGss([] { return boost::shared_ptr<NegotiationHandler>(new NegotiationHandlerStub); }),
       nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t before = sts->Count();
    const auto cache = MakeCache(row.source);
    Outcome outcome;
    cache->GetTokenAsync(Recorder(outcome));
    const Call call = sts->Await(before);
    EXPECT_EQ(row.name, call.operation);
    // The exchange request carries the source's token; the GSS request carries none.
    EXPECT_EQ(row.token, call.token);
    sts->Answer(before, Token(At(0), 600));
    EXPECT_NE(nullptr, outcome.token);
  }
}

// A refusal is in ConcurrentCallersWithoutTokenShareOneRequestAndItsOutcome.
TEST_F(TokenCacheTest, AnswersThatAreNoTokenReachTheCallerAsFailures) {
  const struct {
    const char* name;
    TokenSource source;
    boost::shared_ptr<const SamlToken> answer;  // null when no request may be sent
    const std::type_info& type;
    std::string message;
  } rows[] = {
      {"token shorter than the minimum", TokenSource::ByCertificate(), Token(At(0), 60) /* ends 1 µs too early */,
       typeid(SsoException),
       "The STS issued a token valid until 2030-01-01T00:01:00.000Z, less than the minimum of 60 s from now "
       "(2030-01-01T00:00:00.000001Z)"},
      {"provider raising",
       TokenSource::ByPassword([]() -> Credentials { throw std::runtime_error("the vault is locked"); }), nullptr,
       typeid(SsoException), "The token source failed: the vault is locked"},
      {"factory without handler", TokenSource::ByGss([] { return boost::shared_ptr<NegotiationHandler>(); }), nullptr,
       typeid(Tamber::InvalidArgumentException), "Invalid argument : The GSS handler factory returned no handler"},
  };
  // At one microsecond past At(0), the first row's token, which ends at At(60), leaves just under
  // 60 s.
  _clock.Set(At(0) + 1);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t before = sts->Count();
    const auto cache = MakeCache(row.source);
    Outcome outcome;
    cache->GetTokenAsync(Recorder(outcome));
    if (row.answer) sts->Answer(before, row.answer);
    // Only the first row sends a request; the other two fail before sending any.
    EXPECT_EQ(before + (row.answer ? 1 : 0), sts->Count());
    ExpectFailure(row.type, row.message, outcome);
  }
}

TEST_F(TokenCacheTest, ACallerWaitsNoLongerThanTheTimeout) {
  // Short enough that the GetToken below gives up while request 0 is still unanswered.
  _options.waitTimeoutMillis = 30;
  const auto cache = MakeCache();
  ExpectFailure(typeid(CommunicationException),
                "No token from the STS within 30 ms; the request goes on, and a later call may find its token",
                GetNow(*cache));
  const auto token = Token(At(0), 600);
  // The late answer still fills the cache, so the next call gets the token without a second
  // request.
  sts->Answer(0, token);
  EXPECT_EQ(token, GetNow(*cache).token);
  EXPECT_EQ(1u, sts->Count());
}

TEST_F(TokenCacheTest, DestructionAnswersWaitingCallersOnceAndIgnoresLaterAnswers) {
  auto cache = MakeCache();
  Outcome waiting;
  cache->GetTokenAsync(Recorder(waiting));
  cache.reset();
  ExpectFailure(typeid(Tamber::InvalidStateException), "The token cache was destroyed before the STS answered",
                waiting);
  sts->Answer(0, Token(At(0), 600));
  // The STS answering after destruction does not reach the callback again.
  EXPECT_EQ(1, waiting.calls);

  // A callback may drop the cache that calls it, from the thread of the answer.
  cache = MakeCache();
  std::atomic<int> calls{0};
  cache->GetTokenAsync([&](const boost::shared_ptr<const SamlToken>&, const Tamber::Exception*) {
    ++calls;
    cache.reset();
  });
  // Answered from another thread, and the callback destroys the cache from that thread.
  std::thread([&] { sts->Answer(1, Token(At(0), 600)); }).join();
  EXPECT_EQ(1, calls.load());
  EXPECT_EQ(nullptr, cache);
}

// The cache as applications get it, with its own timer thread, under callers on several threads
// and destroyed while its background refresh is being answered.
TEST_F(TokenCacheTest, TheTimerThreadRefreshesAndDestructionWaitsForIt) {
  // No probe here: the cache's own timer thread decides when to refresh, so FireTimer plays no
  // part.
  auto cache = CreateTokenCache(sts, TokenSource::ByCertificate(), TokenSpec(), _options);
  Outcome first;
  cache->GetTokenAsync(Recorder(first));
  // 480 s is 80 % of the token's 600 s, past the 78 % latest refresh point. The deadline the cache
  // arms has therefore already passed, and the timer fires at once.
  _clock.Set(At(480));  // past the latest refresh point (78 %): the timer fires once armed
  const auto token = Token(At(0), 600);
  sts->Answer(0, token);
  // That refresh is request 1, sent by the timer thread without FireTimer.
  EXPECT_EQ("certificate", sts->Await(1).operation);
  std::vector<std::thread> callers;
  for (int i = 0; i < 2; ++i) {
    callers.emplace_back([&] {
      // 1000 reads from two threads while the refresh is pending all get the current token.
      for (int j = 0; j < 500; ++j) ASSERT_EQ(token, cache->GetToken());
    });
  }
  for (auto& caller : callers) caller.join();
  std::thread answering([&] { sts->Answer(1, Token(At(480), 600)); });
  // The cache is destroyed while another thread answers the refresh; the count below shows no
  // further request was sent.
  cache.reset();
  answering.join();
  EXPECT_EQ(2u, sts->Count());
}

TEST_F(TokenCacheTest, ArgumentsThatCannotYieldATokenAreRefusedAtCreation) {
  // Arguments that each row spoils in exactly one place.
  struct Arguments {
    boost::shared_ptr<const SecurityTokenService> service;
    TokenSource source;
    TokenSpec spec;
    TokenCacheOptions options;
  };
  const struct {
    const char* name;
    std::function<void(Arguments&)> spoil;
    std::string message;
  } rows[] = {
      {"no service", [](Arguments& a) { a.service.reset(); }, "A token cache needs a token service, found none"},
      {"no provider", [](Arguments& a) { a.source = TokenSource::ByPassword({}); },
       "A password source needs a provider, found none"},
      {"no token", [](Arguments& a) { a.source = TokenSource::ByToken(nullptr); },
       "A token-exchange source needs a token, found none"},
      {"no handler factory", [](Arguments& a) { a.source = TokenSource::ByGss({}); },
       "A GSS source needs a handler factory, found none"},
      {"negative minimum", [](Arguments& a) { a.options.minRemainingSec = -1; },
       "The minimum remaining lifetime must be 0 s or more, found -1 s"},
      {"lifetime within the minimum", [](Arguments& a) { a.spec.tokenLifetimeSec = 60; },
       "The token lifetime must exceed the minimum remaining lifetime of 60 s, found 60 s"},
      {"refresh at the end", [](Arguments& a) { a.options.refreshFraction = 1; },
       "The refresh fraction must lie strictly between 0 and 1, found 1"},
      {"jitter past the end", [](Arguments& a) { a.options.refreshJitter = 0.25; },  // the fraction is 0.75
       "The refresh jitter must keep the refresh fraction strictly between 0 and 1, found 0.25"},
      {"first delay above the longest", [](Arguments& a) { a.options.firstRetryDelaySec = 10; },
       "The retry delays must be 1 s or more, the first not above the longest, found 10 s and 6 s"},
      {"no wait", [](Arguments& a) { a.options.waitTimeoutMillis = 0; },
       "The wait timeout must be 1 ms or more, found 0 ms"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts from arguments that build a cache. With the fixture's maxRetryDelaySec of 6, a first
    // delay of 10 is too large, and a jitter of 0.25 on the 0.75 fraction reaches 1.
    Arguments arguments{sts, TokenSource::ByCertificate(), TokenSpec(), _options};
    row.spoil(arguments);
    EXPECT_EQ("Invalid argument : " + row.message, TamberTest::MessageOf<Tamber::InvalidArgumentException>([&] {
                CreateTokenCache(arguments.service, arguments.source, arguments.spec, arguments.options);
              }));
  }
  // No refused creation sent a request.
  EXPECT_EQ(0u, sts->Count());
}

TEST(ThreadTimerTest, FiresAtItsDeadlineAndStopsWhenDestroyed) {
  std::promise<void> fired;
  int calls = 0;  // written on the timer's thread, read once it has signalled or been joined
  auto timer = CreateThreadTimer([&] {
    if (++calls == 1) fired.set_value();
  });
  // 10000 µs, that is 10 ms ahead.
  timer->Arm(Tamber::System::GetUtcDateTime().GetUtcTime() + 10000);
  EXPECT_EQ(std::future_status::ready, fired.get_future().wait_for(kPatience));
  const auto before = std::chrono::steady_clock::now();
  // An hour ahead: destroying the timer must cancel this deadline and return within a second.
  timer->Arm(Tamber::System::GetUtcDateTime().GetUtcTime() + 3600 * kSecond);
  timer.reset();
  EXPECT_GT(std::chrono::seconds(1), std::chrono::steady_clock::now() - before);
  // The far deadline never fired.
  EXPECT_EQ(1, calls);
}

}  // namespace
}  // namespace SsoClient
