#include "qexStopNotice.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace {

// Made before main, so that a signal handler never has to make it.
struct NoticePipe {
  int ends[2] = {-1, -1};
  NoticePipe() {
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) ends[0] = ends[1] = -1;
  }
};

NoticePipe notice;
std::atomic<bool> stopRaised{false};
// The monotonic time of the stop in nanoseconds, set before stopRaised.
std::atomic<int64_t> stopBeganNs{0};
std::atomic<bool> stopTimed{false};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free,
              "the notice is raised from a signal handler");
// steady_clock is the monotonic clock the handler reads.
static_assert(std::chrono::steady_clock::is_steady, "the stop's time is monotonic");

int64_t monotonicNs() {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return -1;
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

namespace qexStopNotice {

void raise() {
  if (stopRaised.load()) return;
  // The thread the signal interrupted may be about to read errno.
  const int savedErrno = errno;
  // The time goes in before the stop is published: whoever sees the stop
  // sees its deadline.
  const int64_t began = monotonicNs();
  if (began >= 0) {
    stopBeganNs.store(began);
    stopTimed.store(true);
  }
  if (!stopRaised.exchange(true) && notice.ends[1] >= 0) {
    const char byte = 1;
    ssize_t written = write(notice.ends[1], &byte, 1);
    (void)written;  // nothing more a signal handler could do about it
  }
  errno = savedErrno;
}

bool raised() { return stopRaised.load(); }

int descriptor() { return notice.ends[0]; }

Clock::time_point sendingDeadline() {
  if (!stopRaised.load()) return Clock::time_point::max();
  // A clock that could not be read at the stop leaves no sending time.
  if (!stopTimed.load()) return Clock::time_point::min();
  const auto began = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
      std::chrono::nanoseconds(stopBeganNs.load())));
  return began + kSendingTime;
}

bool sendingTimeOver() { return stopRaised.load() && Clock::now() >= sendingDeadline(); }

}  // namespace qexStopNotice
