// The remove locks: the last release deletes once, also when two threads
// release at the same moment; an acquire tells of a removal; the guard that
// is not deleted waits for its other holder.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "qexRemoveLock.h"
#include "qexRemoveLockEx.h"

namespace {

// A held object that counts the live ones, so that a test sees its delete.
class Held : public qexRemoveLock {
 public:
  Held() { ++live; }
  ~Held() override { --live; }
  void markRemoving() { removing.store(true); }
  static std::atomic<int> live;
};
std::atomic<int> Held::live{0};

TEST(RemoveLock, LastOfTwoConcurrentReleasesDeletesOnce) {
  for (int round = 0; round < 200; ++round) {
    auto* held = new Held;
    held->acquire();
    std::thread t1([held] { held->release(); });
    std::thread t2([held] { held->release(); });
    t1.join();
    t2.join();
    ASSERT_EQ(0, Held::live.load()) << "round " << round;
  }
}

TEST(RemoveLock, AcquireReportsRemoval) {
  auto* held = new Held;
  EXPECT_FALSE(held->acquire());
  EXPECT_EQ(2u, held->referenceCount());
  held->markRemoving();
  EXPECT_TRUE(held->acquire());
  held->release();
  held->release();
  EXPECT_EQ(1, Held::live.load()) << "the owner's reference still holds it";
  held->release();
  EXPECT_EQ(0, Held::live.load());
}

TEST(RemoveLockEx, WaitsForTheOtherHolder) {
  {
    qexRemoveLockEx alone;
    alone.removeAndWait();
    EXPECT_TRUE(alone.isRemoving());
    EXPECT_EQ(0u, alone.referenceCount());
    alone.removeAndWait();  // a second removal returns at once
  }
  for (bool releaseFirst : {false, true}) {
    qexRemoveLockEx lock;
    EXPECT_FALSE(lock.acquire());
    std::atomic<bool> released{false};
    if (releaseFirst) {
      released = true;
      lock.release();
      lock.removeAndWait();
    } else {
      std::thread holder([&] {
        std::this_thread::yield();
        released = true;
        lock.release();
      });
      lock.removeAndWait();
      holder.join();
    }
    EXPECT_TRUE(released.load());
    EXPECT_EQ(0u, lock.referenceCount());
    EXPECT_TRUE(lock.acquire());  // removal stays visible
    lock.release();
  }
}

}  // namespace
