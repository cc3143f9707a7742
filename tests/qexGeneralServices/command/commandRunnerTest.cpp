#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "qexCommandRunner.h"
#include "qexFileDescriptor.h"
#include "qexHardwareList.h"
#include "qexStopNotice.h"
#include "qexTestHost.h"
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
      {"standard input is /dev/null", "cat", 4096, Outcome::Completed, 0, ""},
      {"NUL bytes left out", "printf 'a\\000b'", 4096, Outcome::Completed, 0, "ab"},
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
