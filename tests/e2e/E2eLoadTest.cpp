// Many threads of mixed operations on one service against one development STS.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "DevStsEnvironment.h"
#include "TestMechanism.h"

namespace E2e {
namespace {

using SsoClient::TokenSpec;

const int kThreads = 8;
const int kOperationsPerThread = 100;

class LoadTest : public DevStsTest {};

TEST_F(LoadTest, MixedOperationsFromEightThreadsAllSucceed) {
  const auto service = Service();
  TokenSpec renewable;
  renewable.renewable = true;
  // The token is renewable because one operation renews it, and all threads share it read-only.
  const auto seed = service->AcquireToken("alice@example.com", "alice-password", renewable);
  // Each returns whether its result is right.
  const std::function<bool()> operations[] = {
      [&] { return service->AcquireToken("bob@example.com", "bob-password", TokenSpec()) != nullptr; },
      [&] { return service->AcquireTokenByCertificate(TokenSpec())->IsSolution(); },
      [&] { return service->AcquireTokenByToken(*seed, TokenSpec()) != nullptr; },
      [&] { return service->ValidateSubject(*seed); },
      [&] { return service->RenewToken(*seed, 600) != nullptr; },
      [&] {
        const auto handler = DevSts::CreateTestMechanismHandler("alice@example.com", "alice-password");
        return service->AcquireTokenByGSS(TokenSpec(), *handler) != nullptr;
      }};
  // Six kinds.
  const int kinds = sizeof operations / sizeof operations[0];

  std::atomic<int> succeeded(0);
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kOperationsPerThread; ++i) {
        try {
          // Thread t starts at kind t and cycles. Since 100 = 16 × 6 + 4, thread 0 runs kinds 0 to
          // 3 seventeen times and kinds 4 and 5 sixteen times.
          if (operations[(t + i) % kinds]()) {
            ++succeeded;
          } else {
            // Each thread writes only its own slot, so no lock is needed, and only its last
            // failure is kept.
            failures[t] = "operation " + std::to_string((t + i) % kinds) + " gave a wrong result";
          }
        } catch (const std::exception& e) {
          failures[t] = e.what();
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ("", failures[t]) << "thread " << t;
  // 8 threads × 100 operations = 800 successes.
  EXPECT_EQ(kThreads * kOperationsPerThread, succeeded.load());
  // One more acquire after the load shows the service still works.
  EXPECT_NE(nullptr, service->AcquireToken("alice@example.com", "alice-password", TokenSpec())) << "still serving";
}

}  // namespace
}  // namespace E2e
