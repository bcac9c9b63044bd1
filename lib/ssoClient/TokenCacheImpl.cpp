#include "ssoClient/TokenCacheImpl.h"

#include <algorithm>
#include <atomic>
#include <boost/optional.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "ssoClient/Exceptions.h"
#include "ssoClient/Log.h"
#include "tamber/Panic.h"
#include "tamber/system/DateTime.h"

namespace SsoClient {

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;

int64_t Now() { return Tamber::System::GetUtcDateTime().GetUtcTime(); }

bool SameCredentials(const Credentials& a, const Credentials& b) {
  return a.user == b.user && a.password == b.password;
}

// Hands a caller its answer. A caller's exception must not cost the other callers theirs.
void Deliver(const TokenCallback& callback, const boost::shared_ptr<const SamlToken>& token,
             const Tamber::Exception* failure) {
  try {
    callback(token, failure);
  } catch (const std::exception& e) {
    SSOCLIENT_LOG(Tamber::Service::LOG_WARNING, "A token cache callback raised an exception: %1", e.what());
  } catch (...) {
    SSOCLIENT_LOG(Tamber::Service::LOG_WARNING, "A token cache callback raised an exception of an unknown type");
  }
}

// A thread's own reference to the token a cache last handed it. Copying the cache's one
// shared_ptr would make every caller write its reference count, a cache line that callers on
// different cores then fight over; a reference of the thread's own counts on a line of its own.
// A thread keeps it until it next asks that cache (or one sharing the slot) or exits.
struct LocalCopy {
  uint64_t cacheId = 0;
  uint64_t generation = 0;
  int64_t usableUntil = 0;
  boost::shared_ptr<const SamlToken> token;
};

constexpr uint64_t kLocalSlots = 8;
thread_local LocalCopy localCopies[kLocalSlots];

std::atomic<uint64_t> lastCacheId(0);

}  // namespace

// The state of one cache. One mutex guards it all; callbacks, providers and the service run
// outside it.
class TokenCacheImpl::Core : public std::enable_shared_from_this<Core> {
 public:
  Core(const boost::shared_ptr<const SecurityTokenService>& service, const TokenSource& source, const TokenSpec& spec,
       const TokenCacheOptions& options)
      : _service(service), _source(source), _spec(spec), _options(options), _random(std::random_device()()) {}

  void SetTimer(RefreshTimer* timer) {
    std::lock_guard<std::mutex> lock(_mutex);
    _timer = timer;
  }

  boost::shared_ptr<const SamlToken> GetToken() {
    if (auto token = LocalToken()) return token;
    std::unique_lock<std::mutex> lock(_mutex);
    int64_t now = Now();
    if (Usable(now)) return UpdateLocalCopy();
    // Only a caller that has to wait reads the steady clock for its deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_options.waitTimeoutMillis);
    for (;;) {
      const uint64_t seen = _completions;
      if (!_inFlight) {
        if (InBackoff(now)) RaiseKeptFailure(lock);
        const Request request = BeginRequest(now);
        lock.unlock();
        Start(request);
        lock.lock();
      }
      if (!_changed.wait_until(lock, deadline, [&] { return _completions != seen; })) {
        throw CommunicationException("No token from the STS within " + std::to_string(_options.waitTimeoutMillis) +
                                     " ms; the request goes on, and a later call may find its token");
      }
      now = Now();
      if (Usable(now)) return UpdateLocalCopy();
      if (_failure) RaiseKeptFailure(lock);
      // The token ran out between its arrival and this look: ask again.
    }
  }

  void GetTokenAsync(const TokenCallback& callback) {
    if (const auto token = LocalToken()) {
      Deliver(callback, token, nullptr);
      return;
    }
    std::unique_lock<std::mutex> lock(_mutex);
    const int64_t now = Now();
    if (Usable(now)) {
      const auto token = UpdateLocalCopy();
      lock.unlock();
      Deliver(callback, token, nullptr);
      return;
    }
    if (!_inFlight && InBackoff(now)) {
      const std::shared_ptr<const Tamber::Exception> failure = _failure;
      lock.unlock();
      Deliver(callback, nullptr, failure.get());
      return;
    }
    _waiters.push_back(callback);
    if (_inFlight) return;
    const Request request = BeginRequest(now);
    lock.unlock();
    Start(request);
  }

