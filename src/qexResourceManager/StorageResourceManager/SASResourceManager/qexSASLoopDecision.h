// What the SAS resource manager's refresh loop does after one wait: rebuild
// the cache, poll the devices, both or neither. Kept apart from the loop so
// that the timetable can be read and checked on its own.
#ifndef QEX_SAS_LOOP_DECISION_H
#define QEX_SAS_LOOP_DECISION_H

#include <cstdint>

struct qexSASLoopDecision {
  bool rebuild;
  bool poll;
};

// The wait step in seconds for a refresh interval and the 10-second poll:
// their greatest common divisor, 10 when that is not positive.
int64_t sasLoopWaitStep(int64_t refreshSeconds, int64_t pollSeconds);

// timedOut: the wait reached its deadline (seconds); otherwise it was woken.
// A wake-up rebuilds only on request and never polls.
qexSASLoopDecision decideSASLoopStep(bool timedOut, int64_t deadline, int64_t lastRefreshTime, int64_t lastPollTime,
                                     int64_t refreshSeconds, bool refreshRequested);

#endif
