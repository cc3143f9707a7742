/*
 * Works out a refresh loop's timetable; a 45-second refresh and a 10-second poll give a 5-second
 * step, so both fall on a step.
 */
#include "qexSASLoopDecision.h"

#include "qexStorageHelpers.h"

int64_t sasLoopWaitStep(int64_t refreshSeconds, int64_t pollSeconds) {
  int64_t step = compute_gcd(refreshSeconds, pollSeconds);
  return step > 0 ? step : 10;
}

qexSASLoopDecision decideSASLoopStep(bool timedOut, int64_t deadline, int64_t lastRefreshTime, int64_t lastPollTime,
                                     int64_t refreshSeconds, bool refreshRequested) {
  if (!timedOut) return {refreshRequested, false};
  bool rebuild = deadline - lastRefreshTime >= refreshSeconds || refreshRequested;
  // In whole seconds this means at least ten since the last poll.
  bool poll = deadline - lastPollTime > 9;
  return {rebuild, poll};
}
