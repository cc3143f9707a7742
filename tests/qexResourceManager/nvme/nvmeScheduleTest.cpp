// The NVMe manager's two timing rules: the wait step of a refresh interval
// and whether a wake-up polls the SMART logs. The loop that applies them is
// driven on a host by the loop and poll tests.
#include <gtest/gtest.h>

#include "NVMeResourceManager.h"

namespace {

const int64_t kNever = NVMeResourceManager::kNeverPolled;

TEST(NvmeSchedule, WaitStepIsTheGcdOfRefreshAndPollInterval) {
  struct Case {
    int64_t refresh, step;
  } cases[] = {{30, 10}, {15, 5}, {25, 5}, {7, 1}, {2, 2}, {0, 10}, {10, 10}, {60, 10}, {43200, 10}};
  for (const Case& c : cases) EXPECT_EQ(NVMeResourceManager::waitStepSeconds(c.refresh), c.step) << c.refresh;
}

// A wake-up polls when no pass has ended yet, or 10 s or more after the end
// of the last one (a pass that ran long moves the next one on).
TEST(NvmeSchedule, PollDueTenSecondsAfterTheLastPassEnded) {
  struct Case {
    int64_t now, lastPoll;
    bool due;
  } cases[] = {
      {1, kNever, true},    {5000, kNever, true}, {13, 4, false},     {14, 4, true},
      {4, 4, false},        {5009, 5000, false},  {5010, 5000, true}, {5011, 5000, true},
      {5000, 5001, false},  // a pass that ended after this wake-up's second
  };
  for (const Case& c : cases)
    EXPECT_EQ(NVMeResourceManager::pollDue(c.now, c.lastPoll), c.due) << c.now << " after " << c.lastPoll;
}

}  // namespace
