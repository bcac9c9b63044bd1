#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tamber/Ref.h"

namespace {

using Tamber::Ref;

// Counts its destructions: a leaked reference keeps it alive, a lost or extra release ends it early.
class Tracked : public Tamber::Object {
 public:
  explicit Tracked(int& destroyed) : _destroyed(destroyed) {}

 protected:
  ~Tracked() override { ++_destroyed; }

 private:
  int& _destroyed;
};

class DerivedTracked : public Tracked {
 public:
  using Tracked::Tracked;
};

TEST(RefTest, CopiesCountTheLastReleaseDeletesOnceAndDetachHandsOver) {
  int destroyed = 0;
  Ref<Tracked> first(new Tracked(destroyed));
  {
    Ref<Tracked> second(first);
    EXPECT_TRUE(first == second);
  }
  EXPECT_EQ(0, destroyed);
  first.reset();
  EXPECT_EQ(1, destroyed);
  Ref<Tracked> detached(new Tracked(destroyed));
  Tracked* object = detached.detach();  // hands the reference over
  EXPECT_FALSE(detached);
  EXPECT_EQ(1, destroyed);
  object->Release();
  EXPECT_EQ(2, destroyed);
}

TEST(RefTest, MovesAndConversionsToBaseAndConstTransferWithoutCounting) {
  int destroyed = 0;
  Ref<DerivedTracked> derived(new DerivedTracked(destroyed));
  Tracked* object = derived.get();
  Ref<Tracked> base(derived);
  Ref<const Tamber::Object> constObject(derived);
  EXPECT_TRUE(base == derived);
  Ref<Tracked> moved(std::move(derived));
  EXPECT_FALSE(derived);
  Ref<Tracked> again(std::move(moved));
  EXPECT_FALSE(moved);
  Ref<Tracked> assigned;
  assigned = std::move(again);
  EXPECT_FALSE(again);
  EXPECT_EQ(object, assigned.get());
  base.reset();
  assigned.reset();
  EXPECT_EQ(0, destroyed);
  constObject.reset();
  EXPECT_EQ(1, destroyed);
}

TEST(RefTest, AssignmentReleasesThePreviousObjectAndSelfAssignmentKeepsIt) {
  int destroyedFirst = 0;
  int destroyedSecond = 0;
  Ref<Tracked> ref(new Tracked(destroyedFirst));
  Ref<Tracked> other(new Tracked(destroyedSecond));
  EXPECT_TRUE(ref != other);
  ref = other;
  EXPECT_TRUE(ref == Ref<const Tracked>(other));
  EXPECT_EQ(1, destroyedFirst);
  ref = new Tracked(destroyedFirst);
  Ref<Tracked>& alias = ref;
  ref = alias;
  ref = std::move(alias);
  ASSERT_TRUE(ref);
  EXPECT_EQ(1, destroyedFirst);
  ref = nullptr;
  EXPECT_EQ(2, destroyedFirst);
  EXPECT_EQ(0, destroyedSecond);
  other.reset();
  EXPECT_EQ(1, destroyedSecond);
}

TEST(RefTest, CountsCorrectlyAcrossThreads) {
  int destroyed = 0;
  Ref<Tracked> shared(new Tracked(destroyed));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 20000; ++i) {
        Ref<Tracked> copy(shared);
        Ref<Tamber::Object> base(copy);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(0, destroyed);
  shared.reset();
  EXPECT_EQ(1, destroyed);
}

}  // namespace
