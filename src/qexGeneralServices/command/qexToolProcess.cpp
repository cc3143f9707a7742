#include "qexToolProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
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

// What the child of vfork needs, made before it: it shares the daemon's
// memory until it has executed the shell, so it only makes system calls.
struct ShellPlan {
  int outputEnd;
  char* const* argv;
  sigset_t defaults;  // set back to their default action whatever they are
  sigset_t none;
  // Written by the child when it could not become the shell.
  volatile int error = 0;
};

[[noreturn]] void failInChild(ShellPlan& plan) {
  plan.error = errno != 0 ? errno : ECHILD;
  _exit(127);
}

// In the child of vfork: the shell's signals, group and descriptors, then the
// shell. A handler of the daemon's is set back to the default before any
// signal is let through: it would run in the daemon's memory.
[[noreturn]] void becomeShell(ShellPlan& plan) {
  struct sigaction defaultAction = {};
  defaultAction.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) {
    struct sigaction old = {};
    if (sigismember(&plan.defaults, s) == 1 ||
        (sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN)) {
      sigaction(s, &defaultAction, nullptr);
    }
  }
  if (setpgid(0, 0) != 0) failInChild(plan);
  const int input = open("/dev/null", O_RDONLY);
  if (input < 0 || (input != 0 && dup2(input, 0) != 0)) failInChild(plan);
  // An output end that is 1 already only loses its close-on-exec.
  if (plan.outputEnd == 1 ? fcntl(1, F_SETFD, 0) != 0 : dup2(plan.outputEnd, 1) != 1) failInChild(plan);
  // Whatever the daemon holds open without close-on-exec (its logs,
  // devices, sockets) stays with the daemon.
  if (close_range(3, ~0U, 0) != 0) {
    struct rlimit limit = {};
    const rlim_t top = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
    for (rlim_t fd = 3; fd < top && fd < 65536; ++fd) close(static_cast<int>(fd));
  }
  sigprocmask(SIG_SETMASK, &plan.none, nullptr);
  execve(plan.argv[0], plan.argv, environ);
  failInChild(plan);
}

// vfork, the child becoming the shell: the daemon's thread waits until the
// shell is executed (or the child failed), and no copy of the daemon's
// memory is made.
pid_t forkShell(ShellPlan& plan) {
  const pid_t pid = vfork();
  if (pid == 0) becomeShell(plan);
  return pid;
}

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
  char shell[] = "/bin/sh", dashC[] = "-c";
  std::string line = command;
  char* argv[] = {shell, dashC, &line[0], nullptr};
  ShellPlan plan;
  plan.outputEnd = outputEnd;
  plan.argv = argv;
  sigemptyset(&plan.none);
  sigemptyset(&plan.defaults);
  for (int s : kDefaultSignals) sigaddset(&plan.defaults, s);
  // No signal reaches the child before its handlers are the default ones.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  const pid_t pid = forkShell(plan);
  const int forkError = errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) {
    errno = forkError;
    return false;
  }
  if (plan.error != 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    errno = plan.error;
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
  // Without a process descriptor: looks in steps that grow to kLookStepLimitMs.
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
    step = std::min(step * 2, kLookStepLimitMs);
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