  // The timer's call: starts the background refresh of a token that is still usable.
  void OnRefreshDue() {
    std::unique_lock<std::mutex> lock(_mutex);
    const int64_t now = Now();
    // Without a usable token, callers start the request themselves; a final failure waits for them.
    if (_closed || _inFlight || !Usable(now) || _failureIsFinal) return;
    const int64_t due = _failure ? _nextAttempt : _refreshAt;
    if (now < due) {
      _timer->Arm(due);
      return;
    }
    const Request request = BeginRequest(now);
    lock.unlock();
    Start(request);
  }

  // Called by the cache's destructor: answers the callers still waiting and returns once no
  // completion runs any more (but the caller's own, when a callback destroys the cache).
  void Close() {
    std::vector<TokenCallback> waiters;
    {
      std::unique_lock<std::mutex> lock(_mutex);
      _closed = true;
      _timer = nullptr;
      waiters.swap(_waiters);
      const auto self = std::this_thread::get_id();
      _changed.wait(lock, [&] {
        return std::all_of(_delivering.begin(), _delivering.end(), [&](std::thread::id id) { return id == self; });
      });
    }
    const Tamber::InvalidStateException closed("The token cache was destroyed before the STS answered");
    for (const TokenCallback& callback : waiters) Deliver(callback, nullptr, &closed);
  }

 private:
  // What one request needs, taken under the lock.
  struct Request {
    // The token to renew; null for an acquisition from the source.
    boost::shared_ptr<const SamlToken> renewing;
    // The authentication failure that stands until the provider gives other credentials.
    std::shared_ptr<const Tamber::Exception> finalFailure;
    Credentials failedCredentials;
  };

  bool Usable(int64_t now) const { return _token && now <= _usableUntil; }

  // The calling thread's copy of the current token while it is usable, without the lock.
  boost::shared_ptr<const SamlToken> LocalToken() const {
    const LocalCopy& copy = localCopies[_id % kLocalSlots];
    if (copy.cacheId != _id || copy.generation != _generation.load(std::memory_order_acquire)) return nullptr;
    if (Now() > copy.usableUntil) return nullptr;
    return copy.token;
  }

  // Under the lock, with a usable token: the calling thread's copy of it.
  boost::shared_ptr<const SamlToken> UpdateLocalCopy() {
    LocalCopy& copy = localCopies[_id % kLocalSlots];
    const uint64_t generation = _generation.load(std::memory_order_relaxed);
    if (copy.cacheId != _id || copy.generation != generation) {
      const boost::shared_ptr<const SamlToken> shared = _token;
      copy.token.reset(shared.get(), [shared](const SamlToken*) {});
      copy.cacheId = _id;
      copy.generation = generation;
      copy.usableUntil = _usableUntil;
    }
    return copy.token;
  }

  bool InBackoff(int64_t now) const { return _failure && !_failureIsFinal && now < _nextAttempt; }

  [[noreturn]] void RaiseKeptFailure(std::unique_lock<std::mutex>& lock) {
    const std::shared_ptr<const Tamber::Exception> failure = _failure;
    lock.unlock();
    failure->Throw();
    TAMBER_NOT_REACHED();  // Throw is noreturn, but a virtual call hides that from the compiler
  }

  Request BeginRequest(int64_t now) {
    _inFlight = true;
    Request request;
    // After a failed renewal, the token's own renewal may be what the STS refuses (a renewal count
    // used up): retrying it would only wear the token out, so the next attempt acquires anew.
    if (Usable(now) && _token->GetConfirmationMethod() == SamlToken::CONFIRM_HOLDER_OF_KEY && _token->IsRenewable() &&
        !_renewalFailed) {
      request.renewing = _token;
    }
    if (_failureIsFinal) {
      request.finalFailure = _failure;
      request.failedCredentials = _failedCredentials;
    }
    return request;
  }

