#include <gtest/gtest.h>

#include <atomic>
#include <boost/function.hpp>
#include <boost/make_shared.hpp>
#include <boost/none.hpp>
#include <boost/optional/optional_io.hpp>
#include <boost/weak_ptr.hpp>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ssoClient/AsyncOperations.h"
#include "ssoClient/Exceptions.h"
#include "ssoClient/RequestBuilderImpl.h"
#include "ssoClient/ResponseHandlerImpl.h"
#include "ssoClient/SecurityTokenServiceImpl.h"
#include "support/LogCapture.h"
#include "support/ScriptedSts.h"
#include "support/TestTokens.h"
#include "tamber/Exception.h"

namespace SsoClient {
namespace {

using TestSupport::ClientKeyMaterial;
using TestSupport::LogCapture;
using TestSupport::MakeLeg;
using TestSupport::ScriptedTransport;

constexpr std::chrono::seconds kPatience(60);

// Polls `condition` until it holds or kPatience has passed; whether it came to hold.
template <class Condition>
bool Eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// What the callback of one asynchronous operation received. The callbacks hold it by a shared
// pointer, so that its use count tells when the work item's copy of the callback is gone.
// Once AwaitFinished has returned true nothing writes it any more, so tests read it directly.
struct Delivery {
  void Record(const boost::shared_ptr<const SamlToken>& delivered, const boost::optional<bool>& verdict,
              const Tamber::Exception* failure) {
    std::lock_guard<std::mutex> lock(mutex);
    thread = std::this_thread::get_id();
    token = delivered;
    valid = verdict;
    error.reset(failure ? failure->Clone() : nullptr);
    ++calls;
  }

  static TokenCallback TokenRecorder(const boost::shared_ptr<Delivery>& self) {
    return [self](const boost::shared_ptr<const SamlToken>& token, const Tamber::Exception* error) {
      self->Record(token, boost::none, error);
    };
  }

  // Waits until the callback has run and the work item has released its copy of it.
  static bool AwaitFinished(const boost::shared_ptr<Delivery>& delivery) {
    return Eventually([&delivery] { return delivery.use_count() == 1 && delivery->calls != 0; });
  }

  std::mutex mutex;
  std::atomic<int> calls{0};
  std::thread::id thread;
  boost::shared_ptr<const SamlToken> token;
  boost::optional<bool> valid;
  boost::shared_ptr<Tamber::Exception> error;
};

boost::shared_ptr<const SamlToken> HolderOfKeyToken() {
  return TestSupport::TrustedToken(TestSupport::HolderOfKeyRecord());
}

const std::thread::id kTestThread = std::this_thread::get_id();

// A GSS mechanism that needs one leg and must run on a worker. It holds the delivery, so that
// AwaitFinished also waits for the work item to let go of it.
class OneLegHandler : public NegotiationHandler {
 public:
  explicit OneLegHandler(const boost::shared_ptr<Delivery>& delivery) : _delivery(delivery) {}
  boost::shared_ptr<Leg> NegotiateLeg(const Leg&) override {
    EXPECT_NE(kTestThread, std::this_thread::get_id());
    return boost::make_shared<Leg>(MakeLeg("client-1"));
  }

 private:
  boost::shared_ptr<Delivery> _delivery;
};

// Answers every request of every operation successfully. The final SPNEGO answer has the shape
// of an issue answer too, so it serves both.
void AnswerEverything(ScriptedTransport& transport) {
  const std::string issued = TestSupport::IssueTestToken(TestSupport::HolderOfKeyRecord());
  transport.AnswerAlways(Request::ISSUE, DevSts::SPNegoFinalAnswer("ctx-1", Leg(), issued));
  transport.AnswerAlways(Request::RENEW, DevSts::RenewAnswer(issued));
  transport.AnswerAlways(Request::VALIDATE, DevSts::ValidateAnswer(true));
}

class AsyncOperationsTest : public ::testing::Test {
 protected:
  boost::shared_ptr<const SecurityTokenService> Service() const {
    return boost::make_shared<SecurityTokenServiceImpl>(boost::make_shared<RequestBuilderImpl>(ClientKeyMaterial()),
                                                        _transport, boost::make_shared<ResponseHandlerImpl>(),
                                                        TestSupport::TrustedCertificates());
  }

