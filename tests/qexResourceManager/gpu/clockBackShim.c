/* Preloaded into the clock test: a wall clock that goes one hour back at
 * every read. The monotonic clock is left alone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>

static long long reads;

static time_t wallSeconds(void) {
  return (time_t)(1700000000LL - 3600LL * __atomic_add_fetch(&reads, 1, __ATOMIC_RELAXED));
}

time_t time(time_t* out) {
  time_t now = wallSeconds();
  if (out) *out = now;
  return now;
}

int gettimeofday(struct timeval* tv, void* tz) {
  (void)tz;
  if (tv) {
    tv->tv_sec = wallSeconds();
    tv->tv_usec = 0;
  }
  return 0;
}

int clock_gettime(clockid_t id, struct timespec* ts) {
  static int (*real)(clockid_t, struct timespec*);
  if (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE) {
    ts->tv_sec = wallSeconds();
    ts->tv_nsec = 0;
    return 0;
  }
  if (!real) real = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
  return real(id, ts);
}
