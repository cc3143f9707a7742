// The manager's loop on the default host: a build finds both ports, feeds the
// notifier, attaches the event manager and starts polling; the stop ends it all.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <list>
#include <thread>

#include "FCResourceManager.h"
#include "qexFCDeviceDataCollector.h"
#include "qexFCTestHost.h"

namespace {

// Polls every 100 ms for up to 1200 rounds, about two minutes. The condition is evaluated once
// more for the return value after it has ended the loop, so it must be repeatable and stay true
// once it has become true.
bool waitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 1200 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return condition();
}

TEST(FCManager, TheLoopBuildsWiresTheEventMonitorAndStops) {
  qexFCTest::prepareHost();
  FCResourceManager manager;
  EXPECT_TRUE(manager.isRunning()) << "before any discovery";
  EXPECT_FALSE(manager.isInventoryReady(8));
  // The request stands after the early isInventoryReady call. The successful build further down
  // has to clear it.
  EXPECT_TRUE(manager.pushRequested);
  // init() holds its thread until the manager is stopped, so it needs a thread of its own, and
  // each test must stop the manager before joining it.
  std::thread loop([&] { manager.init(); });
  ASSERT_TRUE(waitFor([&] { return manager.inventoryReady.load(); }));
  std::vector<Json::Value> inventory;
  // inventoryReady alone does not prove a finished array, because it is also set by a failed
  // build. A return of 0 means that no build is in progress and the copy is current.
  ASSERT_TRUE(waitFor([&] { return manager.getInventoryJsonObject(inventory) == 0; }));
  ASSERT_EQ(2u, inventory.size());
  EXPECT_EQ("20:00:00:10:9b:aa:bb:01", inventory[0]["WWNN"].asString());
  EXPECT_EQ("Online", inventory[0]["Status"]["State"].asString());
  EXPECT_EQ("OK", inventory[0]["Status"]["Health"].asString());
  EXPECT_EQ("A3C40195-SP", inventory[1]["PartNumber"].asString());
  EXPECT_FALSE(manager.pushRequested) << "the successful build asked for its push";
  EXPECT_TRUE(manager.isRunning());
  EXPECT_TRUE(manager.hasEventManager());
  EXPECT_TRUE(manager.isEventMonitorStarted());
  qexFCEventNotifier* notifier = qexFCEventNotifier::getInstance();
  EXPECT_EQ(1u, notifier->getObserverCount());
  QEX_RESOURCE_STATE state = QEX_STATE_UNKNOWN;
  QEX_RESOURCE_HEALTH health = QEX_HEALTH_UNKNOWN;
  EXPECT_TRUE(notifier->getFCPrevStatusInfo("vmhba3", state, health)) << "the notifier was fed the statuses";
  EXPECT_EQ(QEX_STATE_ONLINE, state);
  // The stop is asked for first and the loop joined after it. The checks below rely on the join,
  // since the event manager is detached and deleted as the loop ends.
  manager.stopResourceManagerJob();
  loop.join();
  // The time is taken after the join, so the one second limits the isRunning call alone and not
  // the shutdown of the loop.
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_FALSE(manager.isRunning()) << "a stopped manager is not running, inventory and all";
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1)) << "and says so at once";
  EXPECT_FALSE(manager.hasEventManager()) << "deleted after the polling stopped and it was detached";
  EXPECT_FALSE(manager.isEventMonitorStarted());
  // The notifier is a shared instance that outlives this manager. An observer left in it would
  // point to a deleted event manager and disturb the counts of later tests.
  EXPECT_EQ(0u, notifier->getObserverCount());
  EXPECT_EQ(0, manager.getInventoryJsonObject(inventory));
  EXPECT_EQ(2u, inventory.size()) << "the array stays after the stop";
}

// A build held inside the vendor library until the test lets it go: the
// aggregator's copy is the array as it was when the build began.
TEST(FCManager, ABuildInProgressServesThePreviousArray) {
  qexFCTest::prepareHost();
  const std::string hold = qexTest::simDir() + "/hold";
  const std::string original = qexTest::readFile(qexFCTest::hbaJsonPath());
  // The hold file must exist and the call log be empty before a build starts. Otherwise the build
  // could run straight through, or heldInside could find a call of the build before.
  auto holdBuild = [&] {
    qexTest::writeFile(hold, "");
    qexFCTest::clearCallLog();
  };
  // Only the second adapter carries the hold, so its logged call shows that the build has reached
  // the place where it is kept waiting.
  auto heldInside = [&] {
    return waitFor([] {
      for (const Json::Value& c : qexFCTest::calls("GetAdapterAttributes"))
        if (c["name"].asString() == "emulex-LPe32002-M2-1") return true;
      return false;
    });
  };
  qexFCTest::editAdapters([](Json::Value& a) {
    a[1]["holdWhile"] = "hold";
    a[1]["holdCall"] = "GetAdapterAttributes";
  });
  FCResourceManager manager;
  // The stale entry shows that the list is replaced, not appended to: during the first build there
  // is no earlier array, and the caller gets an empty one.
  std::vector<Json::Value> inventory = {Json::Value("stale")};
  holdBuild();
  std::thread loop([&] { manager.init(); });
  ASSERT_TRUE(heldInside());
  EXPECT_EQ(1, manager.getInventoryJsonObject(inventory)) << "the first build is held";
  EXPECT_TRUE(inventory.empty());
  // Removing the file lets the held library call go on, and the build with it.
  std::remove(hold.c_str());
  ASSERT_TRUE(waitFor([&] { return manager.getInventoryJsonObject(inventory) == 0 && inventory.size() == 2; }));

  holdBuild();
  // cacheBuild blocks while it is held, so it runs on another thread and leaves this one free to
  // ask for the inventory.
  std::thread again([&] { manager.cacheBuild(); });
  ASSERT_TRUE(heldInside());
  std::vector<Json::Value> during;
  // The return of 1 marks a build in progress, but the list is filled all the same.
  EXPECT_EQ(1, manager.getInventoryJsonObject(during));
  EXPECT_EQ(inventory, during) << "the previous copy is the last array";
  std::remove(hold.c_str());
  again.join();
  EXPECT_EQ(0, manager.getInventoryJsonObject(during));
  EXPECT_EQ(2u, during.size());
  manager.stopResourceManagerJob();
  loop.join();
  qexTest::writeFile(qexFCTest::hbaJsonPath(), original);
}

