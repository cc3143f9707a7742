/*
 * Runs the host's inventory loop, startInventory(), on the process-wide HostResourceManager: once
 * right after a build, where it must return without touching the start/stop record, and once on a
 * second thread, where a stop must end its wait. Both tests share the singleton, the start/stop
 * file and the running count of esxtop calls, so the second one first sleeps past the recent-build
 * guard and then compares counts.
 */
#include <gtest/gtest.h>

#include <future>

#include "HostResourceManager.h"
#include "hostsideTestHelpers.h"
#include "qexStartStopFile.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(HostLoop, EntryRightAfterABuildReturnsAtOnce) {
  hostside::setEsxtopFixture("esxtop-memory.csv");
  HostResourceManager* manager = HostResourceManager::getInstance();
  manager->cacheBuild();
  qexTest::writeFile(hostside::startStopPath(), "current_start 5\nlast_start 5\nlast_stop 1\n");
  auto started = Clock::now();
  manager->startInventory();
  // "At once" against the 20-second boot wait and the 60-second build
  // interval, with room for a loaded machine.
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(qexTest::readFile(hostside::startStopPath()), "current_start 5\nlast_start 5\nlast_stop 1\n")
      << "no stop record";
}

TEST(HostLoop, StopDuringTheWaitEndsTheLoopAtOnceWithAStopRecord) {
  std::this_thread::sleep_for(std::chrono::milliseconds(3100));  // past the recent-build guard
  HostResourceManager* manager = HostResourceManager::getInstance();
  HostResourceManager::refreshCache = true;
  const int builds = hostside::countCalls("esxtop");
  auto loop = std::async(std::launch::async, [manager] { manager->startInventory(); });
  // Polls for up to 30 seconds (600 times 50 ms) until the loop's first build has called esxtop.
  for (int i = 0; i < 600 && hostside::countCalls("esxtop") == builds; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(hostside::countCalls("esxtop"), builds + 1) << "the first pass builds at once";
  // Lets the loop get from the esxtop call into its wait, which is what the stop has to interrupt.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto stopped = Clock::now();
  manager->stopResourceManagerJob();
  // Well inside the 60-second wait the stop interrupts.
  ASSERT_EQ(loop.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(20));
  EXPECT_EQ(hostside::countCalls("esxtop"), builds + 1);
  EXPECT_EQ(qexStartStopFile::readValue("current_start"), 0);
  EXPECT_GT(qexStartStopFile::readValue("last_stop"), 0);
}

}  // namespace