  // Sends the request, or completes it at once when it cannot be sent.
  void Start(const Request& request) {
    std::unique_ptr<Tamber::Exception> failure;
    boost::optional<Credentials> credentials;
    try {
      if (request.renewing) {
        _service->RenewTokenAsync(request.renewing, _spec.tokenLifetimeSec, Completion(boost::none, true));
        return;
      }
      switch (_source.kind) {
        case TokenSource::BY_PASSWORD:
          credentials = _source.passwordProvider();
          if (request.finalFailure && SameCredentials(*credentials, request.failedCredentials)) {
            failure.reset(request.finalFailure->Clone());
            break;
          }
          _service->AcquireTokenAsync(credentials->user, credentials->password, _spec, Completion(credentials));
          return;
        case TokenSource::BY_CERTIFICATE:
          _service->AcquireTokenByCertificateAsync(_spec, Completion(boost::none));
          return;
        case TokenSource::BY_TOKEN:
          _service->AcquireTokenByTokenAsync(_source.token, _spec, Completion(boost::none));
          return;
        case TokenSource::BY_GSS: {
          const boost::shared_ptr<NegotiationHandler> handler = _source.handlerFactory();
          if (!handler) throw Tamber::InvalidArgumentException("The GSS handler factory returned no handler");
          _service->AcquireTokenByGssAsync(_spec, handler, Completion(boost::none));
          return;
        }
      }
    } catch (const Tamber::Exception& e) {
      failure.reset(e.Clone());
    } catch (const std::exception& e) {
      failure.reset(new SsoException(std::string("The token source failed: ") + e.what()));
    }
    Complete(nullptr, failure.get(), credentials, request.renewing != nullptr);
  }

  TokenCallback Completion(const boost::optional<Credentials>& credentials, bool renewal = false) {
    const std::weak_ptr<Core> weak = shared_from_this();
    return
        [weak, credentials, renewal](const boost::shared_ptr<const SamlToken>& token, const Tamber::Exception* error) {
          if (const auto core = weak.lock()) core->Complete(token, error, credentials, renewal);
        };
  }

