#include "qexCommandRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "qexFileDescriptor.h"
#include "qexLog.h"
#include "qexStreamReader.h"
#include "qexToolProcess.h"

namespace {

const char kTag[] = "QEX_COMMAND";
using Clock = std::chrono::steady_clock;
using qexCommandRunner::Outcome;


// The daemon's own notice answers from memory; a descriptor of the caller's
// is polled.
bool stopBegun(int stopDescriptor) {
  if (stopDescriptor == qexStopNotice::descriptor()) return qexStopNotice::raised();
  if (stopDescriptor < 0) return false;
  struct pollfd p = {stopDescriptor, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

// Milliseconds left until the time point, rounded up so that a poll waits
// until it has passed, for poll (0 when it has passed).
int millisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return static_cast<int>(std::min<long long>(left, 60 * 1000));
}

// The tool's output as it is read, within the bound.
class OutputTaker {
 public:
  enum class Step { More, Ended, TooLarge, Failed };

  OutputTaker(int fd, size_t bound, std::string& text) : fd_(fd), bound_(bound), text_(text) {}

  // One read after a poll gave revents for the pipe.
  Step take(short revents, int& error) {
    if ((revents & POLLIN) == 0) {
      if ((revents & POLLNVAL) != 0) {
        error = EBADF;
        return Step::Failed;
      }
      return (revents & (POLLHUP | POLLERR)) != 0 ? Step::Ended : Step::More;
    }
    const size_t room = bound_ - taken_;
    // One byte past the bound tells that there is more.
    const size_t want = room < sizeof buffer_ ? room + 1 : sizeof buffer_;
    const ssize_t got = read(fd_, buffer_, want);
    if (got == 0) return Step::Ended;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) return Step::More;
      error = errno;
      return Step::Failed;
    }
    qexAppendWithoutNul(text_, buffer_, std::min(room, static_cast<size_t>(got)));
    taken_ += static_cast<size_t>(got);
    if (taken_ > bound_) return Step::TooLarge;
    // No writer was left at the poll and the read found less than it asked
    // for: the pipe is empty for good.
    if ((revents & POLLHUP) != 0 && static_cast<size_t>(got) < want) return Step::Ended;
    return Step::More;
  }

  // Takes what is in the pipe now, without waiting for whoever still holds
  // its write end.
  Step drain(int& error) {
    for (;;) {
      struct pollfd p = {fd_, POLLIN, 0};
      const int rc = poll(&p, 1, 0);
      if (rc < 0 && errno == EINTR) continue;
      if (rc < 0) {
        error = errno;
        return Step::Failed;
      }
      if (rc == 0) return Step::Ended;
      const Step step = take(p.revents, error);
      if (step != Step::More) return step;
    }
  }

 private:
  int fd_;
  size_t bound_;
  size_t taken_ = 0;
  std::string& text_;
  char buffer_[65536];
};

Outcome outcomeOf(OutputTaker::Step step) {
  switch (step) {
    case OutputTaker::Step::TooLarge: return Outcome::TooLarge;
    case OutputTaker::Step::Failed: return Outcome::ReadFailed;
    default: return Outcome::Completed;
  }
}

// Reads the tool's output until the shell has exited and what it wrote is
// read, within the deadline and the bound, unless the stop begins first.
// One poll per step watches the output, the shell and the stop together.
// When the shell has exited and others of its group still hold the output,
// they are killed and what is in the pipe is taken.
Outcome watch(qexToolProcess& tool, int fd, Clock::time_point deadline, const qexCommandRunner::Limits& limits,
              std::string& text, int& error) {
  OutputTaker output(fd, limits.outputBound, text);
  const bool notice = limits.stopDescriptor == qexStopNotice::descriptor();
  const bool looking = tool.exitDescriptor() < 0;
  bool open = true;
  int step = 1;
  Clock::time_point nextLook = Clock::now() + std::chrono::milliseconds(step);
  for (;;) {
    int timeout = millisecondsLeft(deadline);
    if (looking) timeout = std::min(timeout, millisecondsLeft(nextLook));
    struct pollfd waits[3] = {
        {open ? fd : -1, POLLIN, 0}, {tool.exitDescriptor(), POLLIN, 0}, {limits.stopDescriptor, POLLIN, 0}};
    const int rc = poll(waits, 3, timeout);
    if (rc < 0 && errno != EINTR) {
      error = errno;
      return Outcome::ReadFailed;
    }
    if (rc < 0) continue;
    if (waits[2].revents != 0 || (notice && qexStopNotice::raised())) return Outcome::Stopped;
    if (open && waits[0].revents != 0) {
      const OutputTaker::Step taken = output.take(waits[0].revents, error);
      if (taken == OutputTaker::Step::Ended) open = false;
      if (taken == OutputTaker::Step::TooLarge || taken == OutputTaker::Step::Failed) return outcomeOf(taken);
    }
    bool exited = waits[1].revents != 0;
    if (looking && (!open || Clock::now() >= nextLook)) {
      exited = tool.exitedNow();
      step = std::min(step * 2, qexToolProcess::kLookStepLimitMs);
      nextLook = Clock::now() + std::chrono::milliseconds(step);
    }
    if (exited) {
      if (!open) return Outcome::Completed;
      tool.killGroup();
      return outcomeOf(output.drain(error));
    }
    if (Clock::now() >= deadline) return Outcome::TimedOut;
  }
}

