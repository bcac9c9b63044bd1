#ifndef SSOCLIENT_ASYNCOPERATIONS_H
#define SSOCLIENT_ASYNCOPERATIONS_H

// Runs a bound synchronous operation of the token service on the core layer's thread pool and
// reports its outcome to a completion callback.

#include <boost/shared_ptr.hpp>
#include <memory>
#include <utility>

#include "ssoClient/SamlToken.h"
#include "tamber/Exception.h"
#include "tamber/system/ThreadPool.h"

namespace SsoClient {

// The body of a work item: runs `call` and hands its result to `callback` with a null exception,
// or `failureValue` and the Tamber::Exception that `call` raised. `call` is emptied as it runs and
// what it bound (the service copy, the arguments) is destroyed as soon as it ends, before the
// callback: a callback that drops the caller's last references to them frees them. Exceptions of
// other types (from `call`, or from `callback`) are not caught and leave the work item, to the
// pool, without the callback being called (again): the callback runs exactly once when `call`
// ends normally or with a Tamber::Exception, and never otherwise.
template <class SyncFunc, class ResultFunc, class FailureValue>
void SyncCallToResultFunc(SyncFunc& call, const ResultFunc& callback, const FailureValue& failureValue) {
  typename SyncFunc::result_type result{};
  try {
    result = [&call] {
      SyncFunc taken;
      taken.swap(call);
      return taken();
    }();
  } catch (const Tamber::Exception& e) {
    callback(failureValue, &e);
    return;
  }
  // Outside the try block: a callback that throws is not called a second time with its own error.
  callback(result, static_cast<const Tamber::Exception*>(nullptr));
}

// Schedules SyncCallToResultFunc on the pool and returns at once. The work item takes `call` over
// (pass it moved); the copies of the item that the pool makes share it, so that the worker, by
// emptying it, ends the last reference to what it binds.
template <class SyncFunc, class ResultFunc, class FailureValue>
void SyncToAsyncCall(SyncFunc call, const ResultFunc& callback, const FailureValue& failureValue) {
  const auto pending = std::make_shared<SyncFunc>();
  pending->swap(call);
  Tamber::System::GetThreadPool().Schedule(
      [pending, callback, failureValue] { SyncCallToResultFunc(*pending, callback, failureValue); });
}

// The same for a token-returning call, whose failure value is a null token.
template <class SyncFunc, class ResultFunc>
void SyncToAsyncCall(SyncFunc call, const ResultFunc& callback) {
  SyncToAsyncCall(std::move(call), callback, boost::shared_ptr<const SamlToken>());
}

}  // namespace SsoClient

#endif
