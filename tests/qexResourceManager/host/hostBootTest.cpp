#include <gtest/gtest.h>

#include <future>

#include "HostResourceManager.h"
#include "hostsideTestHelpers.h"
#include "qexStartStopFile.h"

namespace {

// The whole start of the host manager's thread: start record, the boot
// logic's wait, its events, and a stop that came during the wait: the stop
// cuts the 20-second wait short, and the boot logic still runs.
TEST(HostBoot, StopDuringTheBootWaitStillRaisesTheEventsAndWritesTheStopRecord) {
  hostside::SimRmc rmc;
  const long boot = hostside::bootTime();
  qexTest::writeFile(hostside::startStopPath(), "current_start 0\nlast_start " + std::to_string(boot - 600) +
                                                    "\nlast_stop " + std::to_string(boot - 300) + "\n");
  HostResourceManager* manager = HostResourceManager::getInstance();
  const time_t started = time(nullptr);
  auto thread = std::async(std::launch::async, [manager] { manager->init(); });
  std::this_thread::sleep_for(std::chrono::seconds(1));
  manager->stopResourceManagerJob();
  // Well inside the 20 seconds the wait would take without the stop.
  ASSERT_EQ(thread.wait_for(std::chrono::seconds(12)), std::future_status::ready)
      << "the stop did not cut the boot delay short";

  EXPECT_EQ(rmc.eventIds(), (std::vector<int>{359, 356}));
  EXPECT_EQ(hostside::countCalls("esxtop"), 0) << "no build after a stop";
  EXPECT_EQ(qexStartStopFile::readValue("current_start"), 0);
  EXPECT_GE(qexStartStopFile::readValue("last_start"), started);
  EXPECT_GE(qexStartStopFile::readValue("last_stop"), qexStartStopFile::readValue("last_start"));
  EXPECT_EQ(manager->getHostInventory().size(), 0u);
}

}  // namespace
