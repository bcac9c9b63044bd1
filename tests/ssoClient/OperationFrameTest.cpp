#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "ssoClient/OperationFrame.h"
#include "support/LogCapture.h"

// The START and END texts under one id, and the END logged while an exception passes, are pinned
// for every operation by the service's suites (FramedMessages); the silence below trace level by
// LogMacroTest.BelowTraceLevelNothingIsFormatted, as both are logged at trace level.
namespace SsoClient {
namespace {

TEST(OperationFrameTest, EachFrameHasAFreshOperationId) {
  EXPECT_NE(OperationFrame("AcquireToken").opId, OperationFrame("AcquireToken").opId);
}

TEST(OperationFrameTest, AThrowingLogSinkDoesNotEndTheProcessAtTheEnd) {
  const TestSupport::LogCapture capture;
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
