#include "ssoClient/TokenCacheTimer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "tamber/system/DateTime.h"

namespace SsoClient {

namespace {

constexpr int64_t kDisarmed = INT64_MAX;
// The longest sleep between two readings of the clock, so that a clock set forward (or the test
// clock) is noticed without a new deadline.
constexpr int64_t kLongestSleepMicros = 1000000;

class ThreadTimer : public RefreshTimer {
 public:
  explicit ThreadTimer(const std::function<void()>& due)
      : _state(std::make_shared<State>()), _thread([state = _state, due] { Run(*state, due); }) {}

  ~ThreadTimer() override {
    {
      std::lock_guard<std::mutex> lock(_state->mutex);
      _state->stopping = true;
    }
    _state->wake.notify_all();
    // A cache destroyed by its own refresh (a password provider dropping it) cannot join the
    // thread it runs on; the thread then ends on its own, holding the state it shares.
    if (_thread.get_id() == std::this_thread::get_id()) {
      _thread.detach();
    } else {
      _thread.join();
    }
  }

  void Arm(int64_t utcMicros) override {
    {
      std::lock_guard<std::mutex> lock(_state->mutex);
      _state->deadline = utcMicros;
    }
    _state->wake.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    int64_t deadline = kDisarmed;
    bool stopping = false;
  };

  static void Run(State& state, const std::function<void()>& due) {
    std::unique_lock<std::mutex> lock(state.mutex);
    while (!state.stopping) {
      const int64_t now = Tamber::System::GetUtcDateTime().GetUtcTime();
      if (state.deadline <= now) {
        state.deadline = kDisarmed;
        lock.unlock();
        due();
        lock.lock();
        continue;
      }
      const int64_t sleep = std::min(state.deadline - now, kLongestSleepMicros);
      state.wake.wait_for(lock, std::chrono::microseconds(sleep));
    }
  }

  std::shared_ptr<State> _state;
  std::thread _thread;
};

}  // namespace

std::unique_ptr<RefreshTimer> CreateThreadTimer(const std::function<void()>& due) {
  return std::make_unique<ThreadTimer>(due);
}

}  // namespace SsoClient
