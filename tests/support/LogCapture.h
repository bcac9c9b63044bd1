/*
 * Lets a test read what was logged: the constructor swaps the log manager's sink for a lambda that
 * appends each message to a mutex-guarded list and raises one logger's level, and the destructor
 * puts both back. Readers copy the list under the lock and then search the copy, so a scan never
 * holds up the sink.
 */
#ifndef TESTS_SUPPORT_LOGCAPTURE_H
#define TESTS_SUPPORT_LOGCAPTURE_H

#include <mutex>
#include <string>
#include <vector>

#include "tamber/service/Logging.h"

namespace TestSupport {

// Records every message sent to GetApp()'s log manager while it lives, and raises the logger
// `loggerName` to `level` meanwhile. Destruction puts back the previous sink and level.
class LogCapture {
 public:
  struct Entry {
    std::string logger;
    int level;
    std::string message;
  };

  explicit LogCapture(const std::string& loggerName = "SsoClient", int level = Tamber::Service::LOG_TRACE) {
    Tamber::Service::LogManager* manager = Tamber::Service::GetApp()->GetLogManager();
    manager->GetLogger(loggerName, Tamber::Service::LOG_TRACE, _logger);
    _previousLevel = _logger->GetLevel();
    _previousSink = manager->GetSink();
    // The lambda captures this, so the old sink has to be back in place before the object goes
    // away, which the destructor does; the lock lets messages arrive from several threads at once.
    manager->SetSink([this](const std::string& logger, int messageLevel, const std::string& message) {
      std::lock_guard<std::mutex> lock(_mutex);
      _entries.push_back({logger, messageLevel, message});
    });
    _logger->SetLevel(level);
  }
  ~LogCapture() {
    _logger->SetLevel(_previousLevel);
    Tamber::Service::GetApp()->GetLogManager()->SetSink(_previousSink);
  }
  // Copying is refused because the installed sink points at this one instance.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Entry> GetEntries() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _entries;
  }
  std::vector<std::string> GetMessages() const {
    std::vector<std::string> messages;
    for (const Entry& entry : GetEntries()) messages.push_back(entry.message);
    return messages;
  }
  // Whether some recorded message contains `fragment`.
  bool Contains(const std::string& fragment) const {
    for (const Entry& entry : GetEntries()) {
      if (entry.message.find(fragment) != std::string::npos) return true;
    }
    return false;
  }

 private:
  // Mutable so that the const readers can lock it.
  mutable std::mutex _mutex;
  std::vector<Entry> _entries;
  Tamber::Ref<Tamber::Service::Logger> _logger;
  int _previousLevel;
  Tamber::Service::LogSink _previousSink;
};

}  // namespace TestSupport

#endif