  void Complete(const boost::shared_ptr<const SamlToken>& token, const Tamber::Exception* error,
                const boost::optional<Credentials>& credentials, bool renewal) {
    std::vector<TokenCallback> waiters;
    boost::shared_ptr<const SamlToken> answer;
    std::shared_ptr<const Tamber::Exception> failure;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      if (_closed) return;
      _inFlight = false;
      ++_completions;
      const int64_t now = Now();
      std::unique_ptr<Tamber::Exception> refusal;
      if (!error) refusal = CheckLifetime(*token, now);
      if (!error && !refusal) {
        Accept(token);
      } else {
        Fail(refusal ? *refusal : *error, credentials, now);
        _renewalFailed = renewal;
      }
      waiters.swap(_waiters);
      if (Usable(now)) {
        answer = _token;
      } else {
        failure = _failure;
      }
      _delivering.push_back(std::this_thread::get_id());
    }
    _changed.notify_all();
    for (const TokenCallback& callback : waiters) Deliver(callback, answer, failure.get());
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _delivering.erase(std::find(_delivering.begin(), _delivering.end(), std::this_thread::get_id()));
    }
    _changed.notify_all();
  }

  // A token that leaves less than the minimum is no answer: callers could not use it.
  std::unique_ptr<Tamber::Exception> CheckLifetime(const SamlToken& token, int64_t now) const {
    if (now <= UsableUntil(token)) return nullptr;
    return std::make_unique<SsoException>("The STS issued a token valid until " + token.GetEndDate().ToString() +
                                          ", less than the minimum of " + std::to_string(_options.minRemainingSec) +
                                          " s from now (" + Tamber::System::GetUtcDateTime().ToString() + ")");
  }

  int64_t UsableUntil(const SamlToken& token) const {
    return token.GetEndDate().GetUtcTime() - _options.minRemainingSec * kMicrosPerSecond;
  }

  void Accept(const boost::shared_ptr<const SamlToken>& token) {
    _token = token;
    _usableUntil = UsableUntil(*token);
    _generation.fetch_add(1, std::memory_order_release);
    _failure.reset();
    _failureIsFinal = false;
    _failureCount = 0;
    _renewalFailed = false;
    const int64_t start = token->GetStartDate().GetUtcTime();
    const double lifetime = static_cast<double>(token->GetEndDate().GetUtcTime() - start);
    std::uniform_real_distribution<double> jitter(-_options.refreshJitter, _options.refreshJitter);
    const double fraction = _options.refreshFraction + jitter(_random);
    _refreshAt = std::min(_usableUntil, start + static_cast<int64_t>(lifetime * fraction));
    if (_timer) _timer->Arm(_refreshAt);
  }

  void Fail(const Tamber::Exception& error, const boost::optional<Credentials>& credentials, int64_t now) {
    _failure.reset(error.Clone());
    // A wrong password stays wrong: asking again would only lock the account.
    _failureIsFinal = credentials && dynamic_cast<const InvalidCredentialsException*>(&error) != nullptr;
    if (_failureIsFinal) {
      _failedCredentials = *credentials;
      return;
    }
    int64_t delaySec = _options.firstRetryDelaySec;
    for (int i = 0; i < _failureCount && delaySec < _options.maxRetryDelaySec; ++i) delaySec *= 2;
    ++_failureCount;
    _nextAttempt = now + std::min(delaySec, _options.maxRetryDelaySec) * kMicrosPerSecond;
    if (_timer && Usable(now)) _timer->Arm(_nextAttempt);
  }

  const boost::shared_ptr<const SecurityTokenService> _service;
  const TokenSource _source;
  const TokenSpec _spec;
  const TokenCacheOptions _options;

  // Identifies the cache in the threads' local copies, where an address could be reused.
  const uint64_t _id = ++lastCacheId;
  // Counts the tokens accepted, so that a local copy knows it is still the current token.
  std::atomic<uint64_t> _generation{0};
  std::mutex _mutex;
  std::condition_variable _changed;
  RefreshTimer* _timer = nullptr;
  boost::shared_ptr<const SamlToken> _token;
  int64_t _usableUntil = 0;
  int64_t _refreshAt = 0;
  bool _inFlight = false;
  uint64_t _completions = 0;
  std::vector<TokenCallback> _waiters;
  std::shared_ptr<const Tamber::Exception> _failure;
  bool _failureIsFinal = false;
  bool _renewalFailed = false;
  Credentials _failedCredentials;
  int _failureCount = 0;
  int64_t _nextAttempt = 0;
  std::mt19937_64 _random;
  bool _closed = false;
  std::vector<std::thread::id> _delivering;
};

TokenCacheImpl::TokenCacheImpl(const boost::shared_ptr<const SecurityTokenService>& service, const TokenSource& source,
                               const TokenSpec& spec, const TokenCacheOptions& options,
                               const RefreshTimerFactory& timers) {
  CheckTokenCacheArguments(service, source, spec, options);
  _core = std::make_shared<Core>(service, source, spec, options);
  const std::weak_ptr<Core> weak = _core;
  _timer = timers([weak] {
    if (const auto core = weak.lock()) core->OnRefreshDue();
  });
  _core->SetTimer(_timer.get());
}

TokenCacheImpl::~TokenCacheImpl() {
  _core->Close();
  _timer.reset();
}

boost::shared_ptr<const SamlToken> TokenCacheImpl::GetToken() { return _core->GetToken(); }

void TokenCacheImpl::GetTokenAsync(const TokenCallback& callback) { _core->GetTokenAsync(callback); }

std::unique_ptr<TokenCache> CreateTokenCache(const boost::shared_ptr<const SecurityTokenService>& service,
                                             const TokenSource& source, const TokenSpec& spec,
                                             const TokenCacheOptions& options) {
  return std::make_unique<TokenCacheImpl>(service, source, spec, options, CreateThreadTimer);
}

}  // namespace SsoClient
