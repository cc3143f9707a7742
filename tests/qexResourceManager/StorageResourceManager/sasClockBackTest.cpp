// The SAS resource manager's loop on a host whose wall clock keeps going
// back (the preloaded shim of the GPU clock test): the 10-second polls go
// on, timed on the monotonic clock.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "SASResourceManager.h"
#include "kit/qexFakeStorage.h"

namespace {

TEST(SASClockBack, PollsGoOnWhileTheWallClockGoesBack) {
  const std::time_t first = std::time(nullptr);
  ASSERT_LT(std::time(nullptr), first) << "the wall clock of this test goes back";
  qexTest::FakeFactory factory;
  qexTest::FactoryListScope scope({&factory});
  factory.add(0x00971000, 0x12121734, "0000:3b:00.0");
  SASResourceManager* sas = SASResourceManager::getInstance();
  std::thread manager([sas] { sas->init(); });
  // Two polls need two expired 10-second waits after the first build; a
  // loop timed on the wall clock makes at most the first.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (factory.pollCalls.load() < 2 && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GE(factory.pollCalls.load(), 2);
  EXPECT_GE(factory.discoverCalls.load(), 1);
  sas->stopResourceManagerJob();
  manager.join();
}

}  // namespace
