// The GPU resource manager on the real binding and the host's stand-in
// library; each test has a manager of its own (the host's refresh interval
// is 1 second).
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <memory>
#include <thread>

#include "GPUResourceManager.h"
#include "gpuTestHost.h"

using gputest::gpu;
using gputest::gpus;
using gputest::logged;

namespace {

// Given in upper case, while the description in the inventory carries it in lower case, as
// 0000:af:00.0.
const char* const kT4 = "0000:AF:00.0";

// Each test starts from a scenario of one GPU and a manager that has not refreshed yet; a test
// that wants other GPUs rewrites the scenario before a later refresh.
class GPUManager : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gputest::prepareHost(); }
  void SetUp() override {
    gputest::setNvml(gpus(gpu(kT4)));
    manager = std::make_unique<GPUResourceManager>(std::make_unique<qexGPUDataCollector>());
  }
  void TearDown() override { std::remove(holdFile().c_str()); }

  static std::string holdFile() { return qexTest::simDir() + "/hold-nvml"; }
  std::vector<Json::Value> inventory(int* result = nullptr) {
    // The seeded value shows that the manager replaces the list: if it only appended, an empty
    // inventory would come back with one element.
    std::vector<Json::Value> list{Json::Value("replaced")};
    int r = manager->getInventoryJsonObject(list);
    if (result) *result = r;
    return list;
  }

  std::unique_ptr<GPUResourceManager> manager;
};

TEST_F(GPUManager, RefreshInterval) {
  const size_t before = logged("Undefined interval. Reset to default.");
  // 0 and -5 fall back to 43200 seconds, 12 hours, and log the reset; INT64_MAX is capped at 366 *
  // 24 * 3600 = 31622400 seconds without that message.
  struct Case {
    int64_t configured, used;
  } cases[] = {{0, 43200}, {-5, 43200}, {1, 1}, {600, 600}, {INT64_MAX, 366LL * 24 * 3600}};
  for (const Case& c : cases) EXPECT_EQ(GPUResourceManager::refreshSeconds(c.configured), c.used) << c.configured;
  EXPECT_EQ(logged("Undefined interval. Reset to default."), before + 2);
}

TEST_F(GPUManager, HostWithoutGpus) {
  gputest::setNvml(gpus(""));
  EXPECT_TRUE(manager->isRunning()) << "before the first refresh";
  manager->cacheBuild();
  EXPECT_EQ(manager->getGpuCount(), 0u);
  EXPECT_TRUE(manager->inventoryReady);
  int result = -1;
  EXPECT_TRUE(inventory(&result).empty());
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(manager->isRunning()) << "no GPUs: running at once";
}

TEST_F(GPUManager, GpusThatDisappearKeepTheirObjects) {
  gputest::setNvml(gpus(gpu(kT4) + "," + gpu("0000:3b:00.0")));
  const size_t second = logged("Printing GPU Instance 1:");
  manager->cacheBuild();
  EXPECT_EQ(manager->getGpuCount(), 2u);
  EXPECT_EQ(logged("Printing GPU Instance 1:"), second + 1);
  std::vector<Json::Value> two = inventory();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0]["Oem"]["Description"].asString(), "PCI 0000:af:00.0 r001u01p1i04");
  EXPECT_EQ(two[0]["Model"].asString(), "NVIDIA Tesla T4 16GB PCIe");
  EXPECT_TRUE(manager->isRunning());

  gputest::setNvml(gpus(""));
  manager->cacheBuild();
  EXPECT_EQ(manager->getGpuCount(), 0u);
  // The count follows the refresh down to 0, but the objects of the earlier refresh stay in the
  // inventory.
  EXPECT_EQ(inventory(), two);
}

TEST_F(GPUManager, ReadersGetThePreviousCopyDuringARefresh) {
  manager->cacheBuild();
  const std::vector<Json::Value> before = inventory();
  ASSERT_EQ(before.size(), 1u);
  gputest::setNvml(gpus(gpu("0000:3b:00.0", "\"holdWhile\": \"hold-nvml\"")));
  // Has to exist before the refresh starts; otherwise the refresh could finish unheld and the loop
  // below would never see a 1.
  qexTest::writeFile(holdFile(), "");
  std::thread refresh([this] { manager->cacheBuild(); });
  int result = 0;
  std::vector<Json::Value> during;
  while (result != 1) during = inventory(&result);  // the refresh waits on the hold file
  EXPECT_EQ(during, before);
  std::remove(holdFile().c_str());
  refresh.join();
  std::vector<Json::Value> after = inventory(&result);
  EXPECT_EQ(result, 0);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["Oem"]["Description"].asString(), "PCI 0000:3b:00.0 r001u01p0i01");
}

