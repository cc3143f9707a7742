/*
 * Wraps a condition variable whose deadlines are whole seconds on the monotonic clock, so a
 * deadline must be built from now() here and not from wall-clock time.
 */
#include "qexMonotonicCondition.h"

#include <ctime>

qexMonotonicCondition::qexMonotonicCondition() {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&cond, &attr);
  pthread_condattr_destroy(&attr);
}

// The caller holds the mutex and checks its condition again after a return of 0, since wake-ups
// can be spurious; ETIMEDOUT means the deadline has passed.
int qexMonotonicCondition::waitUntil(pthread_mutex_t& mutex, int64_t deadline) {
  timespec at{};
  at.tv_sec = static_cast<time_t>(deadline);
  return pthread_cond_timedwait(&cond, &mutex, &at);
}

bool qexMonotonicCondition::now(int64_t& seconds) {
  timespec t{};
  if (clock_gettime(CLOCK_MONOTONIC, &t) != 0) return false;
  seconds = static_cast<int64_t>(t.tv_sec);
  return true;
}

int64_t qexMonotonicCondition::nowSeconds() {
  int64_t seconds = 0;
  return now(seconds) ? seconds : 0;
}
