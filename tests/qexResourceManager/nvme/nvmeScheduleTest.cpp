// The NVMe manager's loop timing on simulated time: it wakes every wait
// step and polls the SMART logs every 10 seconds, whatever the refresh
// interval, the first time at its first wake-up.
#include <gtest/gtest.h>

#include <vector>

#include "NVMeResourceManager.h"

namespace {

// The seconds (from the loop's start) at which a minute of wake-ups polls;
// each poll pass ends the second it starts.
std::vector<int64_t> pollsInAMinute(int64_t step) {
  const int64_t start = 5000;
  std::vector<int64_t> polls;
  int64_t lastPoll = NVMeResourceManager::kNeverPolled;
  for (int64_t now = start + step; now <= start + 60; now += step) {
    if (!NVMeResourceManager::pollDue(now, lastPoll)) continue;
    polls.push_back(now - start);
    lastPoll = now;
  }
  return polls;
}

TEST(NvmeSchedule, PollsEveryTenSecondsAtEveryWaitStep) {
  struct Case {
    int64_t refresh;
    int64_t step;
    std::vector<int64_t> polls;
  } cases[] = {
      {30, 10, {10, 20, 30, 40, 50, 60}},
      {15, 5, {5, 15, 25, 35, 45, 55}},
      {25, 5, {5, 15, 25, 35, 45, 55}},
      {7, 1, {1, 11, 21, 31, 41, 51}},
      {2, 2, {2, 12, 22, 32, 42, 52}},
      {0, 10, {10, 20, 30, 40, 50, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refresh);
    EXPECT_EQ(NVMeResourceManager::waitStepSeconds(c.refresh), c.step);
    EXPECT_EQ(pollsInAMinute(c.step), c.polls);
  }
}

TEST(NvmeSchedule, APollPassThatRanLongIsFollowedTenSecondsAfterItEnded) {
  // Wake-ups every second; the pass at 1 ended at 4.
  EXPECT_TRUE(NVMeResourceManager::pollDue(1, NVMeResourceManager::kNeverPolled));
  EXPECT_FALSE(NVMeResourceManager::pollDue(13, 4));
  EXPECT_TRUE(NVMeResourceManager::pollDue(14, 4));
}

}  // namespace
