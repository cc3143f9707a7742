// The SAS resource manager's loop on a host whose wall clock keeps going
// back (the preloaded shim of the GPU clock test) and whose cache refresh
// interval is 2 seconds: the 10-second polls and the periodic rebuilds go
// on, both timed on the monotonic clock.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "SASResourceManager.h"
#include "kit/qexFakeStorage.h"

namespace {

TEST(SASClockBack, PollsAndRebuildsGoOnWhileTheWallClockGoesBack) {
  const std::time_t first = std::time(nullptr);
  ASSERT_LT(std::time(nullptr), first) << "the wall clock of this test goes back";
  qexTest::FakeFactory factory;
  qexTest::FactoryListScope scope({&factory});
  factory.add(0x00971000, 0x12121734, "0000:3b:00.0");
  SASResourceManager* sas = SASResourceManager::getInstance();
  std::thread manager([sas] { sas->init(); });
  // Two polls need two expired waits 10 seconds apart after the first
  // build, and every expired 2-second wait rebuilds: nothing asks for a
  // build, so builds beyond the first are the periodic ones. A loop, or a
  // build's end, timed on the wall clock makes at most the first poll and
  // no periodic rebuild.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((factory.pollCalls.load() < 2 || factory.discoverCalls.load() < 3) &&
         std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GE(factory.pollCalls.load(), 2);
  EXPECT_GE(factory.discoverCalls.load(), 3);
  sas->stopResourceManagerJob();
  manager.join();
}

}  // namespace
