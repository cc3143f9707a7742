// A condition variable whose timed waits run on the monotonic clock, so that
// setting the wall clock back or forth neither stretches nor cuts a wait.
#ifndef QEX_MONOTONIC_CONDITION_H
#define QEX_MONOTONIC_CONDITION_H

#include <pthread.h>

#include <cstdint>

class qexMonotonicCondition {
 public:
  qexMonotonicCondition();
  // Kept for the life of the process: a thread may still wait at exit.
  ~qexMonotonicCondition() = default;
  qexMonotonicCondition(const qexMonotonicCondition&) = delete;
  qexMonotonicCondition& operator=(const qexMonotonicCondition&) = delete;

  void signal() { pthread_cond_signal(&cond); }
  // Waits with mutex held until signalled or the monotonic time deadline
  // (seconds) has come; the result of pthread_cond_timedwait.
  int waitUntil(pthread_mutex_t& mutex, int64_t deadline);

  // The monotonic clock in whole seconds; false (errno set) when it cannot be read.
  static bool now(int64_t& seconds);
  // The same, 0 when the clock cannot be read.
  static int64_t nowSeconds();

 private:
  pthread_cond_t cond;
};

#endif
