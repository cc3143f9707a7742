// The Ethernet manager's loop with a 1-second refresh interval.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "NICResourceManager.h"
#include "nicTestHost.h"
#include "qexJsonAggregator.h"

namespace {

int builds() { return nicTest::countLines("localcli network nic list"); }

template <typename Predicate>
bool eventually(Predicate done, int tenthsOfSeconds = 600) {
  for (int i = 0; i < tenthsOfSeconds && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return done();
}

std::vector<std::string> names(const std::vector<Json::Value>& inventory) {
  std::vector<std::string> out;
  for (const Json::Value& port : inventory) out.push_back(port["Oem"]["DeviceName"].asString());
  return out;
}

// One manager for the whole run, as in the daemon: readiness before the
// first build, the builds, the copies served during a build, the stop.
TEST(NicLoop, ReadinessBuildsCopiesAndStop) {
  nicTest::setList(std::string(nicTest::header()) + nicTest::row("vmnic1", "Up", "Up"));
  NICResourceManager* manager = NICResourceManager::getInstance();
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(manager->isInventoryReady(i));
  EXPECT_FALSE(manager->pushRequested.load());
  EXPECT_FALSE(manager->isInventoryReady(8));
  EXPECT_TRUE(manager->pushRequested.load()) << "the last readiness round asks for a push";
  qexJsonAggregator::pushInventory = false;

  const int before = builds();
  auto loop = std::async(std::launch::async, [manager] { manager->init(); });
  // A failed assertion still ends the loop (the future waits for it).
  struct Stopper {
    NICResourceManager* manager;
    ~Stopper() { manager->stopResourceManagerJob(); }
  } stopper{manager};
  ASSERT_TRUE(eventually([&] { return manager->eventMonitorRunning(); })) << "the first pass builds at once";
  EXPECT_TRUE(manager->inventoryReady.load());
  EXPECT_FALSE(manager->pushRequested.load());
  EXPECT_TRUE(qexJsonAggregator::pushInventory) << "the first build asked the aggregator for a push";
  qexJsonAggregator::pushInventory = false;
  // With a 1-second interval a later build may be running: wait for the
  // current array (a reader gets the previous one while a build runs).
  std::vector<Json::Value> inventory;
  ASSERT_TRUE(eventually([&] { return manager->getInventoryJsonObject(inventory) == 0; }));
  EXPECT_EQ(names(inventory), std::vector<std::string>{"vmnic1"});
  EXPECT_EQ(inventory[0]["Status"]["State"], "Online");
  EXPECT_EQ(inventory[0]["Status"]["Health"], "OK");
  EXPECT_TRUE(manager->isRunning());

  ASSERT_TRUE(eventually([&] { return builds() >= before + 4; })) << "a build every interval";
  EXPECT_FALSE(qexJsonAggregator::pushInventory) << "a push is asked for once only";

  // A slow build: readers get the array as it was before it. A list command
  // logged after the delay was set is a slow one (the stand-in logs, then
  // reads its index, sleeps and prints the list): its build runs for 3 s,
  // and every build that ended before it saw vmnic1 alone.
  nicTest::setListCommand(0, "3");
  const int slowFrom = builds();
  ASSERT_TRUE(eventually([&] { return builds() > slowFrom; }));
  nicTest::setList(std::string(nicTest::header()) + nicTest::row("vmnic1", "Up", "Up") +
                   nicTest::row("vmnic2", "Up", "Down", "0000:5e:00.1"));
  EXPECT_TRUE(NICResourceManager::_cacheBuildInProgress.load());
  EXPECT_EQ(manager->getInventoryJsonObject(inventory), 1);
  EXPECT_EQ(names(inventory), std::vector<std::string>{"vmnic1"});
  nicTest::setListCommand(0);
  ASSERT_TRUE(eventually([&] { return manager->getInventoryJsonObject(inventory) == 0 && inventory.size() == 2; }));
  EXPECT_EQ(names(inventory), (std::vector<std::string>{"vmnic1", "vmnic2"}));
  EXPECT_EQ(inventory[1]["Status"]["State"], "Linkdown");

  // All ports gone: the array keeps the last ports.
  nicTest::setList(nicTest::header());
  const int emptyFrom = builds();
  ASSERT_TRUE(eventually([&] { return builds() >= emptyFrom + 2; }));
  ASSERT_TRUE(eventually([&] { return manager->getInventoryJsonObject(inventory) == 0; }));
  EXPECT_EQ(inventory.size(), 2u);
  EXPECT_TRUE(manager->hasEventManager());

  manager->stopResourceManagerJob();
  ASSERT_EQ(loop.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_FALSE(manager->hasEventManager()) << "the event manager is deleted at the end";
  EXPECT_FALSE(manager->eventMonitorRunning());
  // The stopper stops once more, after the loop's end: that returns at once.
}

}  // namespace
