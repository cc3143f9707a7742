// Stop requests by signal, the SIGPIPE of a broken write, and the crash
// report when the logger's lock is held by the crashing thread; the stop
// signal raises the daemon's stop notice.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "qexCrashReport.h"
#include "qexLog.h"
#include "qexSignalHandlers.h"
#include "qexStopNotice.h"
#include "qexTestHost.h"

namespace {

void installStopHandlers() {
  const int stopSignals[] = {SIGTERM, SIGINT, SIGPIPE};
  installSignalHandler(onStopSignal, stopSignals, 3, 0);
}

bool stopSeenWithin(std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!stopRequested.load() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return stopRequested.load();
}

// A second process sends the signal, as an operator or a service manager would.
void sendFromChild(int signalNumber) {
  pid_t parent = getpid();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    kill(parent, signalNumber);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

TEST(DaemonSignals, BrokenPipeWriteFailsWithoutStopping) {
  installStopHandlers();
  stopRequested.store(false);
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  close(ends[0]);
  errno = 0;
  EXPECT_EQ(-1, write(ends[1], "x", 1));
  EXPECT_EQ(EPIPE, errno);
  close(ends[1]);
  EXPECT_FALSE(stopSeenWithin(std::chrono::milliseconds(200)));
  EXPECT_FALSE(qexStopNotice::raised()) << "the tools run on";
  logReceivedSignals();
}

// Each stop signal in a process of its own (the stop is for good): the stop
// is seen, and it reaches every wait: the notice is raised, readable, and
// its sending time runs from the signal. The child ends within its own
// bound whatever the handler does.
TEST(DaemonSignals, SignalsFromAnotherProcessStop) {
  for (int signalNumber : {SIGPIPE, SIGTERM, SIGINT}) {
    SCOPED_TRACE(signalNumber);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(20);
      installStopHandlers();
      const auto before = std::chrono::steady_clock::now();
      sendFromChild(signalNumber);
      int failures = stopSeenWithin(std::chrono::seconds(10)) ? 0 : 1;
      if (!qexStopNotice::raised()) failures |= 2;
      struct pollfd notice = {qexStopNotice::descriptor(), POLLIN, 0};
      if (poll(&notice, 1, 0) != 1) failures |= 4;
      const auto deadline = qexStopNotice::sendingDeadline();
      if (deadline < before + qexStopNotice::kSendingTime ||
          deadline > std::chrono::steady_clock::now() + qexStopNotice::kSendingTime)
        failures |= 8;
      if (qexStopNotice::sendingTimeOver()) failures |= 16;
      _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "the child did not end by itself";
    const int failures = WEXITSTATUS(status);
    EXPECT_EQ(0, failures & 1) << "the stop was not seen";
    EXPECT_EQ(0, failures & 2) << "the stop notice was not raised";
    EXPECT_EQ(0, failures & 4) << "the stop notice is not readable";
    EXPECT_EQ(0, failures & 8) << "the sending time does not run from the signal";
    EXPECT_EQ(0, failures & 16) << "the sending time is over at once";
  }
}

TEST(DaemonSignals, HangUpIsIgnored) {
  const int ignored[] = {SIGHUP};
  installSignalHandler(onIgnoredSignal, ignored, 1, 0);
  stopRequested.store(false);
  sendFromChild(SIGHUP);
  EXPECT_FALSE(stopSeenWithin(std::chrono::milliseconds(200)));
}

TEST(DaemonCrashReport, HeldLoggerLockFallsBackToRawWrite) {
  const std::string log = qexTest::hostRoot() + "/var/log/ozrqex/qex.log";
  CoreLogging::Logger* logger = CoreLogging::Logger::getInstance();
  ASSERT_GE(logger->getLogFileDescriptor(), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    installCrashHandler();
    logger->lock();  // the fault hits while this thread writes a log line
    raise(SIGSEGV);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(SIGSEGV, WTERMSIG(status));
  const std::string text = qexTest::readFile(log);
  size_t at = text.find("QEX_EXEC: Encountered unhandled exception.");
  ASSERT_NE(std::string::npos, at) << text;
  EXPECT_NE(std::string::npos, text.find("] Signal 11 Segmentation fault, address is ", at));
  EXPECT_NE(std::string::npos, text.find("    [bt]: (0) ", at));
}

}  // namespace
