#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ssoClient/OperationFrame.h"
#include "support/LogCapture.h"
#include "support/ScriptedSts.h"

namespace SsoClient {
namespace {

using TestSupport::LogCapture;

TEST(OperationFrameTest, StartAndEndShareAFreshOperationId) {
  LogCapture capture;
  std::string firstId, secondId;
  {
    OperationFrame first("AcquireToken");
    firstId = first.opId;
  }
  {
    OperationFrame second("AcquireToken");
    secondId = second.opId;
  }
  EXPECT_NE(firstId, secondId);
  const std::vector<std::string> messages = capture.GetMessages();
  ASSERT_EQ(4u, messages.size());
  EXPECT_TRUE(TestSupport::FramedMessages({messages[0], messages[1]}, "AcquireToken").empty());
  EXPECT_EQ("opId=" + firstId + " START operation SecurityTokenServiceImpl::AcquireToken", messages[0]);
  EXPECT_EQ("opId=" + secondId + " END operation SecurityTokenServiceImpl::AcquireToken", messages[3]);
}

// The end logged while an exception passes, and the silence below trace level, are shown for every
// operation by SecurityTokenServiceImplTest.
TEST(OperationFrameTest, AThrowingLogSinkDoesNotEndTheProcessAtTheEnd) {
  LogCapture capture;
  Tamber::Service::LogManager* manager = Tamber::Service::GetApp()->GetLogManager();
  const Tamber::Service::LogSink capturing = manager->GetSink();
  {
    OperationFrame frame("AcquireToken");
    manager->SetSink([](const std::string&, int, const std::string&) { throw std::runtime_error("sink broken"); });
  }
  manager->SetSink(capturing);
  EXPECT_EQ(1u, capture.GetMessages().size());
}

}  // namespace
}  // namespace SsoClient
