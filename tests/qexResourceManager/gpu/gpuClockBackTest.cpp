// The GPU refresh loop on a host whose wall clock keeps going back (the
// preloaded shim): refreshes still follow the interval, timed on the
// monotonic clock.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include "GPUResourceManager.h"
#include "gpuTestHost.h"

namespace {

TEST(GPUClockBack, RefreshesFollowTheIntervalWhileTheWallClockGoesBack) {
  gputest::prepareHost();
  const std::time_t first = std::time(nullptr);
  ASSERT_LT(std::time(nullptr), first) << "the wall clock of this test goes back";

  gputest::setNvml(gputest::gpus(gputest::gpu("0000:AF:00.0")));
  GPUResourceManager manager(std::make_unique<qexGPUDataCollector>());
  const size_t counts = gputest::calls("nvmlDeviceGetCount");
  std::thread loop([&manager] { manager.init(); });
  // The first pass refreshes at once; two more need two 1-second intervals
  // (a loop timed on the wall clock would make none of them).
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (gputest::calls("nvmlDeviceGetCount") < counts + 3 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GE(gputest::calls("nvmlDeviceGetCount"), counts + 3) << "refreshes after the first";
  manager.stopResourceManagerJob();
  loop.join();
  std::vector<Json::Value> inventory;
  EXPECT_EQ(manager.getInventoryJsonObject(inventory), 0);
  EXPECT_EQ(inventory.size(), 1u);
}

}  // namespace
