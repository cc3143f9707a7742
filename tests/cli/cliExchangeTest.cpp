// One exchange of the client with the daemon: the request record, the reply
// wait, the client pipe's life and the ways it fails without hanging.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "fakeDaemon.h"
#include "qexCliExchange.h"
#include "qexMessageInfra.h"
#include "qexTestHost.h"

namespace {

std::string clientPipe() { return qexTest::hostRoot() + QEX_CLIENT_PIPE_PREFIX + std::to_string(getpid()); }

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
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

TEST_F(CliExchange, PipeWithoutReaderFailsAtOnce) {
  // A daemon that died left its pipe behind; nobody reads it.
  ASSERT_EQ(0, mkfifo((qexTest::hostRoot() + QEX_DAEMON_PIPE).c_str(), 0600));
  EXPECT_EQ(QEX_CLI_FAILED, executeQexcliCommand(QEX_REQUEST_TEST_EVENT, "708"));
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

TEST_F(CliExchange, SilentDaemonEndsTheWait) {
  FakeDaemon daemon({}, true);
  EXPECT_EQ(QEX_CLI_FAILED, executeQexcliCommand(QEX_REQUEST_TEST_EVENT, "708", nullptr, 200));
  EXPECT_EQ(1u, daemon.requests().size());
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
