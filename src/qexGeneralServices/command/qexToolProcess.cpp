#include "qexToolProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Signals a tool gets back at their default action whatever the daemon does
// with them (an ignored SIGPIPE would be inherited through exec).
const int kDefaultSignals[] = {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2};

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

// Set once the system said it has no process descriptors: not asked again.
std::atomic<bool> noProcessDescriptors{false};

int openProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  if (noProcessDescriptors.load(std::memory_order_relaxed)) return -1;
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) noProcessDescriptors.store(true, std::memory_order_relaxed);
  return fd;
#else
  (void)pid;
  return -1;
#endif
}

// Shells that did not end within the reap bound after their group was
// killed, for a later start to reap.
std::mutex leftOverLock;
std::vector<pid_t> leftOvers;
std::atomic<bool> anyLeftOver{false};

void leaveForLater(pid_t pid) {
  std::lock_guard<std::mutex> hold(leftOverLock);
  leftOvers.push_back(pid);
  anyLeftOver.store(true);
}

}  // namespace

constexpr std::chrono::milliseconds qexToolProcess::kReapBound;

qexToolProcess::~qexToolProcess() {
  if (pid_ > 0) end(false);
}

bool qexToolProcess::start(const std::string& command, int outputEnd) {
  reapLeftOvers();
  SpawnSettings settings(outputEnd);
  if (settings.error != 0) {
    errno = settings.error;
    return false;
  }
  char shell[] = "/bin/sh", dashC[] = "-c";
  std::string line = command;
  char* argv[] = {shell, dashC, &line[0], nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, shell, &settings.actions, &settings.attributes, argv, environ);
  if (rc != 0) {
    errno = rc;
    return false;
  }
  pid_ = pid;
  groupKilled_ = false;
  // The shell cannot have been reaped yet: the descriptor is of this shell.
  exitDescriptor_.reset(openProcessDescriptor(pid));
  return true;
}

bool qexToolProcess::exitedNow() const {
  if (pid_ <= 0) return true;
  siginfo_t info;
  info.si_pid = 0;
  while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
    if (errno != EINTR) return true;  // not a child of ours any more: nothing to wait for
  }
  return info.si_pid == pid_;
}

bool qexToolProcess::awaitExit(std::chrono::milliseconds bound) const {
  const Clock::time_point deadline = Clock::now() + bound;
  // Without a process descriptor: looks in steps that grow to 50 ms.
  int step = 1;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (exitDescriptor() >= 0) {
      struct pollfd p = {exitDescriptor(), POLLIN, 0};
      const int rc = poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
      if (rc > 0) return true;
      if (rc < 0 && errno == EINTR) continue;
      return false;
    }
    if (exitedNow()) return true;
    if (left <= 0) return false;
    poll(nullptr, 0, static_cast<int>(std::min<long long>(step, left)));
    step = std::min(step * 2, 50);
  }
}

void qexToolProcess::killGroup() {
  if (pid_ <= 0 || groupKilled_) return;
  kill(-pid_, SIGKILL);
  groupKilled_ = true;
}

int qexToolProcess::end(bool exited) {
  if (pid_ <= 0) return -1;
  // Before the reap: while the shell is not reaped its id cannot be another
  // process's, nor the id of another group.
  killGroup();
  const bool ended = exited || awaitExit(kReapBound);
  const pid_t pid = pid_;
  pid_ = -1;
  exitDescriptor_.reset();
  if (!ended) {
    leaveForLater(pid);
    return -1;
  }
  int status = -1;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

void qexToolProcess::reapLeftOvers() {
  if (!anyLeftOver.load()) return;
  std::lock_guard<std::mutex> hold(leftOverLock);
  leftOvers.erase(std::remove_if(leftOvers.begin(), leftOvers.end(),
                                 [](pid_t pid) {
                                   int status = 0;
                                   const pid_t rc = waitpid(pid, &status, WNOHANG);
                                   return rc == pid || (rc < 0 && errno == ECHILD);
                                 }),
                  leftOvers.end());
  anyLeftOver.store(!leftOvers.empty());
}
