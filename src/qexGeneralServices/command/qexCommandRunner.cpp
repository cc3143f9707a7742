#include "qexCommandRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "qexFileDescriptor.h"
#include "qexLog.h"
#include "qexStreamReader.h"

extern char** environ;

namespace {

const char kTag[] = "QEX_COMMAND";
using Clock = std::chrono::steady_clock;
using qexCommandRunner::Outcome;

// Signals a tool gets back at their default action whatever the daemon does
// with them (an ignored SIGPIPE would be inherited through exec).
const int kDefaultSignals[] = {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2};

bool readable(int fd) {
  if (fd < 0) return false;
  struct pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool stopBegun(int stopDescriptor) {
  if (stopDescriptor == qexStopNotice::descriptor() && qexStopNotice::raised()) return true;
  return readable(stopDescriptor);
}

// Milliseconds left until the deadline, for poll (0 when it has passed).
int millisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return static_cast<int>(std::min<long long>(left, 60 * 1000));
}

// Spawn settings that live as long as the spawn call.
struct SpawnSettings {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  int error = 0;

  explicit SpawnSettings(int outputEnd) {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : kDefaultSignals) sigaddset(&defaults, s);
    const int steps[] = {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0),
        posix_spawn_file_actions_adddup2(&actions, outputEnd, 1),
        // Whatever the daemon holds open without close-on-exec (its logs,
        // devices, sockets) stays with the daemon.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3),
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
        posix_spawnattr_setpgroup(&attributes, 0),
        posix_spawnattr_setsigmask(&attributes, &none),
        posix_spawnattr_setsigdefault(&attributes, &defaults),
    };
    for (int rc : steps) error = error != 0 ? error : rc;
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
};

// Starts the shell with its output into a new pipe; the pid, or -1 with
// errno set. readEnd receives the pipe's read end.
pid_t spawnShell(const std::string& command, qexFileDescriptor& readEnd) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  readEnd.reset(ends[0]);
  qexFileDescriptor writeEnd(ends[1]);
  SpawnSettings settings(writeEnd.get());
  if (settings.error != 0) {
    errno = settings.error;
    return -1;
  }
  char shell[] = "/bin/sh", dashC[] = "-c";
  std::string line = command;
  char* argv[] = {shell, dashC, &line[0], nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, shell, &settings.actions, &settings.attributes, argv, environ);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return pid;
}

// Reads the tool's output to its end, within the deadline and the bound,
// unless the stop begins first.
Outcome readOutput(int fd, Clock::time_point deadline, const qexCommandRunner::Limits& limits, std::string& text,
                   int& error) {
  char buffer[65536];
  size_t taken = 0;
  for (;;) {
    struct pollfd waits[2] = {{fd, POLLIN, 0}, {limits.stopDescriptor, POLLIN, 0}};
    const int rc = poll(waits, limits.stopDescriptor >= 0 ? 2 : 1, millisecondsLeft(deadline));
    if (rc < 0 && errno != EINTR) {
      error = errno;
      return Outcome::ReadFailed;
    }
    if (stopBegun(limits.stopDescriptor)) return Outcome::Stopped;
    if (rc <= 0 || (waits[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
      if (Clock::now() >= deadline) return Outcome::TimedOut;
      continue;
    }
    const size_t want = std::min(sizeof buffer, limits.outputBound - taken + 1);
    const ssize_t got = read(fd, buffer, want);
    if (got == 0) return Outcome::Completed;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      error = errno;
      return Outcome::ReadFailed;
    }
    const size_t room = limits.outputBound - taken;  // want keeps taken within the bound until now
    qexAppendWithoutNul(text, buffer, std::min(room, static_cast<size_t>(got)));
    taken += static_cast<size_t>(got);
    if (taken > limits.outputBound) return Outcome::TooLarge;
  }
}

// Waits for the shell to end once its output has (a shell that closed its
// output may still run), in short steps so that the stop is seen at once.
Outcome awaitExit(pid_t pid, Clock::time_point deadline, int stopDescriptor, int& status) {
  for (;;) {
    const pid_t rc = waitpid(pid, &status, WNOHANG);
    if (rc == pid) return Outcome::Completed;
    if (rc < 0 && errno != EINTR) return Outcome::ReadFailed;
    if (stopBegun(stopDescriptor)) return Outcome::Stopped;
    if (Clock::now() >= deadline) return Outcome::TimedOut;
    struct pollfd p = {stopDescriptor, POLLIN, 0};
    poll(&p, stopDescriptor >= 0 ? 1 : 0, std::min(5, millisecondsLeft(deadline)));
  }
}

// Ends the tool and everything it started, then reaps the shell.
void endProcessGroup(pid_t pid) {
  kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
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
  qexFileDescriptor output;
  const pid_t pid = spawnShell(command, output);
  if (pid < 0) return failed(command, result, errno, limits);
  int error = 0;
  result.outcome = readOutput(output.get(), deadline, limits, result.output, error);
  output.reset();
  if (result.outcome == Outcome::Completed) {
    result.outcome = awaitExit(pid, deadline, limits.stopDescriptor, result.status);
    if (result.outcome == Outcome::Completed) return result;
    error = errno;
  }
  endProcessGroup(pid);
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
