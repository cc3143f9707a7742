// The pipe record byte by byte, a request/reply exchange through two FIFOs,
// pipe permissions and the test event classes.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "qexEventType.h"
#include "qexHostRoot.h"
#include "qexMessageInfra.h"
#include "qexTestHost.h"

namespace {

const unsigned char* bytes(const _QEX_MESSAGE_PACKET& p) { return reinterpret_cast<const unsigned char*>(&p); }

_QEX_MESSAGE_PACKET request(uint16_t code, int32_t pid, const std::string& payload) {
  _QEX_MESSAGE_PACKET p;
  std::memset(&p, 0, sizeof p);
  p.header.headerSize = QEX_MESSAGE_HEADER_SIZE;
  p.header.messageCode = code;
  p.header.payloadLength = static_cast<uint32_t>(payload.size());
  p.clientPID = pid;
  std::memcpy(p.payload, payload.data(), std::min(payload.size(), sizeof p.payload));
  return p;
}

_QEX_MESSAGE_PACKET reply(uint64_t status) {
  _QEX_MESSAGE_PACKET p;
  std::memset(&p, 0, sizeof p);
  p.header.headerSize = QEX_MESSAGE_HEADER_SIZE;
  p.header.payloadLength = 8;
  std::memcpy(p.payload, &status, sizeof status);
  return p;
}

// Opens a reader and a writer of the FIFO at path and fills it to the brim
// through the writer; false when either cannot be opened.
bool openFull(const std::string& path, int* reader, int* filler) {
  *reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  *filler = *reader < 0 ? -1 : open(path.c_str(), O_WRONLY | O_NONBLOCK);
  if (*filler < 0) return false;
  const std::string block(4096, 'f');
  while (write(*filler, block.data(), block.size()) > 0) {
  }
  return errno == EAGAIN;
}

TEST(MessagePacket, RequestBytes) {
  _QEX_MESSAGE_PACKET p = request(QEX_REQUEST_TEST_EVENT, 0x01020304, "434");
  const unsigned char* b = bytes(p);
  const unsigned char head[] = {9, 0, 0, 0x02, 0x01, 3, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0, '4', '3', '4', 0};
  for (size_t i = 0; i < sizeof head; ++i) EXPECT_EQ(b[i], head[i]) << "byte " << i;
  for (size_t i = sizeof head; i < QEX_MESSAGE_PACKET_SIZE; ++i) ASSERT_EQ(b[i], 0) << "byte " << i;
}

TEST(MessagePacket, ReplyBytes) {
  _QEX_MESSAGE_PACKET p = reply(1);
  const unsigned char* b = bytes(p);
  const unsigned char head[] = {9, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < sizeof head; ++i) EXPECT_EQ(b[i], head[i]) << "byte " << i;
  for (size_t i = sizeof head; i < QEX_MESSAGE_PACKET_SIZE; ++i) ASSERT_EQ(b[i], 0) << "byte " << i;
}

class PipeExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    serverPipe = "/var/run/ozrqex";
    clientPipe = std::string(QEX_CLIENT_PIPE_PREFIX) + std::to_string(getpid());
    unlink(qexHostRoot::path(serverPipe).c_str());
    unlink(qexHostRoot::path(clientPipe).c_str());
    ASSERT_TRUE(qexCreatePipe(serverPipe.c_str()));
    ASSERT_TRUE(qexCreatePipe(clientPipe.c_str()));
  }
  void TearDown() override {
    unlink(qexHostRoot::path(serverPipe).c_str());
    unlink(qexHostRoot::path(clientPipe).c_str());
  }

  // A server that answers one request with status 0 when the payload text
  // has the expected length, 1 otherwise.
  std::thread serveOne(size_t expectedLength, _QEX_MESSAGE_PACKET& received) {
    return std::thread([this, expectedLength, &received] {
      ASSERT_TRUE(qexReadPipe(serverPipe.c_str(), &received));
      _QEX_MESSAGE_PACKET answer = reply(std::strlen(received.payload) == expectedLength ? 0 : 1);
      std::string replyPipe = QEX_CLIENT_PIPE_PREFIX + std::to_string(received.clientPID);
      EXPECT_TRUE(qexWritePipe(replyPipe.c_str(), &answer, 5000));
    });
  }

  uint64_t exchange(_QEX_MESSAGE_PACKET& out, size_t expectedLength, _QEX_MESSAGE_PACKET& received) {
    std::thread server = serveOne(expectedLength, received);
    EXPECT_TRUE(qexWritePipe(serverPipe.c_str(), &out));
    _QEX_MESSAGE_PACKET answer;
    EXPECT_TRUE(qexReadPipe(clientPipe.c_str(), &answer));
    server.join();
    // Packed fields are copied out before the comparisons bind to them.
    uint32_t payloadLength = answer.header.payloadLength;
    int32_t clientPID = answer.clientPID;
    EXPECT_EQ(payloadLength, 8u);
    EXPECT_EQ(clientPID, 0);
    uint64_t status;
    std::memcpy(&status, answer.payload, sizeof status);
    return status;
  }

  std::string serverPipe, clientPipe;
};

