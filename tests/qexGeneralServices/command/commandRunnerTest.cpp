#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "qexCommandRunner.h"
#include "qexFileDescriptor.h"
#include "qexHardwareList.h"
#include "qexStopNotice.h"
#include "qexTestHost.h"
#include "qexToolProcess.h"
#include "qexUtils.h"
#include "qexVmwareOSInterface.h"

namespace {

using qexCommandRunner::Limits;
using qexCommandRunner::Outcome;
using qexCommandRunner::Result;
using Clock = std::chrono::steady_clock;

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Ends a forked child that raised the stop notice. The notice's pipe is
// shared with the test process across the fork: its byte is taken back, so
// that the test process's own runs go on.
[[noreturn]] void endNoticeChild(int failures) {
  char byte;
  if (read(qexStopNotice::descriptor(), &byte, 1) != 1) failures |= 128;
  _exit(failures);
}

// A folder of its own for each test's marker and pid files.
std::string scratch(const char* name) {
  const std::string dir = qexTest::hostRoot() + "/tmp/runner-" + name;
  std::string clear = "rm -rf '" + dir + "'";
  EXPECT_EQ(0, std::system(clear.c_str()));
  EXPECT_EQ(0, mkdir(dir.c_str(), 0755));
  return dir;
}

// True once the process is gone or only a zombie waiting for its parent.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

pid_t pidIn(const std::string& path) {
  pid_t pid = 0;
  EXPECT_TRUE(qexTest::waitFor([&] { return (pid = std::atoi(qexTest::readFile(path).c_str())) > 0; }, 10)) << path;
  return pid;
}

Limits limitsOf(size_t bound, int stopDescriptor = -1, std::chrono::milliseconds time = std::chrono::seconds(20)) {
  Limits limits;
  limits.outputBound = bound;
  limits.stopDescriptor = stopDescriptor;
  limits.timeLimit = time;
  return limits;
}

struct StopPipe {
  qexFileDescriptor readEnd, writeEnd;
  StopPipe() {
    int ends[2];
    EXPECT_EQ(0, pipe2(ends, O_CLOEXEC));
    readEnd.reset(ends[0]);
    writeEnd.reset(ends[1]);
  }
  void raise() { EXPECT_EQ(1, write(writeEnd.get(), "s", 1)); }
};

TEST(CommandRunner, CompletedRunsKeepTheirOutputAndStatus) {
  struct Case {
    const char* what;
    const char* command;
    size_t bound;
    Outcome outcome;
    int status;
    std::string output;
  };
  const Case cases[] = {
      {"lines as printed", "printf 'a\\nb\\n'", 4096, Outcome::Completed, 0, "a\nb\n"},
      {"a pipe in the command line", "printf abc | tr a-c x-z", 4096, Outcome::Completed, 0, "xyz"},
      {"a non-zero exit status as system() gives it", "printf x; exit 3", 4096, Outcome::Completed, 3 << 8, "x"},
      {"a tool the shell cannot find", "no-such-tool-of-qex", 4096, Outcome::Completed, 127 << 8, ""},
      {"NUL bytes left out", "printf 'a\\000b'", 4096, Outcome::Completed, 0, "ab"},
      {"a bound of SIZE_MAX reads all", "printf abc", SIZE_MAX, Outcome::Completed, 0, "abc"},
      {"output of exactly the bound", "head -c 100 /dev/zero | tr '\\000' a", 100, Outcome::Completed, 0,
       std::string(100, 'a')},
      {"one byte past the bound", "head -c 101 /dev/zero | tr '\\000' a", 100, Outcome::TooLarge, -1,
       std::string(100, 'a')},
      {"NUL bytes count against the bound", "head -c 101 /dev/zero", 100, Outcome::TooLarge, -1, ""},
      {"output without end", "yes", 64 * 1024, Outcome::TooLarge, -1, ""},
      {"NUL bytes without end", "cat /dev/zero", 10000, Outcome::TooLarge, -1, ""},
  };
  for (const Case& c : cases) {
    errno = 0;
    Result r = qexCommandRunner::run(c.command, limitsOf(c.bound));
    const int error = errno;
    EXPECT_EQ(c.outcome, r.outcome) << c.what << ": " << qexCommandRunner::outcomeText(r.outcome);
    EXPECT_EQ(c.status, r.status) << c.what;
    if (c.outcome == Outcome::Completed || !c.output.empty()) {
      EXPECT_EQ(c.output, r.output) << c.what;
    }
    EXPECT_LE(r.output.size(), c.bound) << c.what;
    if (c.outcome == Outcome::TooLarge) {
      EXPECT_EQ(EFBIG, error) << c.what;
    }
  }
}

// The tool, and what it started in the background, ends at the time limit.
TEST(CommandRunner, TimeLimitEndsTheWholeProcessGroup) {
  const std::string dir = scratch("limit");
  const auto started = Clock::now();
  Result r = qexCommandRunner::run("sleep 60 & echo $! > " + dir + "/pid; wait",
                                   limitsOf(4096, -1, std::chrono::milliseconds(300)));
  const int error = errno;
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(Outcome::TimedOut, r.outcome);
  EXPECT_EQ(-1, r.status);
  EXPECT_EQ(ETIMEDOUT, error);
  const pid_t grandchild = pidIn(dir + "/pid");
  EXPECT_TRUE(qexTest::waitFor([&] { return ended(grandchild); }, 5)) << "the background sleep was ended too";
}

// A stop while a tool runs ends it, and the processes it started, at once.
TEST(CommandRunner, StopEndsTheToolUnderWay) {
  const std::string dir = scratch("stop");
  StopPipe stop;
  std::thread stopper([&] {
    if (qexTest::waitFor([&] { return exists(dir + "/pid"); }, 10)) stop.raise();
  });
  const auto started = Clock::now();
  Result r = qexCommandRunner::run("sleep 60 & echo $! > " + dir + "/pid; wait", limitsOf(4096, stop.readEnd.get()));
  const int error = errno;
  stopper.join();
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(10)) << "not held until the time limit";
  EXPECT_EQ(Outcome::Stopped, r.outcome);
  EXPECT_EQ(ECANCELED, error);
  const pid_t grandchild = pidIn(dir + "/pid");
  EXPECT_TRUE(qexTest::waitFor([&] { return ended(grandchild); }, 5)) << "the background sleep was ended too";
}

