/*
 * Implements the scripted transport. Every session holds the same shared Script, whose mutex
 * guards the answer queue, the standing answers, the hold flag, the recorded requests and the
 * session counter. A request is recorded, waits while the script is held, then takes the oldest
 * queued answer or failure, or else the standing answer for its SOAP action. Also checks the START
 * and END framing of one logged operation.
 */
#include "support/ScriptedSts.h"

#include <gtest/gtest.h>

#include <regex>

#include "ssoClient/Exceptions.h"
#include "tamber/Stream.h"

namespace TestSupport {

using SsoClient::Request;

// Shared through shared_ptr, so it lives as long as the transport or any session does.
struct ScriptedTransport::Script {
  std::mutex mutex;
  std::condition_variable released;
  bool held = false;
  // A queued answer: a body, or a failure to raise.
  struct Queued {
    std::string body;
    boost::shared_ptr<Tamber::Exception> failure;
  };
  std::deque<Queued> queue;
  std::map<std::string, std::string> standing;
  std::vector<RecordedRequest> requests;
  size_t sessions = 0;

  void Send(size_t session, const Request& request, Tamber::Ref<Tamber::Reader>& response) {
    std::unique_lock<std::mutex> lock(mutex);
    // Recorded before the hold wait, so a test can see that a request arrived while its answer is
    // still held back.
    requests.push_back({request, session});
    // The predicate absorbs spurious wakeups; the mutex is released while waiting, so Release can
    // take it.
    released.wait(lock, [this] { return !held; });
    std::string body;
    if (!queue.empty()) {
      // Copied out first, because pop_front destroys the element that front() refers to.
      const Queued next = queue.front();
      queue.pop_front();
      // A queued failure is used up like an answer; the unique_lock frees the mutex as the
      // exception unwinds.
      if (next.failure) next.failure->Throw();
      body = next.body;
    } else {
      const auto found = standing.find(request.soapAction);
      if (found == standing.end()) {
        throw SsoClient::CommunicationException("No scripted answer for " + request.soapAction);
      }
      body = found->second;
    }
    Tamber::CreateStringReader(body, response);
  }
};

namespace {

class ScriptedSession final : public SsoClient::TransportSession {
 public:
  ScriptedSession(const std::shared_ptr<ScriptedTransport::Script>& script, size_t index)
      : _script(script), _index(index) {}

  void SendRequest(const Request& request, Tamber::Ref<Tamber::Reader>& response) override {
    _script->Send(_index, request, response);
  }

  // Answers at once, on the calling thread.
  void SendRequestAsync(const Request& request, const SsoClient::ResponseCompletion& completion,
                        Tamber::Ref<Tamber::System::ScheduledItem>&) override {
    Tamber::Ref<Tamber::Reader> response;
    try {
      SendRequest(request, response);
    } catch (const Tamber::Exception& e) {
      completion(&e, nullptr);
      return;
    }
    completion(nullptr, response.get());
  }

 private:
  std::shared_ptr<ScriptedTransport::Script> _script;
  size_t _index;
};

}  // namespace

ScriptedTransport::ScriptedTransport() : _script(std::make_shared<Script>()) {}

void ScriptedTransport::Answer(const std::string& body) {
  std::lock_guard<std::mutex> lock(_script->mutex);
  _script->queue.push_back({body, nullptr});
}

void ScriptedTransport::Fail(const Tamber::Exception& failure) {
  std::lock_guard<std::mutex> lock(_script->mutex);
  // Cloned so the queued failure keeps its dynamic class and does not depend on the caller's
  // object living on.
  _script->queue.push_back({std::string(), boost::shared_ptr<Tamber::Exception>(failure.Clone())});
}

void ScriptedTransport::AnswerAlways(const std::string& soapAction, const std::string& body) {
  std::lock_guard<std::mutex> lock(_script->mutex);
  _script->standing[soapAction] = body;
}

void ScriptedTransport::Hold() {
  std::lock_guard<std::mutex> lock(_script->mutex);
  _script->held = true;
}

void ScriptedTransport::Release() {
  {
    std::lock_guard<std::mutex> lock(_script->mutex);
    _script->held = false;
  }
  _script->released.notify_all();
}

std::vector<RecordedRequest> ScriptedTransport::GetRequests() const {
  std::lock_guard<std::mutex> lock(_script->mutex);
  return _script->requests;
}

size_t ScriptedTransport::GetSessionCount() const {
  std::lock_guard<std::mutex> lock(_script->mutex);
  return _script->sessions;
}

boost::shared_ptr<SsoClient::TransportSession> ScriptedTransport::CreateSession() const {
  std::lock_guard<std::mutex> lock(_script->mutex);
  // Post-increment under the lock: the first session gets index 0, the next 1, and the counter
  // equals the number made.
  return boost::shared_ptr<SsoClient::TransportSession>(new ScriptedSession(_script, _script->sessions++));
}

std::vector<std::string> FramedMessages(const std::vector<std::string>& messages, const std::string& operation) {
  // The operation id must have the form of a lowercase version-4 UUID, and the END line must
  // repeat the same id.
  static const std::regex start(
      "opId=([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}) START "
      "operation SecurityTokenServiceImpl::(\\w+)");
  std::smatch match;
  // Two messages are the least that can hold both frame lines; on any mismatch the messages come
  // back unchanged after the failure is added.
  if (messages.size() < 2 || !std::regex_match(messages.front(), match, start) || match[2] != operation) {
    ADD_FAILURE() << "not framed as " << operation << ": " << ::testing::PrintToString(messages);
    return messages;
  }
  EXPECT_EQ(messages.back(), "opId=" + match[1].str() + " END operation SecurityTokenServiceImpl::" + operation);
  // For START, one message, END, the result is that single message.
  return std::vector<std::string>(messages.begin() + 1, messages.end() - 1);
}

SsoClient::Leg MakeLeg(const std::string& text) { return SsoClient::Leg(text.begin(), text.end()); }

}  // namespace TestSupport