// A build may run on any thread: the loop's wiring step reads what a build
// writes only under the build's lock, so it waits for a build held inside
// the vendor library and then sees the rebuilt list.
TEST(FCManager, TheWiringStepWaitsForABuildOnAnotherThread) {
  qexFCTest::prepareHost();
  const std::string hold = qexTest::simDir() + "/hold";
  const std::string original = qexTest::readFile(qexFCTest::hbaJsonPath());
  qexFCTest::editAdapters([](Json::Value& a) {
    a[1]["holdWhile"] = "hold";
    a[1]["holdCall"] = "GetAdapterAttributes";
  });
  FCResourceManager manager;
  std::thread loop([&] { manager.init(); });
  // An existing event manager means that the loop has built and wired once. The build and the
  // wiring step started below are therefore repeats on an already working manager.
  ASSERT_TRUE(waitFor([&] { return manager.hasEventManager(); }));

  qexTest::writeFile(hold, "");
  qexFCTest::clearCallLog();
  std::thread build([&] { manager.cacheBuild(); });
  ASSERT_TRUE(waitFor([] {
    for (const Json::Value& c : qexFCTest::calls("GetAdapterAttributes"))
      if (c["name"].asString() == "emulex-LPe32002-M2-1") return true;
    return false;
  }));
  // Atomic because the wiring thread sets it while this thread reads it.
  std::atomic<bool> wired{false};
  std::thread wiring([&] {
    manager.initializeAndUpdateEventMonitorThread();
    wired = true;
  });
  // The wiring thread gets half a second to run past the lock. A step that waits as it must cannot
  // fail here by timing, since the hold is still in place.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(wired) << "read the adapter list while a build was filling it";
  // The hold is lifted before either join. The build waits for the file and the wiring step for
  // the build, so joining first would hang.
  std::remove(hold.c_str());
  build.join();
  wiring.join();
  EXPECT_TRUE(wired);
  EXPECT_EQ(1u, qexFCEventNotifier::getInstance()->getObserverCount()) << "one event manager, attached once";
  manager.stopResourceManagerJob();
  loop.join();
  qexTest::writeFile(qexFCTest::hbaJsonPath(), original);
}

// Adapters that vanish after a good build: no adapter is listed, the build
// fails, and the array of the last good build stays.
TEST(FCManager, AdaptersGoneAfterAGoodBuildLeaveItsArray) {
  qexFCTest::prepareHost();
  const std::string original = qexTest::readFile(qexFCTest::hbaJsonPath());
  FCResourceManager manager;
  std::thread loop([&] { manager.init(); });
  std::vector<Json::Value> built;
  // The loop must have a complete array of two first, or the failed build below would have nothing
  // to leave in place.
  ASSERT_TRUE(waitFor([&] { return manager.getInventoryJsonObject(built) == 0 && built.size() == 2; }));
  qexFCTest::editAdapters([](Json::Value& a) { a = Json::Value(Json::arrayValue); });
  // The build runs on the test's own thread and is finished on return, so the adapters can be put
  // back at once for the tests that follow.
  manager.cacheBuild();
  qexTest::writeFile(qexFCTest::hbaJsonPath(), original);
  std::vector<Json::Value> after;
  EXPECT_TRUE(waitFor([&] { return manager.getInventoryJsonObject(after) == 0; }));
  EXPECT_EQ(built, after);
  manager.stopResourceManagerJob();
  loop.join();
}

TEST(FCCollector, EmptyNamesAndAStopNoticeAddNothing) {
  qexFCDeviceDataCollector collector;
  std::list<FCDeviceInfo> records;
  EXPECT_TRUE(collector.discoverFCCardsInventory(records, {}));
  EXPECT_TRUE(records.empty());
  std::list<std::string> names = {"brought"};
  collector.discoverFCCards(names);
  // The found names are appended behind those the caller brought, in port order, and nothing is
  // cleared.
  EXPECT_EQ((std::list<std::string>{"brought", "vmhba2", "vmhba3"}), names);
  // After the stop notice the collector gives up before the first name: the call returns false and
  // neither a record nor a status entry is made.
  collector.notifyFCRMStop();
  EXPECT_FALSE(collector.discoverFCCardsInventory(records, {"vmhba2", "vmhba3"}));
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(collector.getFCDeviceStatusInfoMap().empty());
}

TEST(FCCollector, EachNameGivesARecordAndAStatusEntry) {
  qexFCTest::prepareHost();
  qexFCDeviceDataCollector collector;
  std::list<std::string> names;
  collector.discoverFCCards(names);
  std::list<FCDeviceInfo> records;
  ASSERT_TRUE(collector.discoverFCCardsInventory(records, names));
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("Emulex LPe32002-M2 2x32Gb Fibre Channel HBA", records.back().model);
  // The map is keyed by device name and filled by the inventory call, so it must be read after
  // that call. It is what a manager can feed to the notifier.
  auto statuses = collector.getFCDeviceStatusInfoMap();
  ASSERT_EQ(2u, statuses.size());
  EXPECT_EQ(QEX_STATE_ONLINE, statuses["vmhba3"].state);
}

}  // namespace