TEST_F(PipeExchange, PipesAreOwnerOnlyFifos) {
  struct stat st;
  ASSERT_EQ(stat(qexHostRoot::path(serverPipe).c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A second create fails and leaves the FIFO in place.
  EXPECT_FALSE(qexCreatePipe(serverPipe.c_str()));
  ASSERT_EQ(stat(qexHostRoot::path(serverPipe).c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The open flags of this process's descriptor of the file at path that has
// the access mode; -1 when it has none.
long openFlagsOf(const std::string& path, int accessMode) {
  struct stat file;
  if (stat(path.c_str(), &file) != 0) return -1;
  long found = -1;
  DIR* fds = opendir("/proc/self/fd");
  while (fds != nullptr && found < 0) {
    const dirent* entry = readdir(fds);
    if (entry == nullptr) break;
    struct stat st;
    const std::string fd = entry->d_name;
    if (fd[0] == '.' || stat(("/proc/self/fd/" + fd).c_str(), &st) != 0) continue;
    if (st.st_dev != file.st_dev || st.st_ino != file.st_ino) continue;
    std::ifstream info("/proc/self/fdinfo/" + fd);
    std::string key, value;
    while (info >> key >> value) {
      if (key != "flags:") continue;
      const long flags = std::strtol(value.c_str(), nullptr, 8);
      if ((flags & O_ACCMODE) == accessMode) found = flags;
    }
  }
  if (fds != nullptr) closedir(fds);
  return found;
}

// The end that qexReadPipe opens is not inherited by a program that the
// process starts.
TEST_F(PipeExchange, ReadEndIsCloseOnExec) {
  const std::string path = qexHostRoot::path(serverPipe);
  _QEX_MESSAGE_PACKET received;
  std::thread reader([&] { EXPECT_TRUE(qexReadPipe(serverPipe.c_str(), &received)); });
  // Our end opens with the reader's; the reader then waits for the record.
  const int writer = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  long flags = -1;
  qexTest::waitFor([&] { return (flags = openFlagsOf(path, O_RDONLY)) >= 0; }, 5);
  _QEX_MESSAGE_PACKET out = request(QEX_REQUEST_TEST_EVENT, getpid(), "708");
  EXPECT_EQ(write(writer, &out, sizeof out), static_cast<ssize_t>(sizeof out));
  close(writer);
  reader.join();
  ASSERT_GE(flags, 0) << "qexReadPipe's descriptor was not found";
  EXPECT_NE(flags & O_CLOEXEC, 0) << "qexReadPipe's descriptor is not close-on-exec (flags 0" << std::oct << flags
                                  << ")";
}

TEST_F(PipeExchange, LongestPayloadTravelsWhole) {
  std::string payload(4078, 'j');
  _QEX_MESSAGE_PACKET out = request(QEX_REQUEST_JSON_EVENT, getpid(), payload);
  _QEX_MESSAGE_PACKET received;
  EXPECT_EQ(exchange(out, 4078, received), 0u);
  EXPECT_EQ(std::memcmp(&received, &out, sizeof out), 0);
}

TEST_F(PipeExchange, PayloadWithoutTerminatorIsCutAtTheRecordEnd) {
  _QEX_MESSAGE_PACKET out = request(QEX_REQUEST_JSON_EVENT, getpid(), "");
  std::memset(out.payload, 'x', sizeof out.payload);
  out.header.payloadLength = sizeof out.payload;
  _QEX_MESSAGE_PACKET received;
  EXPECT_EQ(exchange(out, 4078, received), 0u);
  EXPECT_EQ(received.payload[sizeof received.payload - 1], '\0');
}

TEST_F(PipeExchange, BoundedWriteGivesUpWithoutReader) {
  _QEX_MESSAGE_PACKET answer = reply(0);
  EXPECT_FALSE(qexWritePipe(clientPipe.c_str(), &answer, 100));
  EXPECT_FALSE(qexWritePipe("/var/run/ozrqexcli-none", &answer, 100));
}

// A client that opened its pipe but never reads: once the pipe is full the
// reply is given up instead of blocking.
TEST_F(PipeExchange, BoundedWriteGivesUpOnAFullPipe) {
  int reader = -1, filler = -1;
  ASSERT_TRUE(openFull(qexHostRoot::path(clientPipe), &reader, &filler));
  _QEX_MESSAGE_PACKET answer = reply(0);
  EXPECT_FALSE(qexWritePipe(clientPipe.c_str(), &answer, 200));
  // Room again: the record goes through whole.
  char sink[4096];
  while (read(reader, sink, sizeof sink) > 0) {
  }
  EXPECT_TRUE(qexWritePipe(clientPipe.c_str(), &answer, 200));
  _QEX_MESSAGE_PACKET got;
  EXPECT_EQ(read(reader, &got, sizeof got), static_cast<ssize_t>(sizeof got));
  close(filler);
  close(reader);
}

// A reader that is gone makes a write fail with EPIPE; the process is not
// stopped by SIGPIPE, and none is left pending for it.
TEST(PipeWrite, ReaderGoneGivesEpipeWithoutSigpipe) {
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  close(ends[0]);
  ASSERT_NE(SIG_ERR, signal(SIGPIPE, SIG_DFL));
  const char byte = 'x';
  EXPECT_EQ(-1, qexWriteWithoutSigpipe(ends[1], &byte, 1));
  EXPECT_EQ(EPIPE, errno);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  EXPECT_EQ(0, sigismember(&pending, SIGPIPE));
  close(ends[1]);
}

// The writes send only into a FIFO: a regular file or a symbolic link at
// the path is neither written nor followed, whichever write is used.
TEST_F(PipeExchange, WritesGoOnlyIntoAFifo) {
  const std::string target = qexHostRoot::path("/tmp/pipe-target");
  const std::string fifoTarget = qexHostRoot::path("/tmp/pipe-target-fifo");
  const std::string path = qexHostRoot::path(clientPipe);
  unlink(fifoTarget.c_str());
  ASSERT_EQ(0, mkfifo(fifoTarget.c_str(), 0600));
  int fifoReader = open(fifoTarget.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifoReader, 0);
  _QEX_MESSAGE_PACKET answer = reply(0);
  const std::pair<const char*, std::function<bool()>> writes[] = {
      {"blocking", [&] { return qexWritePipe(clientPipe.c_str(), &answer); }},
      {"bounded", [&] { return qexWritePipe(clientPipe.c_str(), &answer, 200); }},
      {"to a reader", [&] { return qexWritePipeToReader(clientPipe.c_str(), &answer, 200); }},
  };
  const std::pair<const char*, std::function<void()>> nodes[] = {
      {"a regular file", [&] { qexTest::writeFile(path, "keep me"); }},
      {"a link to a file", [&] { ASSERT_EQ(0, symlink(target.c_str(), path.c_str())); }},
      {"a link to a FIFO with a reader", [&] { ASSERT_EQ(0, symlink(fifoTarget.c_str(), path.c_str())); }},
  };
  for (const auto& w : writes) {
    for (const auto& n : nodes) {
      qexTest::writeFile(target, "keep me");
      unlink(path.c_str());
      n.second();
      errno = 0;
      EXPECT_FALSE(w.second()) << w.first << " write onto " << n.first;
      EXPECT_EQ(EINVAL, errno) << w.first << " write onto " << n.first;
      EXPECT_EQ("keep me", qexTest::readFile(target)) << w.first << " write onto " << n.first;
      if (&n == &nodes[0]) {
        EXPECT_EQ("keep me", qexTest::readFile(path)) << w.first << " write onto " << n.first;
      }
      char sink[QEX_MESSAGE_PACKET_SIZE];
      EXPECT_LE(read(fifoReader, sink, sizeof sink), 0) << w.first << " write onto " << n.first;
    }
  }
  unlink(path.c_str());
  close(fifoReader);
  unlink(fifoTarget.c_str());
  unlink(target.c_str());
}

TEST_F(PipeExchange, PipeHasReaderOnlyWhileOneHasItOpen) {
  EXPECT_FALSE(qexPipeHasReader("/var/run/ozrqexcli-none"));
  EXPECT_FALSE(qexPipeHasReader(serverPipe.c_str()));
  int reader = open(qexHostRoot::path(serverPipe).c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(qexPipeHasReader(serverPipe.c_str()));
  close(reader);
  EXPECT_FALSE(qexPipeHasReader(serverPipe.c_str()));
  // A file in the FIFO's place is no daemon.
  unlink(qexHostRoot::path(serverPipe).c_str());
  qexTest::writeFile(qexHostRoot::path(serverPipe), "");
  EXPECT_FALSE(qexPipeHasReader(serverPipe.c_str()));
}

// A record waiting for room in a full FIFO whose reader goes away fails
// with EPIPE, not as a time-out, and well before its bound.
TEST_F(PipeExchange, ReaderGoneWhileWaitingForRoomIsEpipe) {
  int reader = -1, filler = -1;
  ASSERT_TRUE(openFull(qexHostRoot::path(serverPipe), &reader, &filler));
  close(filler);
  _QEX_MESSAGE_PACKET out = request(QEX_REQUEST_TEST_EVENT, getpid(), "708");
  std::atomic<bool> done{false};
  bool sent = true;
  int error = 0;
  std::thread writer([&] {
    sent = qexWritePipeToReader(serverPipe.c_str(), &out, 30 * 1000);
    error = errno;
    done = true;
  });
  // The write has found the pipe full once the log says so.
  const std::string log = qexHostRoot::path("/var/log/ozrqex/qex.log");
  EXPECT_TRUE(qexTest::waitFor([&] { return qexTest::readFile(log).find("ozrqex is full; waiting for room") !=
                                            std::string::npos; }, 30));
  close(reader);
  writer.join();
  EXPECT_FALSE(sent);
  EXPECT_EQ(EPIPE, error);
}

TEST(EventType, Classes) {
  const std::pair<int, int> cases[] = {
      {708, 1},  {356, 2},  {359, 2},  {360, 2},  {434, 2},  {435, 2},   {678, 3},  {680, 3},  {1384, 3},
      {1390, 3}, {383, 4},  {386, 4},  {388, 4},  {390, 4},  {1391, 4},  {397, 5},  {398, 5},  {538, 5},
      {540, 5},  {681, 5},  {683, 5},  {1179, 5}, {1183, 5}, {1385, 5},  {1387, 5}, {1388, 5}, {835, 6},
      {836, 6},  {837, 6},  {838, -1}, {389, -1}, {387, -1}, {1148, -1}, {1150, -1}, {1151, -1}, {0, -1},
      {-434, -1}, {1386, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(getEventType(c.first), c.second) << c.first;
}

}  // namespace
