// The Ethernet manager's loop with an interval that never passes in a test:
// stops during the wait and during a build, a host without ports.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "NICResourceManager.h"
#include "nicTestHost.h"

namespace {

template <typename Predicate>
bool eventually(Predicate done) {
  for (int i = 0; i < 600 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return done();
}

// Each test's manager pauses briefly between its liveness checks.
const std::chrono::milliseconds kLivenessPause(10);

// Each test runs a fresh manager object; the class-wide loop flags start over.
class NicHold : public ::testing::Test {
 protected:
  void SetUp() override {
    NICResourceManager::stopNIC = false;
    NICResourceManager::condSignal = false;
    NICResourceManager::refreshCache = true;
    NICResourceManager::_NICInfo.clear();
    nicTest::setListCommand(0);
  }
  void TearDown() override { nicTest::setListCommand(0); }
};

TEST_F(NicHold, StopDuringTheWaitEndsWithoutABuild) {
  nicTest::setList(std::string(nicTest::header()) + nicTest::row("vmnic1", "Up", "Up"));
  NICResourceManager manager(kLivenessPause);
  auto loop = std::async(std::launch::async, [&manager] { manager.startInventory(); });
  ASSERT_TRUE(eventually([&] { return manager.eventMonitorRunning(); }));
  const NICResourceManager::Clock::time_point built = NICResourceManager::lastRefreshTime;
  manager.stopResourceManagerJob();
  ASSERT_EQ(loop.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(NICResourceManager::lastRefreshTime, built) << "no build after the stop";
  EXPECT_FALSE(manager.hasEventManager());
}

TEST_F(NicHold, StopDuringABuildEndsAfterIt) {
  nicTest::setList(std::string(nicTest::header()) + nicTest::row("vmnic1", "Up", "Up"));
  nicTest::setListCommand(0, "2");
  NICResourceManager manager(kLivenessPause);
  auto loop = std::async(std::launch::async, [&manager] { manager.startInventory(); });
  ASSERT_TRUE(eventually([] { return NICResourceManager::_cacheBuildInProgress.load(); }));
  manager.stopResourceManagerJob();
  // The loop acknowledges the stop on its way out; its thread ends just after.
  EXPECT_EQ(loop.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the loop ended after the stop";
  EXPECT_TRUE(manager.inventoryReady.load()) << "the build ran to its end";
  std::vector<Json::Value> inventory;
  EXPECT_EQ(manager.getInventoryJsonObject(inventory), 0);
  EXPECT_EQ(inventory.size(), 1u);
  EXPECT_FALSE(manager.hasEventManager());
}

TEST_F(NicHold, HostWithoutPortsIsReadyButNotRunning) {
  nicTest::setList(nicTest::header());
  NICResourceManager manager(kLivenessPause);
  auto loop = std::async(std::launch::async, [&manager] { manager.startInventory(); });
  ASSERT_TRUE(eventually([&] { return manager.inventoryReady.load(); }));
  std::vector<Json::Value> inventory;
  EXPECT_EQ(manager.getInventoryJsonObject(inventory), 0);
  EXPECT_TRUE(inventory.empty());
  EXPECT_FALSE(manager.hasEventManager());
  EXPECT_FALSE(manager.isRunning());
  manager.stopResourceManagerJob();
  ASSERT_EQ(loop.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

// A failed list command keeps the last good rows and the array.
TEST_F(NicHold, FailedRefreshKeepsTheInventory) {
  nicTest::setList(std::string(nicTest::header()) + nicTest::row("vmnic1", "Up", "Up"));
  NICResourceManager manager(kLivenessPause);
  manager.cacheBuild();
  nicTest::setListCommand(1);
  manager.cacheBuild();
  std::vector<Json::Value> inventory;
  EXPECT_EQ(manager.getInventoryJsonObject(inventory), 0);
  ASSERT_EQ(inventory.size(), 1u);
  EXPECT_EQ(inventory[0]["Status"]["State"], "Online") << "not Other/Unknown from an emptied cache";
}

}  // namespace

namespace {

// A notifier that refuses every observer.
class RefusingNotifier : public qexNICEventNotifierBase {
 public:
  qexObservableStatus attach(IObserver*, qexObservableAspect) override { return QEX_OBSERVER_ATTACHED_ELSEWHERE; }
  std::string getSubjectName() override { return "refusing"; }
  int startMonitoring() override {
    ++starts;
    return 0;
  }
  int stopMonitoring() override { return 0; }
  int starts = 0;
};

// A refused registration is raised as its status and starts no monitoring;
// a missing notifier only leaves monitoring off.
TEST_F(NicHold, RefusedRegistrationStartsNoMonitoring) {
  nicTest::setList(std::string(nicTest::header()) + nicTest::row("vmnic1", "Up", "Up"));
  NICResourceManager manager(kLivenessPause);
  manager.cacheBuild();
  manager.initializeAndUpdateEventMonitorThread();  // with the real notifier
  ASSERT_TRUE(manager.hasEventManager());
  RefusingNotifier refusing;
  manager.unRegisterEventObserver();
  EXPECT_THROW(manager.registerEventObserver(&refusing), qexObservableStatus);
  EXPECT_EQ(refusing.starts, 0);
  EXPECT_FALSE(manager.eventMonitorRunning());
  manager.registerEventObserver(nullptr);
  EXPECT_FALSE(manager.eventMonitorRunning());
  manager.unInitializeEventMonitorThread();
  EXPECT_FALSE(manager.hasEventManager());
}

}  // namespace