  const boost::shared_ptr<ScriptedTransport> _transport = boost::make_shared<ScriptedTransport>();
};

// One asynchronous twin, started with a recording callback.
struct Twin {
  const char* name;
  bool validates;
  std::function<void(const SecurityTokenService&, const boost::shared_ptr<Delivery>&)> start;
};

using Sts = const SecurityTokenService&;
using Out = const boost::shared_ptr<Delivery>&;

std::vector<Twin> Twins() {
  const auto tokens = &Delivery::TokenRecorder;
  return {
      {"AcquireTokenAsync", false,
       [=](Sts s, Out d) { s.AcquireTokenAsync("alice@example.com", "pw", TokenSpec(), tokens(d)); }},
      {"AcquireTokenByGssAsync", false,
       [=](Sts s, Out d) { s.AcquireTokenByGssAsync(TokenSpec(), boost::make_shared<OneLegHandler>(d), tokens(d)); }},
      {"AcquireTokenByCertificateAsync", false,
       [=](Sts s, Out d) { s.AcquireTokenByCertificateAsync(TokenSpec(), tokens(d)); }},
      {"AcquireTokenByTokenAsync", false,
       [=](Sts s, Out d) { s.AcquireTokenByTokenAsync(HolderOfKeyToken(), TokenSpec(), tokens(d)); }},
      {"ValidateSubjectAsync", true,
       [](Sts s, Out d) {
         s.ValidateSubjectAsync(HolderOfKeyToken(), [d](const boost::optional<bool>& valid,
                                                        const Tamber::Exception* e) { d->Record(nullptr, valid, e); });
       }},
      {"RenewTokenAsync", false, [=](Sts s, Out d) { s.RenewTokenAsync(HolderOfKeyToken(), 1200, tokens(d)); }},
  };
}

TEST_F(AsyncOperationsTest, EachTwinDeliversAFailureOnceKeepingItsClass) {
  for (const Twin& twin : Twins()) {
    SCOPED_TRACE(twin.name);
    _transport->Answer(DevSts::FaultAnswer("wst:FailedAuthentication", "denied"));
    const auto delivery = boost::make_shared<Delivery>();
    twin.start(*Service(), delivery);
    ASSERT_TRUE(Delivery::AwaitFinished(delivery));
    EXPECT_EQ(1, delivery->calls.load());
    EXPECT_NE(std::this_thread::get_id(), delivery->thread);
    EXPECT_FALSE(delivery->token);
    EXPECT_FALSE(delivery->valid);
    ASSERT_NE(nullptr, dynamic_cast<const InvalidCredentialsException*>(delivery->error.get()));
    EXPECT_STREQ("Authentication failed: denied", delivery->error->what());
  }
}

// Only the work item holds the service (seen through its builder) and the token, through the
// callback, until the pool destroys it.
TEST_F(AsyncOperationsTest, KeepsServiceAndTokenUntilTheWorkItemIsDestroyed) {
  AnswerEverything(*_transport);
  _transport->Hold();
  const auto builder = boost::make_shared<RequestBuilderImpl>(ClientKeyMaterial());
  const boost::weak_ptr<const RequestBuilderImpl> builderWatch = builder;
  boost::shared_ptr<const SamlToken> token = HolderOfKeyToken();
  const boost::weak_ptr<const SamlToken> tokenWatch = token;
  const auto delivery = boost::make_shared<Delivery>();
  long builderUsesInCallback = 0;
  bool tokenAliveInCallback = false;
  boost::make_shared<SecurityTokenServiceImpl>(builder, _transport, boost::make_shared<ResponseHandlerImpl>(),
                                               TestSupport::TrustedCertificates())
      ->RenewTokenAsync(
          token, 1200,
          [&, delivery](const boost::shared_ptr<const SamlToken>& renewed, const Tamber::Exception* error) {
            builderUsesInCallback = builderWatch.use_count();
            tokenAliveInCallback = !tokenWatch.expired();
            delivery->Record(renewed, boost::none, error);
          });
  token.reset();
  EXPECT_FALSE(tokenWatch.expired());
  EXPECT_EQ(2, builderWatch.use_count());  // this test's and the work item's
  _transport->Release();
  ASSERT_TRUE(Delivery::AwaitFinished(delivery));
  EXPECT_TRUE(delivery->token);
  EXPECT_TRUE(tokenAliveInCallback);
  EXPECT_EQ(2, builderUsesInCallback);
  // The pool destroys the work item, in no particular order of what it holds, once the callback
  // has returned.
  Eventually([&] { return tokenWatch.expired() && builderWatch.use_count() == 1; });
  EXPECT_TRUE(tokenWatch.expired());
  EXPECT_EQ(1, builderWatch.use_count());
}

// A callback that throws, on success or on failure, is not called again with its own error.
TEST_F(AsyncOperationsTest, AThrowingCallbackIsNotCalledAgain) {
  for (const bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds ? "token" : "failure");
    if (succeeds) {
      AnswerEverything(*_transport);
    } else {
      _transport->Fail(CommunicationException("connection refused"));
    }
    LogCapture capture("Tamber");
    const auto delivery = boost::make_shared<Delivery>();
    Service()->AcquireTokenByCertificateAsync(
        TokenSpec(), [delivery](const boost::shared_ptr<const SamlToken>& token, const Tamber::Exception* error) {
          delivery->Record(token, boost::none, error);
          throw SsoException("callback failed");
        });
    ASSERT_TRUE(Delivery::AwaitFinished(delivery));
    EXPECT_EQ(1, delivery->calls.load());
    EXPECT_EQ(!succeeds, static_cast<bool>(delivery->error));
    // The pool logs the escaped exception after the callback: wait for it.
    Eventually([&capture] { return capture.Contains("callback failed"); });
    EXPECT_TRUE(capture.Contains("Exception left a thread pool work item: callback failed"));
  }
}

// Failures of the library's own type reach the callback (EachTwinDeliversAFailureOnceKeepingItsClass).
TEST(SyncCallToResultFuncTest, LetsOtherExceptionsLeaveWithoutCallingBack) {
  bool called = false;
  const ValidateCallback callback = [&](const boost::optional<bool>&, const Tamber::Exception*) { called = true; };
  const boost::function<bool()> call = []() -> bool { throw std::runtime_error("out of luck"); };
  EXPECT_THROW(SyncCallToResultFunc(call, callback, boost::none), std::runtime_error);
  EXPECT_FALSE(called);
}

TEST_F(AsyncOperationsTest, ANullTokenOrHandlerEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto service = Service();
  const TokenCallback ignore = [](const boost::shared_ptr<const SamlToken>&, const Tamber::Exception*) {};
  const char* const verify = "Verify failed: _p at .*lib/ssoClient/SecurityTokenServiceImpl";
  EXPECT_DEATH(service->RenewTokenAsync(nullptr, 600, ignore), verify);
  EXPECT_DEATH(service->AcquireTokenByTokenAsync(nullptr, TokenSpec(), ignore), verify);
  EXPECT_DEATH(service->ValidateSubjectAsync(nullptr, ValidateCallback()), verify);
  EXPECT_DEATH(service->AcquireTokenByGssAsync(TokenSpec(), nullptr, ignore), verify);
}

// Each operation in turn: each delivers its own result once, on a worker thread.
TEST_F(AsyncOperationsTest, TwoHundredConcurrentOperationsAllComplete) {
  AnswerEverything(*_transport);
  const auto service = Service();
  const std::vector<Twin> twins = Twins();
  std::vector<boost::shared_ptr<Delivery>> deliveries;
  for (int i = 0; i < 200; ++i) {
    deliveries.push_back(boost::make_shared<Delivery>());
    twins[i % twins.size()].start(*service, deliveries.back());
  }
  for (size_t i = 0; i < deliveries.size(); ++i) {
    SCOPED_TRACE(twins[i % twins.size()].name);
    ASSERT_TRUE(Delivery::AwaitFinished(deliveries[i])) << "operation " << i;
    const Delivery& delivery = *deliveries[i];
    EXPECT_EQ(1, delivery.calls.load());
    EXPECT_NE(std::this_thread::get_id(), delivery.thread);
    EXPECT_FALSE(delivery.error);
    if (twins[i % twins.size()].validates) {
      EXPECT_EQ(boost::optional<bool>(true), delivery.valid);
    } else {
      EXPECT_EQ("alice", delivery.token ? delivery.token->GetSubject().name : "(no token)");
    }
  }
  EXPECT_EQ(200u, _transport->GetRequests().size());
  EXPECT_EQ(200u, _transport->GetSessionCount());
}

}  // namespace
}  // namespace SsoClient