TEST(CommandRunner, NoToolStartsOnceTheStopHasBegun) {
  const std::string dir = scratch("after");
  StopPipe stop;
  stop.raise();
  errno = 0;
  Result r = qexCommandRunner::run("touch " + dir + "/ran", limitsOf(4096, stop.readEnd.get()));
  EXPECT_EQ(ECANCELED, errno);
  EXPECT_EQ(Outcome::NotStarted, r.outcome);
  EXPECT_EQ(-1, r.status);
  EXPECT_FALSE(exists(dir + "/ran"));
}

// The daemon's own notice, raised in a child process of the test (raised
// once, it stays raised): the tool under way ends, the next one never runs.
TEST(CommandRunner, TheProcessWideNoticeStopsRunsByDefault) {
  const std::string dir = scratch("notice");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int failures = qexStopNotice::raised() ? 1 : 0;
    std::thread stopper([&] {
      if (qexTest::waitFor([&] { return exists(dir + "/started"); }, 10)) qexStopNotice::raise();
    });
    Result under = qexCommandRunner::run("touch " + dir + "/started; sleep 60");
    stopper.join();
    Result next = qexCommandRunner::run("touch " + dir + "/next");
    failures |= under.outcome == Outcome::Stopped ? 0 : 2;
    failures |= next.outcome == Outcome::NotStarted ? 0 : 4;
    failures |= qexStopNotice::raised() ? 0 : 8;
    endNoticeChild(failures);
  }
  int status = -1;
  EXPECT_TRUE(qexTest::waitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 30));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "1: raised at first, 2: the run under way went on, 4: a tool ran after the "
                                       "stop, 8: not raised, 128: no notice byte";
  EXPECT_FALSE(exists(dir + "/next"));
  EXPECT_FALSE(qexStopNotice::raised()) << "the child's stop is its own";
}

// Descriptors the process forgot to mark close-on-exec stay with it.
TEST(CommandRunner, ToolsGetOnlyDescriptorsZeroToTwo) {
  qexFileDescriptor leaked(open("/dev/null", O_RDONLY));
  ASSERT_GE(leaked.get(), 3);
  ASSERT_EQ(0, fcntl(leaked.get(), F_GETFD) & FD_CLOEXEC);
  // The shell lists its own descriptors while ls runs (the shell does not
  // replace itself by ls: a command follows).
  Result r = qexCommandRunner::run("ls /proc/$$/fd; true", limitsOf(4096));
  EXPECT_EQ(Outcome::Completed, r.outcome);
  EXPECT_EQ("0\n1\n2\n", r.output);
}

// Runs body in a child process that an alarm ends after seconds; its
// standard input is a pipe that stays open and empty, as a terminal that
// never answers would be. The text body returns (empty when all held), or
// why the child did not finish.
std::string inChild(unsigned seconds, const std::function<std::string()>& body) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return "no pipe for the report";
  const pid_t child = fork();
  if (child < 0) return "no child process";
  if (child == 0) {
    close(report[0]);
    int input[2];
    if (pipe(input) != 0 || dup2(input[0], 0) != 0) _exit(2);
    alarm(seconds);
    const std::string failures = body();
    if (!failures.empty() && write(report[1], failures.data(), failures.size()) < 0) _exit(3);
    _exit(0);
  }
  close(report[1]);
  qexFileDescriptor reportEnd(report[0]);
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(reportEnd.get(), buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  int status = -1;
  if (!qexTest::waitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, seconds + 10.0)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return "the child did not end";
  }
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
    return text + " did not finish within " + std::to_string(seconds) + " s";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return text + " the child failed: status " + std::to_string(status);
  return text;
}

