#include <gtest/gtest.h>

#include <boost/function.hpp>
#include <boost/make_shared.hpp>
#include <boost/none.hpp>
#include <boost/optional/optional_io.hpp>
#include <boost/weak_ptr.hpp>
#include <chrono>
#include <condition_variable>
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

using TestSupport::LogCapture;
using TestSupport::MakeLeg;
using TestSupport::ScriptedTransport;

constexpr std::chrono::seconds kPatience(60);

// What the callback of one asynchronous operation received. The callbacks hold it by a shared
// pointer, so that its use count tells when the work item (and its copy of the callback) is gone.
// Once AwaitFinished has returned true nothing writes it any more, so tests read it directly.
struct Delivery {
  void Record(const boost::shared_ptr<const SamlToken>& delivered, const boost::optional<bool>& verdict,
              const Tamber::Exception* failure) {
    std::lock_guard<std::mutex> lock(mutex);
    ++calls;
    thread = std::this_thread::get_id();
    token = delivered;
    valid = verdict;
    error.reset(failure ? failure->Clone() : nullptr);
    recorded.notify_all();
  }

  static TokenCallback TokenRecorder(const boost::shared_ptr<Delivery>& self) {
    return [self](const boost::shared_ptr<const SamlToken>& token, const Tamber::Exception* error) {
      self->Record(token, boost::none, error);
    };
  }

  static ValidateCallback ValidateRecorder(const boost::shared_ptr<Delivery>& self) {
    return [self](const boost::optional<bool>& valid, const Tamber::Exception* error) {
      self->Record(nullptr, valid, error);
    };
  }

