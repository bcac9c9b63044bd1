#ifndef SSOCLIENT_TOKENCACHETIMER_H
#define SSOCLIENT_TOKENCACHETIMER_H

// The alarm of a token cache's background refresh. An internal seam: tests hand the cache a timer
// they fire themselves after moving the test clock, so that no test waits for a token's lifetime.

#include <cstdint>
#include <functional>
#include <memory>

namespace SsoClient {

class RefreshTimer {
 public:
  virtual ~RefreshTimer() = default;
  // Calls the timer's function once the UTC clock reaches `utcMicros` (at once when it already
  // has), in place of any earlier deadline. Callable from the timer's function itself.
  virtual void Arm(int64_t utcMicros) = 0;
};

// Makes the timer of one cache; `due` is the function the timer calls.
using RefreshTimerFactory = std::function<std::unique_ptr<RefreshTimer>(const std::function<void()>& due)>;

// A timer with a thread of its own, which reads the clock of Tamber::System::GetUtcDateTime and is
// joined on destruction; `due` runs on that thread.
std::unique_ptr<RefreshTimer> CreateThreadTimer(const std::function<void()>& due);

}  // namespace SsoClient

#endif
