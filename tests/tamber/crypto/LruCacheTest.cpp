#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tamber/crypto/LruCache.h"

namespace Tamber::Crypto {
namespace {

// The value under `key`, or -1 when the cache has none.
int Found(LruCache<int>& cache, const std::string& key) {
  int value = 0;
  return cache.Find(key, value) ? value : -1;
}

TEST(LruCacheTest, EvictsTheLeastRecentlyUsedEntryAndReplacesKnownKeys) {
  LruCache<int> cache(2);
  cache.Insert("a", 1);
  cache.Insert("b", 2);
  EXPECT_EQ(1, Found(cache, "a"));  // "b" is now the oldest
  cache.Insert("c", 3);
  EXPECT_EQ(2u, cache.Size());
  EXPECT_EQ(-1, Found(cache, "b"));
  EXPECT_EQ(1, Found(cache, "a"));
  EXPECT_EQ(3, Found(cache, "c"));
  cache.Insert("a", 5);
  EXPECT_EQ(5, Found(cache, "a"));
  EXPECT_EQ(2u, cache.Size());
}

TEST(LruCacheTest, KeysAreBytesNotCStrings) {
  LruCache<int> cache(4);
  cache.Insert(std::string("a\0b", 3), 1);
  EXPECT_EQ(-1, Found(cache, "a"));
  EXPECT_EQ(1, Found(cache, std::string("a\0b", 3)));
}

TEST(LruCacheTest, StaysBoundedUnderConcurrentUse) {
  LruCache<int> cache(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 2000; ++i) {
        std::string key = std::to_string((i * 7 + t) % 20);
        int value = 0;
        if (!cache.Find(key, value)) cache.Insert(key, i);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(8u, cache.Size());
}

}  // namespace
}  // namespace Tamber::Crypto