bool gone(pid_t pid) { return !exists("/proc/" + std::to_string(pid)); }

// Makes pidfd_open fail with ENOSYS for this process and what it starts, as
// on a system that has no process descriptors. False where no filter can
// be set.
bool withoutProcessDescriptors() {
#if defined(__x86_64__) && defined(SYS_pidfd_open)
  struct sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) return false;
  return syscall(SYS_pidfd_open, getpid(), 0) < 0 && errno == ENOSYS;
#else
  return false;
#endif
}

// How a run ends: when the shell has exited and what it wrote is read, not
// when everyone holding its output has let go; and whatever is left of the
// tool's process group is ended with it, the shell reaped. Every command
// writes the shell's pid to DIR/shell, and a process it leaves in the
// background writes its pid to DIR/pid.
struct EndCase {
  const char* what;
  const char* command;
  size_t bound;
  std::chrono::milliseconds limit;
  bool stop;  // the stop is raised once DIR/pid exists
  Outcome outcome;
  int status;
  std::string output;
  int error;
};

const EndCase kEndCases[] = {
    {"exit 0 with a background child holding the output", "sleep 60 & echo $! > DIR/pid; printf answer; exit 0",
     4096, std::chrono::seconds(8), false, Outcome::Completed, 0, "answer", 0},
    {"what is in the pipe at the shell's exit is taken whole while a child holds the output",
     "sleep 60 & echo $! > DIR/pid; exec perl -e 'fcntl(STDOUT, 1031, 1 << 20) or die; "
     "syswrite(STDOUT, \"a\" x 900000) == 900000 or die; exit 2'",
     1 << 20,
     std::chrono::seconds(8), false, Outcome::Completed, 2 << 8, std::string(900000, 'a'), 0},
    {"a background child with its output elsewhere ends with the run",
     "sleep 60 > /dev/null & echo $! > DIR/pid; printf done", 4096, std::chrono::seconds(8), false,
     Outcome::Completed, 0, "done", 0},
    {"what a background child wrote before the shell exited is kept",
     "(printf early; exec sleep 60) & echo $! > DIR/pid; sleep 0.3; printf late", 4096, std::chrono::seconds(8),
     false, Outcome::Completed, 0, "earlylate", 0},
    {"a tool that reads its input sees its end at once", "cat; read line; printf 'read %s' \"${line:-nothing}\"",
     4096, std::chrono::seconds(5), false, Outcome::Completed, 0, "read nothing", 0},
    {"the output closed, the tool still running: timed out",
     "exec > /dev/null; sleep 60 & echo $! > DIR/pid; wait", 4096, std::chrono::milliseconds(300), false,
     Outcome::TimedOut, -1, "", ETIMEDOUT},
    {"the output closed, the tool still running: stopped", "exec >&-; sleep 60 & echo $! > DIR/pid; wait", 4096,
     std::chrono::seconds(8), true, Outcome::Stopped, -1, "", ECANCELED},
    {"output past the bound", "sleep 60 & echo $! > DIR/pid; yes", 1000, std::chrono::seconds(8), false,
     Outcome::TooLarge, -1, "", EFBIG},
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The cases of kEndCases, each in a child process of its own; what failed.
std::string runEndCases(const char* folder, bool processDescriptors) {
  std::string failures;
  for (const EndCase& c : kEndCases) {
    const std::string dir = scratch(folder);
    const std::string failed = inChild(12, [&]() -> std::string {
      if (!processDescriptors && !withoutProcessDescriptors()) return "no filter against pidfd_open: ";
      StopPipe stop;
      std::thread stopper([&] {
        if (c.stop && qexTest::waitFor([&] { return exists(dir + "/pid"); }, 10)) stop.raise();
      });
      const std::string command = "echo $$ > " + dir + "/shell; " + replaced(c.command, "DIR", dir);
      const auto started = Clock::now();
      errno = 0;
      Result r = qexCommandRunner::run(command, limitsOf(c.bound, stop.readEnd.get(), c.limit));
      const int error = errno;
      const auto took = Clock::now() - started;
      stopper.join();
      std::string f;
      if (r.outcome != c.outcome) f += std::string(" outcome ") + qexCommandRunner::outcomeText(r.outcome) + ";";
      if (r.status != c.status) f += " status " + std::to_string(r.status) + ";";
      if (!c.output.empty() && r.output != c.output) f += " output [" + r.output.substr(0, 40) + "] of " +
                                                         std::to_string(r.output.size()) + " bytes;";
      if (error != c.error && c.error != 0) f += " errno " + std::to_string(error) + ";";
      if (took > c.limit + std::chrono::seconds(3)) f += " held past its bound;";
      const pid_t shell = std::atoi(qexTest::readFile(dir + "/shell").c_str());
      if (shell <= 0 || !gone(shell)) f += " the shell not reaped;";
      const pid_t child = std::atoi(qexTest::readFile(dir + "/pid").c_str());
      if (child > 0 && !qexTest::waitFor([&] { return ended(child); }, 5)) f += " the background child left running;";
      return f;
    });
    if (!failed.empty()) failures += std::string(c.what) + ": " + failed + "\n";
  }
  return failures;
}

TEST(CommandRunner, ARunEndsWithTheShellAndLeavesNothingOfItsGroup) {
  EXPECT_EQ("", runEndCases("end", true));
}

TEST(CommandRunner, ARunEndsWithTheShellWhereTheSystemHasNoProcessDescriptors) {
  EXPECT_EQ("", runEndCases("end-looking", false));
}

// A shell that does not end when its group is killed (here it has left the
// group for the test's own; on a host, a process stuck in the kernel) holds
// the run only for the reap's bound, and a later run reaps it once it ends.
std::string outlivingShellCase(const char* folder, bool processDescriptors) {
  const std::string dir = scratch(folder);
  return inChild(15, [&]() -> std::string {
    if (!processDescriptors && !withoutProcessDescriptors()) return "no filter against pidfd_open";
    const std::string command = "echo $$ > " + dir + "/shell; exec perl -e 'setpgrp(0, " + std::to_string(getpgrp()) +
                                "); sleep 30'";
    const auto started = Clock::now();
    Result r = qexCommandRunner::run(command, limitsOf(4096, -1, std::chrono::milliseconds(300)));
    const auto took = Clock::now() - started;
    std::string f;
    if (r.outcome != Outcome::TimedOut) f += std::string("outcome ") + qexCommandRunner::outcomeText(r.outcome) + "; ";
    if (took > std::chrono::milliseconds(300) + qexToolProcess::kReapBound + std::chrono::seconds(2))
      f += "held past the reap's bound; ";
    const pid_t shell = std::atoi(qexTest::readFile(dir + "/shell").c_str());
    if (shell <= 0 || gone(shell)) return f + "no shell left to reap";
    kill(shell, SIGKILL);
    if (!qexTest::waitFor([&] { return ended(shell); }, 5)) f += "the shell did not end; ";
    qexCommandRunner::run("true", limitsOf(4096));
    if (!gone(shell)) f += "not reaped by the next run";
    return f;
  });
}

TEST(CommandRunner, AShellThatOutlivesTheKillIsReapedLater) {
  EXPECT_EQ("", outlivingShellCase("reap", true));
  EXPECT_EQ("", outlivingShellCase("reap-looking", false)) << "where the system has no process descriptors";
}
}  // namespace