int errnoOf(Outcome outcome, int error) {
  switch (outcome) {
    case Outcome::Stopped: return ECANCELED;
    case Outcome::TimedOut: return ETIMEDOUT;
    case Outcome::TooLarge: return EFBIG;
    default: return error;
  }
}

void logFailure(const std::string& command, Outcome outcome, int error, const qexCommandRunner::Limits& limits) {
  const char* what = qexCommandRunner::outcomeText(outcome);
  if (outcome == Outcome::Stopped) {
    QEX_LOG_INFO(kTag, "Command [%s] %s: the daemon is stopping", command.c_str(), what);
  } else if (outcome == Outcome::TimedOut) {
    QEX_LOG_ERROR(kTag, "Command [%s] %s after %lld ms and was ended", command.c_str(), what,
                  static_cast<long long>(limits.timeLimit.count()));
  } else if (outcome == Outcome::TooLarge) {
    QEX_LOG_ERROR(kTag, "Command [%s] gave %s (over %zu bytes) and was ended", command.c_str(), what,
                  limits.outputBound);
  } else {
    QEX_LOG_ERROR(kTag, "Command [%s] %s: %s", command.c_str(), what, std::strerror(error));
  }
}

qexCommandRunner::Result failed(const std::string& command, qexCommandRunner::Result result, int error,
                                const qexCommandRunner::Limits& limits) {
  error = errnoOf(result.outcome, error);
  logFailure(command, result.outcome, error, limits);
  result.status = -1;
  errno = error;
  return result;
}

}  // namespace

namespace qexCommandRunner {

Result run(const std::string& command, const Limits& limits) {
  Result result;
  if (stopBegun(limits.stopDescriptor)) {
    QEX_LOG_INFO(kTag, "Command [%s] not started: the daemon is stopping", command.c_str());
    errno = ECANCELED;
    return result;
  }
  const Clock::time_point deadline = Clock::now() + limits.timeLimit;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return failed(command, result, errno, limits);
  qexFileDescriptor output(ends[0]);
  qexToolProcess tool;
  {
    qexFileDescriptor writeEnd(ends[1]);
    if (!tool.start(command, writeEnd.get())) return failed(command, result, errno, limits);
  }
  int error = 0;
  result.outcome = watch(tool, output.get(), deadline, limits, result.output, error);
  const pid_t shell = tool.pid();
  const int status = tool.end(result.outcome == Outcome::Completed);
  if (status == -1 && result.outcome != Outcome::Completed) {
    QEX_LOG_WARNING(kTag, "Command [%s]: its shell (pid %d) had not ended %lld ms after it was killed; it is "
                    "reaped later", command.c_str(), static_cast<int>(shell),
                    static_cast<long long>(qexToolProcess::kReapBound.count()));
  }
  if (result.outcome == Outcome::Completed) {
    result.status = status;
    return result;
  }
  return failed(command, result, error, limits);
}

const char* outcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::Completed: return "completed";
    case Outcome::NotStarted: return "not started";
    case Outcome::TimedOut: return "timed out";
    case Outcome::TooLarge: return "too much output";
    case Outcome::Stopped: return "stopped";
    case Outcome::ReadFailed: return "output not readable";
  }
  return "unknown";
}

}  // namespace qexCommandRunner
