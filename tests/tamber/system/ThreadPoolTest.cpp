#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "tamber/Exception.h"
#include "tamber/TableSupport.h"
#include "tamber/system/ThreadPool.h"

namespace {

using Tamber::System::GetThreadPool;
using Tamber::System::ThreadPool;
using TamberTest::MessageOf;
using TestSupport::LogCapture;
using TestSupport::ProcessResult;
using TestSupport::RunProgram;

constexpr std::chrono::seconds kPatience(20);

// A one-shot signal between threads.
class Signal {
 public:
  void Raise() { _promise.set_value(); }
  bool Await() { return _future.wait_for(kPatience) == std::future_status::ready; }

 private:
  std::promise<void> _promise;
  std::shared_future<void> _future{_promise.get_future().share()};
};

TEST(ThreadPoolTest, ProcessPoolHasOneWorkerPerCoreAndAtLeastTwo) {
  EXPECT_EQ(std::max<size_t>(2, std::thread::hardware_concurrency()), GetThreadPool().GetThreadCount());
}

TEST(ThreadPoolTest, ScheduleReturnsBeforeTheWorkRunsOnAWorkerThreadAndWorkMayScheduleWork) {
  Signal scheduled, done;
  std::thread::id worker;
  GetThreadPool().Schedule([&] {
    // Waits for the caller: Schedule must have returned without waiting for this item.
    if (!scheduled.Await()) return;
    worker = std::this_thread::get_id();
    GetThreadPool().Schedule([&] { done.Raise(); });
  });
  scheduled.Raise();
  ASSERT_TRUE(done.Await());
  EXPECT_NE(std::this_thread::get_id(), worker);
}

TEST(ThreadPoolTest, EveryItemRunsExactlyOnce) {
  ThreadPool pool(3);
  constexpr int kItems = 1000;
  std::atomic<int> runs[kItems] = {};
  std::atomic<int> remaining(kItems);
  Signal done;
  for (int i = 0; i < kItems; ++i) {
    pool.Schedule([&, i] {
      ++runs[i];
      if (--remaining == 0) done.Raise();
    });
  }
  ASSERT_TRUE(done.Await());
  pool.Stop();
  for (int i = 0; i < kItems; ++i) EXPECT_EQ(1, runs[i].load()) << "item " << i;
}

TEST(ThreadPoolTest, AWorkItemIsDestroyedOnTheWorkerAfterItRan) {
  ThreadPool pool(1);
  auto owned = std::make_shared<int>(0);
  std::weak_ptr<int> watch = owned;
  Signal destroyedBeforeNext;
  pool.Schedule([owned] {});
  owned.reset();
  // One worker: the next item runs after the first item's copy is gone.
  pool.Schedule([&] {
    if (watch.expired()) destroyedBeforeNext.Raise();
  });
  EXPECT_TRUE(destroyedBeforeNext.Await());
}

// The logger's name and level show in ThreadPoolExitTest below.
TEST(ThreadPoolTest, AnExceptionLeavingAWorkItemIsLoggedAndTheWorkerGoesOn) {
  LogCapture capture("Tamber");
  ThreadPool pool(1);
  Signal next;
  pool.Schedule([] { throw Tamber::InvalidArgumentException("bad input"); });
  pool.Schedule([] { throw 42; });
  pool.Schedule([&] { next.Raise(); });
  ASSERT_TRUE(next.Await());
  EXPECT_EQ((std::vector<std::string>{"Exception left a thread pool work item: Invalid argument : bad input",
                                      "Exception of an unknown type left a thread pool work item"}),
            capture.GetMessages());
}

TEST(ThreadPoolTest, RefusesEmptyWorkZeroThreadsAndWorkAfterStop) {
  EXPECT_EQ("Invalid argument : The work item scheduled on the thread pool is empty",
            MessageOf<Tamber::InvalidArgumentException>([] { GetThreadPool().Schedule(Tamber::Functor<void>()); }));
  EXPECT_EQ("Invalid argument : A thread pool needs at least one thread",
            MessageOf<Tamber::InvalidArgumentException>([] { ThreadPool pool(0); }));
  ThreadPool pool(2);
  pool.Stop();
  pool.Stop();
  EXPECT_EQ("The thread pool is stopped: no work can be scheduled any more",
            MessageOf<Tamber::InvalidStateException>([&] { pool.Schedule([] {}); }));
}

TEST(ThreadPoolTest, StopWaitsForRunningWorkAndDiscardsQueuedWork) {
  ThreadPool pool(1);
  Signal started, release;
  std::atomic<bool> firstFinished(false), queuedRan(false);
  pool.Schedule([&] {
    started.Raise();
    release.Await();
    firstFinished = true;
  });
  auto owned = std::make_shared<int>(0);
  std::weak_ptr<int> watch = owned;
  pool.Schedule([owned, &queuedRan] { queuedRan = true; });
  owned.reset();
  ASSERT_TRUE(started.Await());
  bool finishedWhenStopReturned = false;
  std::thread stopper([&] {
    pool.Stop();
    finishedWhenStopReturned = firstFinished;
  });
  // Once Schedule refuses, Stop has taken the queue; only then may the running item end.
  for (;;) {
    try {
      pool.Schedule([&queuedRan] { queuedRan = true; });
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } catch (const Tamber::InvalidStateException&) {
      break;
    }
  }
  release.Raise();
  stopper.join();
  EXPECT_TRUE(finishedWhenStopReturned);
  EXPECT_FALSE(queuedRan);
  EXPECT_TRUE(watch.expired());
}

TEST(ThreadPoolTest, AWorkItemMayStopOrDestroyItsOwnPool) {
  {
    ThreadPool pool(2);
    Signal stopped;
    pool.Schedule([&] {
      pool.Stop();
      stopped.Raise();
    });
    EXPECT_TRUE(stopped.Await());
  }
  auto* pool = new ThreadPool(2);
  Signal destroyed;
  pool->Schedule([&] {
    delete pool;
    destroyed.Raise();
  });
  EXPECT_TRUE(destroyed.Await());
}

// Raised by an exit handler registered after the pool started, so before the pool stops at exit.
Signal& ExitBegun() {
  static Signal exitBegun;
  GetThreadPool();
  static const int registered = std::atexit([] { ExitBegun().Raise(); });
  static_cast<void>(registered);
  return exitBegun;
}

// Says on stderr when it is destroyed, so that the order of the exit steps shows.
struct Witness {
  ~Witness() { std::fputs("witness destroyed\n", stderr); }
};

// exit() from a work item while another item runs: no self-join, and the other item finishes
// before the objects that existed when the pool started are destroyed.
void ExitFromAWorker() {
  static Witness witness;
  Signal otherStarted;
  ExitBegun();
  GetThreadPool().Schedule([&otherStarted] {
    otherStarted.Raise();
    ExitBegun().Await();
    std::fputs("other item finished\n", stderr);
  });
  GetThreadPool().Schedule([&otherStarted] {
    otherStarted.Await();
    std::exit(5);
  });
  std::promise<void> never;
  never.get_future().wait();  // until the worker's exit ends the process
}

// A work item that schedules more work while the process exits is told so through the log.
void ScheduleDuringExit() {
  Signal started;
  GetThreadPool().Schedule([&started] {
    started.Raise();
    // Until exit has stopped the pool, whenever that is; the refusal then leaves the item.
    for (;;) {
      GetThreadPool().Schedule([] {});
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  started.Await();
  std::exit(0);
}

// A worker's OpenSSL state is freed when the process ends, even where the pool started before
// OpenSSL was first used; else the sanitized build's leak checker reports it.
TEST(ThreadPoolExitTest, AWorkersOpenSslStateIsFreedAtExit) {
  const ProcessResult run = RunProgram(std::string(SSOCLIENT_BINARY_DIR) + "/tests/thread_pool_exit_probe", {});
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ("", run.err);
}

// Each case runs in a child process of its own, so that it starts with a fresh pool.
TEST(ThreadPoolExitTest, ExitFromAWorkItemAwaitsTheOtherWorkAndRefusesLaterWork) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitFromAWorker(), ::testing::ExitedWithCode(5), "other item finished\nwitness destroyed\n");
  EXPECT_EXIT(ScheduleDuringExit(), ::testing::ExitedWithCode(0),
              "^Tamber \\[8\\] Exception left a thread pool work item: The thread pool is stopped: no work can be "
              "scheduled any more\n$");
}

}  // namespace
