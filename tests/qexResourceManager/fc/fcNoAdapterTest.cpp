// A host whose vendor library lists no adapter: every build fails, the
// zero-cards line is written once, and the manager still counts as running.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FCResourceManager.h"
#include "qexFCTestHost.h"

namespace {

size_t occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(FCNoAdapter, BuildsFailTheZeroLineComesOnceAndTheManagerRuns) {
  FCResourceManager manager;
  manager.isInventoryReady(8);
  std::thread loop([&] { manager.init(); });
  for (int i = 0; i < 1200 && !manager.inventoryReady; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(manager.inventoryReady) << "set by a failed build too";
  manager.cacheBuild();
  manager.cacheBuild();
  EXPECT_TRUE(manager.pushRequested) << "no successful build consumed the request";
  std::vector<Json::Value> inventory;
  EXPECT_EQ(0, manager.getInventoryJsonObject(inventory));
  EXPECT_TRUE(inventory.empty());
  EXPECT_TRUE(manager.isRunning());
  EXPECT_FALSE(manager.hasEventManager());
  manager.stopResourceManagerJob();
  loop.join();
  std::string log = qexTest::readFile(qexTest::hostRoot() + "/var/log/ozrqex/qex.log");
  EXPECT_EQ(1u, occurrences(log, "discoverFibreChannelDevices() completed, zero FC cards identified"));
}

TEST(FCNoAdapter, AStopOfALoopThatNeverRanReturns) {
  FCResourceManager manager;
  manager.stopResourceManagerJob();
  manager.init();  // the stop came first: the loop ends without a build
  EXPECT_FALSE(manager.inventoryReady);
}

}  // namespace
