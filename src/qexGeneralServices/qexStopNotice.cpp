#include "qexStopNotice.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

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

static_assert(std::atomic<bool>::is_always_lock_free, "the notice is raised from a signal handler");

}  // namespace

namespace qexStopNotice {

void raise() {
  if (stopRaised.exchange(true)) return;
  if (notice.ends[1] < 0) return;
  // The thread the signal interrupted may be about to read errno.
  const int savedErrno = errno;
  const char byte = 1;
  ssize_t written = write(notice.ends[1], &byte, 1);
  (void)written;  // nothing more a signal handler could do about it
  errno = savedErrno;
}

bool raised() { return stopRaised.load(); }

int descriptor() { return notice.ends[0]; }

}  // namespace qexStopNotice
