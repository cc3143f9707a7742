#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "HostResourceManager.h"
#include "hostsideTestHelpers.h"
#include "qexStartStopFile.h"

namespace {

// The line the host manager logs as its boot delay begins.
const char* const kDelayBegins = "Boot events are checked in 20 seconds.";

int delayLinesLogged() {
  const std::string log = qexTest::readFile(hostside::rooted("/var/log/ozrqex/qex.log"));
  int n = 0;
  for (size_t at = log.find(kDelayBegins); at != std::string::npos; at = log.find(kDelayBegins, at + 1)) ++n;
  return n;
}

void seedOrderlyStopBeforeBoot() {
  const long boot = hostside::bootTime();
  qexTest::writeFile(hostside::startStopPath(), "current_start 0\nlast_start " + std::to_string(boot - 600) +
                                                    "\nlast_stop " + std::to_string(boot - 300) + "\n");
}

// Runs first, while no stop has been asked for in this process: without a
// stop the boot logic waits its 20 seconds before any boot event.
TEST(HostBoot, WithoutAStopTheBootEventsWaitTheDelay) {
  hostside::SimRmc rmc;
  seedOrderlyStopBeforeBoot();
  HostResourceManager manager;
  manager.qexStartUpFileOperations(START);
  const auto started = std::chrono::steady_clock::now();
  auto bootLogic = std::async(std::launch::async, [&manager] { manager.genOSBootLogic(); });
  ASSERT_TRUE(qexTest::waitFor([&rmc] { return rmc.eventIds().size() >= 2; }, 40)) << "no boot events within 40 s";
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(took, 19.5) << "the boot events came before the 20-second delay was over";
  EXPECT_EQ(rmc.eventIds(), (std::vector<int>{359, 356}));
  EXPECT_EQ(bootLogic.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// The whole start of the host manager's thread: start record, the boot
// logic's wait, its events, and a stop that came during the wait: the stop
// cuts the 20-second wait short, and the boot logic still runs.
TEST(HostBoot, StopDuringTheBootWaitStillRaisesTheEventsAndWritesTheStopRecord) {
  hostside::SimRmc rmc;
  seedOrderlyStopBeforeBoot();
  HostResourceManager* manager = HostResourceManager::getInstance();
  const int delaysBefore = delayLinesLogged();
  const time_t started = time(nullptr);
  auto thread = std::async(std::launch::async, [manager] { manager->init(); });
  ASSERT_TRUE(qexTest::waitFor([delaysBefore] { return delayLinesLogged() > delaysBefore; }, 10))
      << "the host manager never began its boot delay";
  manager->stopResourceManagerJob();
  // Well inside the 20 seconds the wait would take without the stop.
  ASSERT_EQ(thread.wait_for(std::chrono::seconds(12)), std::future_status::ready)
      << "the stop did not cut the boot delay short";

  EXPECT_EQ(rmc.eventIds(), (std::vector<int>{359, 356}));
  EXPECT_EQ(hostside::countCalls("esxtop"), 0) << "no build after a stop";
  EXPECT_EQ(qexStartStopFile::readValue("current_start"), 0);
  EXPECT_GE(qexStartStopFile::readValue("last_start"), started);
  EXPECT_GE(qexStartStopFile::readValue("last_stop"), qexStartStopFile::readValue("last_start") + 1);
  EXPECT_EQ(manager->getHostInventory().size(), 0u);
}

}  // namespace
