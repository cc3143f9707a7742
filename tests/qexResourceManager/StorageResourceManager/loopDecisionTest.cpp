// The refresh loop's timetable: wait step and rebuild/poll decision.
#include <gtest/gtest.h>

#include "qexSASLoopDecision.h"

namespace {

// Checks the refresh loop's timing with literal seconds, without a thread or a clock: first how
// long one wait lasts, then what is due when it ends. The step is the greatest common divisor of
// interval and 10, so refreshes and polls both fall on a step; 45 gives 5.
TEST(SASLoop, WaitStep) {
  EXPECT_EQ(10, sasLoopWaitStep(60, 10));
  EXPECT_EQ(5, sasLoopWaitStep(45, 10));
  EXPECT_EQ(10, sasLoopWaitStep(0, 10));
  EXPECT_EQ(1, sasLoopWaitStep(7, 10));
  EXPECT_EQ(10, sasLoopWaitStep(-45, 10));  // a negative interval must not make the loop spin
}

TEST(SASLoop, DecisionAfterEachWait) {
  struct Case {
    const char* name;
    bool timedOut;
    // The deadline serves as the current time: with refresh 60 and a build at 1000, 1059 is too
    // early and 1060 is due.
    int64_t deadline, lastRefresh, lastPoll, refresh;
    // A request forces a rebuild even without a timeout; an early wake without one does nothing,
    // however old the last refresh.
    bool requested;
    bool rebuild, poll;
  } cases[] = {
      {"60: 10 s after a build and a poll", true, 1010, 1000, 1000, 60, false, false, true},
      {"60: a minute after the build", true, 1060, 1000, 1050, 60, false, true, true},
      {"60: 59 s after the build", true, 1059, 1000, 1049, 60, false, false, true},
      {"45: first 5 s step polls not", true, 1005, 1000, 1000, 45, false, false, false},
      {"45: second step polls", true, 1010, 1000, 1000, 45, false, false, true},
      {"45: rebuild after 45 s", true, 1045, 1000, 1040, 45, false, true, false},
      {"0: every expired wait rebuilds", true, 1010, 1000, 1000, 0, false, true, true},
      {"never polled yet", true, 1010, 1005, 0, 60, false, false, true},
      {"request seen at the deadline", true, 1010, 1005, 1005, 60, true, true, false},
      {"woken by a request", false, 1010, 0, 0, 60, true, true, false},
      {"woken without a request", false, 1010, 0, 0, 0, false, false, false},
  };
  for (const Case& c : cases) {
    qexSASLoopDecision d = decideSASLoopStep(c.timedOut, c.deadline, c.lastRefresh, c.lastPoll, c.refresh, c.requested);
    EXPECT_EQ(c.rebuild, d.rebuild) << c.name;
    EXPECT_EQ(c.poll, d.poll) << c.name;
  }
}

}  // namespace
