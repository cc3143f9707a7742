// One exchange of the client with the daemon: the request record, the reply
// wait, the client pipe's life and the ways it fails without hanging.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "fakeDaemon.h"
#include "qexCliExchange.h"
#include "qexMessageInfra.h"
#include "qexTestHost.h"

namespace {

std::string clientPipe() { return qexTest::hostRoot() + QEX_CLIENT_PIPE_PREFIX + std::to_string(getpid()); }
std::string daemonPipe() { return qexTest::hostRoot() + QEX_DAEMON_PIPE; }

const char kNotRunning[] = "qexCli: The daemon is not running (nothing reads /var/run/ozrqex). Nothing was sent.\n";

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

class CliExchange : public ::testing::Test {
 protected:
  void TearDown() override {
    removeClientPipe();
    unlink((qexTest::hostRoot() + QEX_DAEMON_PIPE).c_str());
  }
};

TEST_F(CliExchange, RequestRecordCarriesCodeLengthPidAndPayload) {
  FakeDaemon daemon;
  testing::internal::CaptureStdout();
  EXPECT_EQ(QEX_CLI_DONE, executeQexcliCommand(QEX_REQUEST_TEST_EVENT, "388 0123456789ABCDEF"));
  EXPECT_EQ("qexCli: Test Event sent to RMC. Please check logs for details.\n", testing::internal::GetCapturedStdout());
  auto got = daemon.requests();
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(9, got[0].headerSize);
  EXPECT_EQ(258, got[0].code);
  EXPECT_EQ(20u, got[0].length);
  EXPECT_EQ(getpid(), got[0].pid);
  EXPECT_EQ("388 0123456789ABCDEF", got[0].payload);
}

TEST_F(CliExchange, SecondRequestReusesThePipeAndTheEndRemovesIt) {
  FakeDaemon daemon;
  testing::internal::CaptureStdout();
  EXPECT_EQ(QEX_CLI_DONE, executeQexcliCommand(QEX_REQUEST_SAVE_INVENTORY, "/tmp/a.json"));
  EXPECT_TRUE(exists(clientPipe()));
  EXPECT_EQ(QEX_CLI_DONE, executeQexcliCommand(QEX_REQUEST_TEST_EVENT, "708"));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(2u, daemon.requests().size());
  removeClientPipe();
  EXPECT_FALSE(exists(clientPipe()));
}

TEST_F(CliExchange, StaleFileAtTheClientPipeIsReplaced) {
  qexTest::writeFile(clientPipe(), "left over");
  FakeDaemon daemon;
  testing::internal::CaptureStdout();
  EXPECT_EQ(QEX_CLI_DONE, executeQexcliCommand(QEX_REQUEST_TEST_EVENT, "708"));
  testing::internal::GetCapturedStdout();
  struct stat st;
  ASSERT_EQ(0, lstat(clientPipe().c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(CliExchange, DaemonFailureIsReportedAndTextsFollowTheCode) {
  FakeDaemon daemon({{QEX_REQUEST_SAVE_INVENTORY, 1}, {QEX_REQUEST_JSON_EVENT, 1}});
  testing::internal::CaptureStdout();
  EXPECT_EQ(QEX_CLI_DAEMON_REFUSED, executeQexcliCommand(QEX_REQUEST_SAVE_INVENTORY, "/x/out.json", "out.json"));
  EXPECT_EQ(QEX_CLI_DAEMON_REFUSED, executeQexcliCommand(QEX_REQUEST_JSON_EVENT, "{}"));
  EXPECT_EQ(
      "qexCli: QEX Inventory is not yet populated. \n"
      "        Hence unable to save QEX inventory to file(out.json).\n"
      "        Please try again after sometime. \n"
      "qexCli: Test Event couldn't be sent to RMC. Please check logs for details.\n",
      testing::internal::GetCapturedStdout());
  EXPECT_EQ("/x/out.json", daemon.requests()[0].payload);
}

TEST_F(CliExchange, NoDaemonPipeFailsAtOnce) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(QEX_CLI_FAILED, executeQexcliCommand(QEX_REQUEST_TEST_EVENT, "708"));
  EXPECT_EQ(kNotRunning, testing::internal::GetCapturedStdout());
}

// A daemon that died left its pipe behind; nobody reads it. The client must
// not wait for a reader: the call has to end while the pipe still has none,
// long before its own bound. Should it wait, the reader opened afterwards
// lets it go on, and the test fails instead of hanging.
TEST_F(CliExchange, PipeWithoutReaderFailsAtOnce) {
  ASSERT_EQ(0, mkfifo(daemonPipe().c_str(), 0600));
  std::atomic<bool> done{false};
  int result = -1;
  std::string out;
  std::thread client([&] {
    testing::internal::CaptureStdout();
    result = executeQexcliCommand(QEX_REQUEST_TEST_EVENT, "708", nullptr, 120 * 1000);
    out = testing::internal::GetCapturedStdout();
    done = true;
  });
  const bool endedWithoutReader = qexTest::waitFor([&] { return done.load(); }, 30);
  // Take whatever a waiting client writes, then go away again.
  int reader = open(daemonPipe().c_str(), O_RDONLY | O_NONBLOCK);
  if (!endedWithoutReader) qexTest::waitFor([&] {
    struct pollfd p = {reader, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }, 30);
  char sink[QEX_MESSAGE_PACKET_SIZE];
  const ssize_t taken = read(reader, sink, sizeof sink);
  close(reader);
  client.join();
  EXPECT_TRUE(endedWithoutReader) << "the client waited for a reader";
  EXPECT_LE(taken, 0) << "the client wrote its request once a reader came";
  EXPECT_EQ(QEX_CLI_FAILED, result);
  EXPECT_EQ(kNotRunning, out);
}

// Only a FIFO takes the request: a file or a link at the daemon's pipe is
// left as it was, and the client ends at once.
TEST_F(CliExchange, RequestPathThatIsNoFifoIsLeftAlone) {
  const std::string target = qexTest::hostRoot() + "/tmp/link-target";
  const std::string fifoTarget = qexTest::hostRoot() + "/tmp/link-target-fifo";
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a regular file", [&] { qexTest::writeFile(daemonPipe(), "keep me"); }},
      {"a link to a file", [&] { ASSERT_EQ(0, symlink(target.c_str(), daemonPipe().c_str())); }},
      {"a link to a FIFO", [&] { ASSERT_EQ(0, symlink(fifoTarget.c_str(), daemonPipe().c_str())); }},
  };
  unlink(fifoTarget.c_str());
  ASSERT_EQ(0, mkfifo(fifoTarget.c_str(), 0600));
  // The FIFO behind the link has a reader: a client that followed the link
  // would write into it.
  int fifoReader = open(fifoTarget.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifoReader, 0);
  for (const Case& c : cases) {
    qexTest::writeFile(target, "keep me");
    unlink(daemonPipe().c_str());
    c.make();
    testing::internal::CaptureStdout();
    EXPECT_EQ(QEX_CLI_FAILED, executeQexcliCommand(QEX_REQUEST_TEST_EVENT, "708", nullptr, 5 * 1000)) << c.what;
    EXPECT_EQ(kNotRunning, testing::internal::GetCapturedStdout()) << c.what;
    EXPECT_EQ("keep me", qexTest::readFile(target)) << c.what;
    if (std::string(c.what) == "a regular file") {
      EXPECT_EQ("keep me", qexTest::readFile(daemonPipe()));
    }
    char sink[QEX_MESSAGE_PACKET_SIZE];
    EXPECT_LE(read(fifoReader, sink, sizeof sink), 0) << c.what;
  }
  close(fifoReader);
  unlink(fifoTarget.c_str());
  unlink(target.c_str());
}

// A daemon that stops while the client waits for room in its full pipe:
// nothing was sent, and the client says the daemon stopped (not busy).
TEST_F(CliExchange, DaemonStoppingWhileTheRequestWaitsForRoom) {
  FakeDaemon daemon({}, false, true);
  ASSERT_GT(daemon.fill(), 0);
  const std::string log = qexTest::hostRoot() + "/var/log/ozrqex/qex.log";
  const size_t before = qexTest::readFile(log).size();
  int result = -1;
  std::string out;
  std::atomic<bool> done{false};
  std::thread client([&] {
    testing::internal::CaptureStdout();
    result = executeQexcliCommand(QEX_REQUEST_TEST_EVENT, "708", nullptr, 30 * 1000);
    out = testing::internal::GetCapturedStdout();
    done = true;
  });
  const bool waiting = qexTest::waitFor(
      [&] { return qexTest::readFile(log).find("ozrqex is full; waiting for room", before) != std::string::npos; }, 30);
  daemon.vanish();
  ASSERT_TRUE(qexTest::waitFor([&] { return daemon.gone(); }, 30));
  client.join();
  EXPECT_TRUE(waiting) << "the client never waited for room";
  EXPECT_EQ(QEX_CLI_FAILED, result);
  EXPECT_EQ("qexCli: The daemon stopped: nothing was sent.\n", out);
  EXPECT_TRUE(daemon.requests().empty());
}

// A daemon that goes away after it took the request: the client stops
// waiting for the reply well before its bound and says the outcome is
// unknown.
TEST_F(CliExchange, DaemonGoneBeforeItAnswered) {
  struct Case {
    uint16_t code;
    const char* payload;
    std::string out;
  };
  const Case cases[] = {
      {QEX_REQUEST_TEST_EVENT, "708",
       "qexCli: The daemon stopped before it answered: whether the event was sent is unknown (see the daemon's "
       "log).\n"},
      {QEX_REQUEST_SAVE_INVENTORY, "/tmp/inv.json",
       "qexCli: The daemon stopped before it answered: whether the inventory was saved is unknown (see the daemon's "
       "log).\n"},
  };
  for (const Case& c : cases) {
    FakeDaemon daemon;
    daemon.vanishAfterNextRequest();
    const auto started = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    // Without looking for the daemon, the client would wait this whole
    // bound and then say that no answer came.
    EXPECT_EQ(QEX_CLI_FAILED, executeQexcliCommand(c.code, c.payload, nullptr, 30 * 1000));
    EXPECT_EQ(c.out, testing::internal::GetCapturedStdout());
    EXPECT_EQ(1u, daemon.requests().size());
    // Its pipe still stands, with no reader: that is a daemon gone at the
    // next look (once a second), not one whose stop still drains the pipe
    // (which only a missing name may be, for up to QEX_DRAIN_LIMIT_MS).
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_LT(took.count(), 2500) << "the gone daemon was told after " << took.count() << " ms";
  }
}
// A stopping daemon removes its pipe's name first and goes on answering
// what is left in the pipe for a while: a client that finds the name gone
// waits out that while for its answer before it takes the daemon for gone.
TEST_F(CliExchange, DaemonThatRemovedItsPipesNameStillAnswers) {
  const uint64_t stopping = qexReplyStatus(QEX_REPLY_FAILED, QEX_FAILED_STOPPING);
  struct Case {
    const char* what;
    int answerAfterMs;  // < 0: never
    int result;
    std::string out;
  };
  const Case cases[] = {
      {"answered 2.5 s after the name went", 2500, QEX_CLI_DAEMON_REFUSED,
       "qexCli: Test Event couldn't be sent to RMC. Please check logs for details.\n"
       "qexCli: The test event was not sent: the daemon is stopping.\n"},
      {"never answered", -1, QEX_CLI_FAILED,
       "qexCli: The daemon stopped before it answered: whether the event was sent is unknown (see the daemon's "
       "log).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDaemon daemon;
    daemon.removeNameAfterNextRequest(stopping, c.answerAfterMs);
    const auto started = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.result, executeQexcliCommand(QEX_REQUEST_TEST_EVENT, "708", nullptr, 60 * 1000));
    EXPECT_EQ(c.out, testing::internal::GetCapturedStdout());
    // A name gone for good is a daemon gone: well before the reply's bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  }
}

// The daemon takes one request at a time and its pipe holds 16: a client
// that finds it full waits for room, and is answered.
TEST_F(CliExchange, BusyDaemonIsWaitedFor) {
  FakeDaemon daemon({}, false, true);
  ASSERT_GT(daemon.fill(), 0);
  const std::string log = qexTest::hostRoot() + "/var/log/ozrqex/qex.log";
  const size_t before = qexTest::readFile(log).size();
  int result = -1;
  std::string out;
  std::thread client([&] {
    testing::internal::CaptureStdout();
    result = executeQexcliCommand(QEX_REQUEST_TEST_EVENT, "708", nullptr, 120 * 1000);
    out = testing::internal::GetCapturedStdout();
  });
  // The daemon gets going only once the client has found the pipe full.
  const bool waiting = qexTest::waitFor(
      [&] { return qexTest::readFile(log).find("ozrqex is full; waiting for room", before) != std::string::npos; }, 60);
  daemon.release();
  client.join();
  EXPECT_TRUE(waiting) << "the client never waited for room";
  EXPECT_EQ(QEX_CLI_DONE, result);
  EXPECT_EQ("qexCli: Test Event sent to RMC. Please check logs for details.\n", out);
  ASSERT_EQ(1u, daemon.requests().size());
  EXPECT_EQ("708", daemon.requests()[0].payload);
}

// When the pipe stays full past the bound, the client says so and sends
// nothing.
TEST_F(CliExchange, DaemonBusyPastTheBoundSendsNothing) {
  FakeDaemon daemon({}, false, true);
  ASSERT_GT(daemon.fill(), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(QEX_CLI_FAILED, executeQexcliCommand(QEX_REQUEST_TEST_EVENT, "708", nullptr, 300));
  EXPECT_EQ("qexCli: The daemon is busy: its request pipe had no room for 1 s. Nothing was sent.\n",
            testing::internal::GetCapturedStdout());
  daemon.release();
  EXPECT_TRUE(daemon.requests().empty());
}

// No answer within the bound: the request was taken, so whether it was
// carried out is not known.
TEST_F(CliExchange, SilentDaemonEndsTheWait) {
  FakeDaemon daemon({}, true);
  testing::internal::CaptureStdout();
  EXPECT_EQ(QEX_CLI_FAILED, executeQexcliCommand(QEX_REQUEST_TEST_EVENT, "708", nullptr, 200));
  EXPECT_EQ(QEX_CLI_FAILED, executeQexcliCommand(QEX_REQUEST_SAVE_INVENTORY, "/tmp/inv.json", nullptr, 200));
  EXPECT_EQ(
      "qexCli: No answer came from the daemon within 1 s: whether the event was sent is unknown. Please check logs "
      "for details.\n"
      "qexCli: No answer came from the daemon within 1 s: whether the inventory was saved is unknown. Please check "
      "logs for details.\n",
      testing::internal::GetCapturedStdout());
  EXPECT_EQ(2u, daemon.requests().size());
}

// Waits up to `seconds` for the child to end; false, with the child killed
// and reaped, when it did not.
bool childEnded(pid_t child, int seconds, int* status) {
  const bool ended = qexTest::waitFor([&] { return waitpid(child, status, WNOHANG) == child; }, seconds);
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, status, 0);
  }
  return ended;
}

// The client program asked for a test event, its output to /dev/null; its
// pid, or -1 when it could not be started.
pid_t spawnTestEventClient() {
  char program[] = QEX_CLI_BINARY;
  char t[] = "-t";
  char number[] = "708";
  char* argv[] = {program, t, number, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  if (posix_spawn(&child, program, &actions, nullptr, argv, environ) != 0) child = -1;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

// The client program stopped by SIGINT, SIGTERM or SIGHUP while it waits
// for the reply removes its reply pipe and ends by that signal.
TEST_F(CliExchange, InterruptedClientRemovesItsPipe) {
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    FakeDaemon daemon({}, true);
    const pid_t child = spawnTestEventClient();
    ASSERT_GT(child, 0);
    const std::string pipe = qexTest::hostRoot() + QEX_CLIENT_PIPE_PREFIX + std::to_string(child);
    const bool waiting = qexTest::waitFor([&] { return !daemon.requests().empty() && exists(pipe); }, 30);
    kill(child, signalNumber);
    int status = 0;
    const bool ended = childEnded(child, 20, &status);
    EXPECT_TRUE(ended) << "signal " << signalNumber << ": the client did not end within 20 s (killed)";
    const std::string left = exists(pipe) ? pipe : "";
    ::unlink(pipe.c_str());
    if (!ended) continue;
    EXPECT_TRUE(waiting) << "the client never sent its request";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "signal " << signalNumber;
    EXPECT_TRUE(left.empty()) << "signal " << signalNumber << " left " << left;
  }
}

// The open flags of the process's descriptor of the file at path; -1 when
// it has none.
long openFlagsIn(pid_t process, const std::string& path) {
  struct stat file;
  if (stat(path.c_str(), &file) != 0) return -1;
  const std::string proc = "/proc/" + std::to_string(process);
  for (int fd = 0; fd < 256; ++fd) {
    struct stat st;
    if (stat((proc + "/fd/" + std::to_string(fd)).c_str(), &st) != 0) continue;
    if (st.st_dev != file.st_dev || st.st_ino != file.st_ino) continue;
    std::ifstream info(proc + "/fdinfo/" + std::to_string(fd));
    std::string key, value;
    while (info >> key >> value) {
      if (key == "flags:") return std::strtol(value.c_str(), nullptr, 8);
    }
  }
  return -1;
}

// The reply pipe that the waiting client holds open is not inherited by a
// program it would start.
TEST_F(CliExchange, WaitingClientsReplyPipeIsCloseOnExec) {
  FakeDaemon daemon({}, true);
  const pid_t child = spawnTestEventClient();
  ASSERT_GT(child, 0);
  const std::string pipe = qexTest::hostRoot() + QEX_CLIENT_PIPE_PREFIX + std::to_string(child);
  const bool waiting = qexTest::waitFor([&] { return !daemon.requests().empty(); }, 30);
  const long flags = openFlagsIn(child, pipe);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ::unlink(pipe.c_str());
  ASSERT_TRUE(waiting) << "the client never sent its request";
  ASSERT_GE(flags, 0) << "the client holds no descriptor of " << pipe;
  EXPECT_NE(flags & O_CLOEXEC, 0) << "the reply pipe is not close-on-exec (flags 0" << std::oct << flags << ")";
}

TEST(CliStatusText, UnknownCodeAndUnknownStatus) {
  testing::internal::CaptureStdout();
  printCommandStatus(300, 0, "");
  printCommandStatus(QEX_REQUEST_TEST_EVENT, 7, "");
  printCommandStatus(QEX_REQUEST_SAVE_INVENTORY, 0, "/tmp/i.json");
  // A save that could not be written: the errno rides in the high 32 bits.
  printCommandStatus(QEX_REQUEST_SAVE_INVENTORY, (static_cast<uint64_t>(EISDIR) << 32) | 2, "out.json");
  printCommandStatus(QEX_REQUEST_SAVE_INVENTORY, 2, "out.json");
  printCommandStatus(QEX_REQUEST_TEST_EVENT, (static_cast<uint64_t>(EISDIR) << 32) | 2, "708");
  printCommandStatus(QEX_REQUEST_SAVE_INVENTORY, qexReplyStatus(2, QEX_WRITE_NOT_REGULAR_FILE), "/dev/null");
  printCommandStatus(QEX_REQUEST_SAVE_INVENTORY, qexReplyStatus(2, ENOSPC), "out.json");
  EXPECT_EQ(
      "qexCli: Unrecognized option.\nqexCli: QEX inventory saved to file (/tmp/i.json) successfully.\n"
      "qexCli: could not write out.json: Is a directory\n"
      "qexCli: could not write out.json: unknown error\n"
      "qexCli: could not write /dev/null: not a regular file\n"
      "qexCli: could not write out.json: No space left on device\n",
      testing::internal::GetCapturedStdout());
}

}  // namespace