namespace {

// Once the stop has begun, the callers of the runner see a run that failed
// as they see a command that fails: what they answer then, not partial text.
TEST(CommandRunnerCallers, AfterTheStopTheyAnswerAsForAFailedCommand) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    qexOSInterface* os = qexVmwareOSInterface::getInstance();
    const std::string list = qexHardwareListPath();
    int failures = 0;
    // Before the stop the same calls succeed.
    failures |= qexUtils::executeCliCommandAndFetchOutput("printf x") == std::vector<std::string>{"x"} ? 0 : 1;
    failures |= os->populateHardwarePCIDetails() == 0 && exists(list) ? 0 : 2;
    qexStopNotice::raise();
    failures |= qexUtils::executeCliCommandAndFetchOutput("printf x").empty() ? 0 : 4;
    std::string address = "kept";
    failures |= qexUtils::getPCIString("vmhba2", address) == -1 && address == "kept" ? 0 : 8;
    failures |= os->populateHardwarePCIDetails() == -1 && !exists(list) ? 0 : 16;
    long current = 0, previous = 0;
    failures |= qexUtils::fetchSystemBootTime(current, previous) == -1 ? 0 : 32;
    failures |= qexUtils::readHostOSName().empty() ? 0 : 64;
    endNoticeChild(failures);
  }
  int status = -1;
  EXPECT_TRUE(qexTest::waitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 60));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "1, 2: a call failed before the stop; after it: 4 the output lines, 8 the "
                                       "adapter list, 16 the hardware list, 32 the boot times, 64 the OS name, 128: no notice byte";
}

}  // namespace