  // Waits until the callback has run and the work item has released everything it held.
  static bool AwaitFinished(const boost::shared_ptr<Delivery>& delivery) {
    {
      std::unique_lock<std::mutex> lock(delivery->mutex);
      if (!delivery->recorded.wait_for(lock, kPatience, [&] { return delivery->calls > 0; })) return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (delivery.use_count() > 1) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  std::mutex mutex;
  std::condition_variable recorded;
  int calls = 0;
  std::thread::id thread;
  boost::shared_ptr<const SamlToken> token;
  boost::optional<bool> valid;
  boost::shared_ptr<Tamber::Exception> error;
};

using TestSupport::ClientKeyMaterial;

TokenSpec Spec() {
  TokenSpec spec;
  spec.tokenLifetimeSec = 600;
  return spec;
}

boost::shared_ptr<const SamlToken> HolderOfKeyToken() {
  return CreateSamlToken(TestSupport::IssueTestToken(TestSupport::HolderOfKeyRecord()),
                         TestSupport::TrustedCertificates());
}

// A GSS mechanism that needs one leg and remembers the thread it was called on.
class OneLegHandler : public NegotiationHandler {
 public:
  boost::shared_ptr<Leg> NegotiateLeg(const Leg&) override {
    thread = std::this_thread::get_id();
    return boost::make_shared<Leg>(MakeLeg("client-1"));
  }
  std::thread::id thread;
};

// Answers every request of every operation successfully. The final SPNEGO answer has the shape
// of an issue answer too, so it serves both.
void AnswerEverything(ScriptedTransport& transport) {
  const std::string issued = TestSupport::IssueTestToken(TestSupport::HolderOfKeyRecord());
  transport.AnswerAlways(Request::ISSUE, TestSupport::SPNegoFinalAnswer("ctx-1", Leg(), issued));
  transport.AnswerAlways(Request::RENEW, TestSupport::RenewAnswer(issued));
  transport.AnswerAlways(Request::VALIDATE, TestSupport::ValidateAnswer(true));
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

std::ostream& operator<<(std::ostream& out, const Twin& twin) { return out << twin.name; }

using Sts = const SecurityTokenService&;
using Out = const boost::shared_ptr<Delivery>&;

std::vector<Twin> Twins() {
  const auto tokens = &Delivery::TokenRecorder;
  return {
      {"AcquireTokenAsync", false,
       [=](Sts s, Out d) { s.AcquireTokenAsync("alice@example.com", "pw", Spec(), tokens(d)); }},
      {"AcquireTokenByGssAsync", false,
       [=](Sts s, Out d) { s.AcquireTokenByGssAsync(Spec(), boost::make_shared<OneLegHandler>(), tokens(d)); }},
      {"AcquireTokenByCertificateAsync", false,
       [=](Sts s, Out d) { s.AcquireTokenByCertificateAsync(Spec(), tokens(d)); }},
      {"AcquireTokenByTokenAsync", false,
       [=](Sts s, Out d) { s.AcquireTokenByTokenAsync(HolderOfKeyToken(), Spec(), tokens(d)); }},
      {"ValidateSubjectAsync", true,
       [](Sts s, Out d) { s.ValidateSubjectAsync(HolderOfKeyToken(), Delivery::ValidateRecorder(d)); }},
      {"RenewTokenAsync", false, [=](Sts s, Out d) { s.RenewTokenAsync(HolderOfKeyToken(), 1200, tokens(d)); }},
  };
}

class TwinTest : public AsyncOperationsTest, public ::testing::WithParamInterface<Twin> {};

TEST_P(TwinTest, DeliversTheFailureOnceKeepingItsClass) {
  _transport->Answer(TestSupport::FaultAnswer("wst:FailedAuthentication", "denied"));
  const auto delivery = boost::make_shared<Delivery>();
  GetParam().start(*Service(), delivery);
  ASSERT_TRUE(Delivery::AwaitFinished(delivery));

  EXPECT_EQ(1, delivery->calls);
  EXPECT_NE(std::this_thread::get_id(), delivery->thread);
  EXPECT_FALSE(delivery->token);
  EXPECT_FALSE(delivery->valid);
  ASSERT_TRUE(delivery->error);
  try {
    delivery->error->Throw();
  } catch (const InvalidCredentialsException& e) {
    EXPECT_STREQ("Authentication failed: denied", e.what());
  }
}

INSTANTIATE_TEST_SUITE_P(Twins, TwinTest, ::testing::ValuesIn(Twins()));

TEST_F(AsyncOperationsTest, TheGssHandlerRunsOnTheWorker) {
  AnswerEverything(*_transport);
  const auto handler = boost::make_shared<OneLegHandler>();
  const auto delivery = boost::make_shared<Delivery>();
  Service()->AcquireTokenByGssAsync(Spec(), handler, Delivery::TokenRecorder(delivery));
  ASSERT_TRUE(Delivery::AwaitFinished(delivery));
  EXPECT_EQ(delivery->thread, handler->thread);
  EXPECT_EQ(1, handler.use_count());
}

TEST_F(AsyncOperationsTest, KeepsServiceAndTokenUntilTheCallbackOnly) {
  AnswerEverything(*_transport);
  _transport->Hold();
  const auto builder = boost::make_shared<RequestBuilderImpl>(ClientKeyMaterial());
  boost::weak_ptr<const RequestBuilderImpl> builderWatch = builder;
  boost::shared_ptr<const SecurityTokenService> service = boost::make_shared<SecurityTokenServiceImpl>(
      builder, _transport, boost::make_shared<ResponseHandlerImpl>(), TestSupport::TrustedCertificates());
  boost::shared_ptr<const SamlToken> token = HolderOfKeyToken();
  boost::weak_ptr<const SamlToken> tokenWatch = token;
  const auto delivery = boost::make_shared<Delivery>();
  long builderUsesInCallback = 0;
  bool tokenGoneInCallback = false;

  service->RenewTokenAsync(
      token, 1200, [&, delivery](const boost::shared_ptr<const SamlToken>& renewed, const Tamber::Exception* error) {
        builderUsesInCallback = builderWatch.use_count();
        tokenGoneInCallback = tokenWatch.expired();
        delivery->Record(renewed, boost::none, error);
      });
  service.reset();
  token.reset();
  // Only the work item holds them now.
  EXPECT_FALSE(tokenWatch.expired());
  EXPECT_EQ(2, builderWatch.use_count());
  _transport->Release();

  ASSERT_TRUE(Delivery::AwaitFinished(delivery));
  EXPECT_TRUE(delivery->token);
  EXPECT_FALSE(delivery->error);
  // The work item let go of them before it called back.
  EXPECT_TRUE(tokenGoneInCallback);
  EXPECT_EQ(1, builderUsesInCallback);
}

class ThrowingCallbackTest : public AsyncOperationsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ThrowingCallbackTest, IsNotCalledAgain) {
  const bool succeeds = GetParam();
  if (succeeds) {
    AnswerEverything(*_transport);
  } else {
    _transport->Fail(CommunicationException("connection refused"));
  }
  LogCapture capture("Tamber");
  const auto delivery = boost::make_shared<Delivery>();
  Service()->AcquireTokenByCertificateAsync(
      Spec(), [delivery](const boost::shared_ptr<const SamlToken>& token, const Tamber::Exception* error) {
        delivery->Record(token, boost::none, error);
        throw SsoException("callback failed");
      });
  ASSERT_TRUE(Delivery::AwaitFinished(delivery));

  EXPECT_EQ(1, delivery->calls);
  EXPECT_EQ(!succeeds, static_cast<bool>(delivery->error));
  // The pool logged the escaped exception; waiting for it is needed, as it follows the callback.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!capture.Contains("callback failed") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(capture.Contains("Exception left a thread pool work item: callback failed"));
}

INSTANTIATE_TEST_SUITE_P(Paths, ThrowingCallbackTest, ::testing::Bool());

TEST(SyncCallToResultFuncTest, DeliversLibraryFailuresAndLetsEverythingElseLeave) {
  int callbacks = 0;
  boost::optional<bool> delivered = true;
  std::string message;
  const ValidateCallback callback = [&](const boost::optional<bool>& valid, const Tamber::Exception* error) {
    ++callbacks;
    delivered = valid;
    message = error->what();
  };
  boost::function<bool()> call = []() -> bool { throw Tamber::InvalidStateException("not now"); };
  SyncCallToResultFunc(call, callback, boost::none);
  EXPECT_EQ(boost::none, delivered);
  EXPECT_EQ("not now", message);

  call = []() -> bool { throw std::runtime_error("out of luck"); };
  EXPECT_THROW(SyncCallToResultFunc(call, callback, boost::none), std::runtime_error);
  EXPECT_EQ(1, callbacks);

  // An empty callback fails only after the call ran.
  int calls = 0;
  call = [&] { return ++calls > 0; };
  EXPECT_THROW(SyncCallToResultFunc(call, ValidateCallback(), boost::none), boost::bad_function_call);
  EXPECT_EQ(1, calls);
}

class NullArgumentTest : public AsyncOperationsTest {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(NullArgumentTest, ANullTokenOrHandlerEndsTheProcess) {
  const auto service = Service();
  const TokenCallback ignore = [](const boost::shared_ptr<const SamlToken>&, const Tamber::Exception*) {};
  const char* const verify = "Verify failed: _p at .*lib/ssoClient/SecurityTokenServiceImpl";
  EXPECT_DEATH(service->RenewTokenAsync(nullptr, 600, ignore), verify);
  EXPECT_DEATH(service->AcquireTokenByTokenAsync(nullptr, Spec(), ignore), verify);
  EXPECT_DEATH(service->ValidateSubjectAsync(nullptr, ValidateCallback()), verify);
  EXPECT_DEATH(service->AcquireTokenByGssAsync(Spec(), nullptr, ignore), verify);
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
    EXPECT_EQ(1, delivery.calls);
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
