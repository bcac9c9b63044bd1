#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "support/LogCapture.h"
#include "tamber/service/Logging.h"

namespace {

using Tamber::Ref;
using namespace Tamber::Service;
using TestSupport::LogCapture;

Ref<Logger> FetchLogger(const std::string& name, int traceLevel = LOG_TRACE) {
  Ref<Logger> logger;
  GetApp()->GetLogManager()->GetLogger(name, traceLevel, logger);
  return logger;
}

// An argument that counts how often it is turned into text.
struct CountingArgument {
  int& conversions;
  operator std::string() const {
    ++conversions;
    return "counted";
  }
};

// The logger's name and level reach the sink as LogMacroTest.AtTraceLevelFormatsOnceAndEmits shows.
TEST(LoggingTest, HiddenLevelsAreNotFormattedAndShownOnesAreFormattedOnce) {
  Ref<Logger> logger = FetchLogger("LoggingTest.Default");
  LogCapture capture("LoggingTest.Other");
  int conversions = 0;
  LogInternal(logger.get(), LOG_TRACE, "traced %1", CountingArgument{conversions});
  EXPECT_EQ(0, conversions);
  LogInternal(logger.get(), LOG_WARNING, "%1 of %2", CountingArgument{conversions}, 4);
  EXPECT_EQ(1, conversions);
  EXPECT_EQ(std::vector<std::string>{"counted of 4"}, capture.GetMessages());
}

TEST(LoggingTest, LevelChangesTakeEffectAtOnceAndTheDefaultOnlyForLaterLoggers) {
  Ref<Logger> logger = FetchLogger("LoggingTest.Level", 48);
  LogCapture capture("LoggingTest.Other");
  logger->SetLevel(LOG_ERROR);
  logger->Emit(LOG_WARNING, "hidden");
  logger->EnableTracing();
  EXPECT_EQ(48, logger->GetLevel());
  logger->Emit(LOG_VERBOSE, "verbose");
  logger->Emit(LOG_TRACE, "still hidden");
  logger->SetLevel(LOG_TRACE);
  logger->Emit(LOG_TRACE, "traced");
  EXPECT_EQ((std::vector<std::string>{"verbose", "traced"}), capture.GetMessages());

  Ref<Logger> before = FetchLogger("LoggingTest.BeforeDefault");
  GetApp()->GetLogManager()->SetDefaultLevel(LOG_ERROR);
  Ref<Logger> after = FetchLogger("LoggingTest.AfterDefault");
  GetApp()->GetLogManager()->SetDefaultLevel(LOG_INFO);
  EXPECT_EQ(LOG_INFO, before->GetLevel());
  EXPECT_EQ(LOG_ERROR, after->GetLevel());
}

TEST(LoggingTest, OneLoggerPerNameAcrossThreads) {
  std::vector<Ref<Logger>> loggers(8);
  std::vector<std::thread> threads;
  for (Ref<Logger>& logger : loggers)
    threads.emplace_back([&logger] { logger = FetchLogger("LoggingTest.Concurrent"); });
  for (auto& thread : threads) thread.join();
  std::set<Logger*> distinct;
  for (const auto& logger : loggers) distinct.insert(logger.get());
  EXPECT_EQ(1u, distinct.size());
  EXPECT_EQ(*distinct.begin(), FetchLogger("LoggingTest.Concurrent").get());
  EXPECT_NE(*distinct.begin(), FetchLogger("LoggingTest.Concurrent2").get());
}

TEST(LoggingTest, ConcurrentEmittersReachTheSinkIntact) {
  Ref<Logger> logger = FetchLogger("LoggingTest.Emitters");
  LogCapture capture("LoggingTest.Emitters", LOG_INFO);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&logger] {
      for (int i = 0; i < 500; ++i) LogInternal(logger.get(), LOG_INFO, "message %1", i);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(2000u, capture.GetEntries().size());
}

TEST(LoggingTest, DefaultSinkWritesOneLineToStderr) {
  Ref<Logger> logger = FetchLogger("LoggingTest.Stderr");
  GetApp()->GetLogManager()->SetSink(LogSink());
  testing::internal::CaptureStderr();
  logger->Emit(LOG_WARNING, "disk full");
  EXPECT_EQ("LoggingTest.Stderr [8] disk full\n", testing::internal::GetCapturedStderr());
}

}  // namespace