// Held once its new array is made, a refresh still serves the array of the
// refresh before it: readers get that copy, never the one being finished.
TEST_F(GPUManager, ReadersGetThePreviousCopyUntilTheRefreshEnds) {
  manager->cacheBuild();
  const std::vector<Json::Value> before = inventory();
  ASSERT_EQ(before.size(), 1u);
  std::mutex lock;
  std::condition_variable changed;
  bool held = false, released = false;
  // Runs on the refresh thread: it reports held, then sleeps until released. The wait gives up the
  // mutex meanwhile, which lets the test thread take it.
  manager->setArrayMadePause([&] {
    std::unique_lock<std::mutex> guard(lock);
    held = true;
    changed.notify_all();
    changed.wait(guard, [&] { return released; });
  });
  gputest::setNvml(gpus(gpu("0000:3b:00.0")));
  std::thread refresh([this] { manager->cacheBuild(); });
  {
    std::unique_lock<std::mutex> guard(lock);
    // The predicate also covers a hook that ran first: held is then already true, and the wait
    // returns at once instead of missing the notification.
    changed.wait(guard, [&] { return held; });
  }
  int result = 0;
  EXPECT_EQ(inventory(&result), before) << "the array of the refresh being finished";
  EXPECT_EQ(result, 1);
  {
    std::lock_guard<std::mutex> guard(lock);
    released = true;
  }
  changed.notify_all();
  refresh.join();
  std::vector<Json::Value> after = inventory(&result);
  EXPECT_EQ(result, 0);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["Oem"]["Description"].asString(), "PCI 0000:3b:00.0 r001u01p0i01");
  // The hook refers to locals of this test, and the fixture's manager outlives them.
  manager->setArrayMadePause(nullptr);
}

TEST_F(GPUManager, LastReadinessIterationAsksForOnePush) {
  const char* const push = "GPU RM requesting cache push.";
  const size_t before = logged(push);
  EXPECT_FALSE(manager->isInventoryReady(7));
  EXPECT_FALSE(manager->pushRequested);
  // Iteration 7 asks for nothing; 8 sets the request, which the next cacheBuild uses up.
  EXPECT_FALSE(manager->isInventoryReady(8));
  EXPECT_TRUE(manager->pushRequested);
  manager->cacheBuild();
  EXPECT_FALSE(manager->pushRequested);
  EXPECT_TRUE(manager->isInventoryReady(8));
  manager->cacheBuild();
  // Two builds, one push: at the second isInventoryReady(8) the inventory was ready, so no new
  // request was made.
  EXPECT_EQ(logged(push), before + 1);
}

TEST_F(GPUManager, LoopRefreshesOnItsIntervalAndStopsWithoutWaiting) {
  const size_t counts = gputest::calls("nvmlDeviceGetCount");
  const size_t interval = logged("Refresh interval = [1].");
  std::thread loop([this] { manager->init(); });
  // The first pass refreshes at once, the next after one interval.
  while (gputest::calls("nvmlDeviceGetCount") < counts + 2) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Two refreshes have begun by now, yet the interval is logged once for the loop, not once per
  // pass.
  EXPECT_EQ(logged("Refresh interval = [1]."), interval + 1);

  // A stop during a refresh returns at once; the loop ends after it.
  gputest::setNvml(gpus(gpu(kT4, "\"holdWhile\": \"hold-nvml\"")));
  qexTest::writeFile(holdFile(), "");
  int result = 0;
  while (result != 1) inventory(&result);
  // The hold file goes only after this call returns, on the same thread: a stop that waited for
  // the refresh to end would hang here.
  manager->stopResourceManagerJob();
  std::remove(holdFile().c_str());
  loop.join();
  EXPECT_EQ(inventory().size(), 1u);
  // The collector was told to stop: a later pass lists no GPU.
  const size_t stopped = logged("Stop signal received from GPU RM.");
  manager->cacheBuild();
  EXPECT_EQ(logged("Stop signal received from GPU RM."), stopped + 1);
}

TEST_F(GPUManager, StopBeforeTheLoopEndsItAtItsFirstPass) {
  manager->stopResourceManagerJob();
  const size_t counts = gputest::calls("nvmlDeviceGetCount");
  // Runs on the test's own thread, so the test can go on only because the loop honours a stop made
  // before it began.
  manager->init();
  EXPECT_EQ(gputest::calls("nvmlDeviceGetCount"), counts) << "no refresh after a stop";
}

}  // namespace
