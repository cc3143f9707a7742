// The NVMe manager's loop with a short refresh interval (2 s) on a stand-in
// host access. The manager's shared state is once per process, so each
// test runs in a process of its own (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "NVMeResourceManager.h"
#include "nvmeFakeHost.h"
#include "qexJsonAggregator.h"

namespace {

using Clock = std::chrono::steady_clock;

bool eventually(const std::function<bool()>& condition, int seconds = 60) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

class NvmeLoop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { nvmeTest::prepareHostFacts(); }
  void SetUp() override {
    NVMeResourceManager::setEventSink([this](qexEvent e) {
      std::lock_guard<std::mutex> l(eventsLock);
      raised.push_back(e.getEventID());
    });
    setPushFlag(false);
    host.set("vmhba8\n", {"0000:d8:00.0", "S64FNE0R501234", "SAMSUNG MZQL21T9HCJR-00A07"});
  }
  void TearDown() override {
    host.hold(false);
    manager.stopResourceManagerJob();
    if (loop.joinable()) loop.join();
    NVMeResourceManager::setEventSink(nullptr);
  }
  void start() {
    loop = std::thread([this] { manager.init(); });
  }
  static void setPushFlag(bool value) {
    pthread_mutex_lock(&qexJsonAggregator::cmutex);
    qexJsonAggregator::pushInventory = value;
    pthread_mutex_unlock(&qexJsonAggregator::cmutex);
  }
  static bool pushFlag() {
    pthread_mutex_lock(&qexJsonAggregator::cmutex);
    bool value = qexJsonAggregator::pushInventory;
    pthread_mutex_unlock(&qexJsonAggregator::cmutex);
    return value;
  }
  std::vector<int> events() {
    std::lock_guard<std::mutex> l(eventsLock);
    return raised;
  }
  size_t current(int kind) {
    std::vector<Json::Value> out;
    return manager.getInventoryJsonObject2(kind, out) == 0 ? out.size() : SIZE_MAX;
  }
  std::string health(int kind) {
    std::vector<Json::Value> out;
    manager.getInventoryJsonObject2(kind, out);
    return out.empty() ? "" : out[0]["Status"]["Health"].asString();
  }

  nvmeTest::FakeNvmeHost host;
  NVMeResourceManager manager{host};
  std::thread loop;
  std::mutex eventsLock;
  std::vector<int> raised;
};

TEST_F(NvmeLoop, LifeStory) {
  // The aggregator's last readiness round before any build marks a push.
  EXPECT_FALSE(manager.isInventoryReady(8));
  EXPECT_TRUE(manager.pushRequested.load());
  EXPECT_TRUE(manager.isRunning());  // nothing found yet: nothing to wait for

  // The first build runs at once; a request meanwhile gets the (empty)
  // arrays of the build before.
  host.hold(true);
  start();
  ASSERT_TRUE(host.waitHeld());
  std::vector<Json::Value> out(1);
  EXPECT_EQ(manager.getInventoryJsonObject2(1, out), 1);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(manager.isInventoryReady(0));
  host.hold(false);

  ASSERT_TRUE(eventually([&] { return manager.isInventoryReady(0) && current(1) == 1; }));
  EXPECT_EQ(current(2), 1u);
  EXPECT_TRUE(pushFlag());  // the pending push went out with the first build
  EXPECT_FALSE(manager.pushRequested.load());
  EXPECT_TRUE(manager.isRunning());
  std::vector<Json::Value> untouched(2);
  EXPECT_EQ(manager.getInventoryJsonObject2(3, untouched), 0);
  EXPECT_EQ(untouched.size(), 2u);

  // A poll sees the SMART log turn read-only: events, the arrays follow,
  // and a push is asked for. Polls judge against the status of the poll
  // before, so the change comes after the first one (the first build reads
  // SMART twice, the next turn builds and then polls: five readings).
  ASSERT_TRUE(eventually([&] { return host.smartQueries() >= 5; }));
  setPushFlag(false);
  host.setReadOnly("vmhba8\n", true);
  ASSERT_TRUE(eventually([&] { return events().size() >= 2; }));
  EXPECT_EQ(events(), (std::vector<int>{837, 538}));
  EXPECT_TRUE(eventually([&] { return health(1) == "Critical" && health(2) == "Critical"; }));
  EXPECT_TRUE(eventually([&] { return pushFlag(); }));

  // A later build: requests get the arrays as they stood before it.
  host.hold(true);
  ASSERT_TRUE(host.waitHeld());
  out.clear();
  EXPECT_EQ(manager.getInventoryJsonObject2(1, out), 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]["Status"]["Health"], "Critical");
  out.clear();
  EXPECT_EQ(manager.getInventoryJsonObject2(2, out), 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]["Model"], "SAMSUNG MZQL21T9HCJR-00A07");
  EXPECT_EQ(manager.getInventoryJsonObject2(4, untouched), 1);  // no such kind: left as it was
  EXPECT_EQ(untouched.size(), 2u);

  // A stop during a build returns once the build has ended.
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    manager.stopResourceManagerJob();
    stopped = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(stopped.load());
  host.hold(false);
  stopper.join();
  loop.join();
  EXPECT_TRUE(stopped.load());
  const auto before = Clock::now();
  manager.stopResourceManagerJob();  // a second stop returns at once
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(5));
  EXPECT_EQ(events(), (std::vector<int>{837, 538}));
}

TEST_F(NvmeLoop, AnEmptyListingEmptiesTheInventory) {
  start();
  ASSERT_TRUE(eventually([&] { return current(1) == 1 && current(2) == 1; }));
  // The listing runs but shows no adapter any more.
  host.setListing({});
  ASSERT_TRUE(eventually([&] { return current(1) == 0 && current(2) == 0; }));
  std::vector<qexStorageControllerInfo> controllers;
  std::vector<qexNVMeDiskInfo> drives;
  qexNvmeInventoryManager::getInstance()->getInventory(controllers, drives);
  EXPECT_TRUE(controllers.empty());
  EXPECT_TRUE(drives.empty());
  qexNvmeInventoryManager::getInstance()->getBackupInventory(controllers, drives);
  EXPECT_TRUE(controllers.empty());

  // Back again, then a listing that cannot run: the inventory stays.
  host.setListing({"vmhba8\n"});
  ASSERT_TRUE(eventually([&] { return current(1) == 1; }));
  host.setListing({}, false);
  const int listings = host.listings();
  ASSERT_TRUE(eventually([&] { return host.listings() >= listings + 2; }));
  EXPECT_EQ(current(1), 1u);
  EXPECT_EQ(current(2), 1u);
  EXPECT_TRUE(events().empty());
}

TEST_F(NvmeLoop, NoAdapterIsReadyAndRetried) {
  host.setListing({});
  start();
  ASSERT_TRUE(eventually([&] { return manager.isInventoryReady(0); }));
  EXPECT_EQ(current(1), 0u);
  EXPECT_EQ(current(2), 0u);
  EXPECT_TRUE(manager.isRunning());
  EXPECT_FALSE(pushFlag());  // a build that found nothing asks for no push
  // Discovery is tried again at every wait step.
  const int listings = host.listings();
  EXPECT_TRUE(eventually([&] { return host.listings() >= listings + 2; }));
}

}  // namespace
