// What the pass-through seam remembers of each descriptor it opened, seen by
// the system calls it saves: a descriptor's kind is decided at its opening,
// and a service socket's receive time-out is set when it has none yet or a
// different one, whatever the value (0 too), and at no other exchange.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "qexPassThrough.h"
#include "qexPassThroughNodes.h"
#include "qexPassThroughWire.h"
#include "qexTestHost.h"
#include "scsi_info.h"

namespace {

// Every SO_RCVTIMEO the product sets, as descriptor and milliseconds.
struct TimeOutSet {
  int fd;
  long ms;
};
std::mutex recordedLock;
std::vector<TimeOutSet> recorded;

// Descriptor numbers come back after a close: each case counts from its start.
void forgetRecorded() {
  std::lock_guard<std::mutex> hold(recordedLock);
  recorded.clear();
}

std::vector<TimeOutSet> timeOutsSetOn(int fd) {
  std::lock_guard<std::mutex> hold(recordedLock);
  std::vector<TimeOutSet> out;
  for (const TimeOutSet& s : recorded)
    if (s.fd == fd) out.push_back(s);
  return out;
}

}  // namespace

// The product's calls of setsockopt come here first (the program's own
// definition comes before the C library's), and go on to the real one.
extern "C" int setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
  using Real = int (*)(int, int, int, const void*, socklen_t);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "setsockopt"));
  if (level == SOL_SOCKET && name == SO_RCVTIMEO && value != nullptr && length == sizeof(struct timeval)) {
    const struct timeval* tv = static_cast<const struct timeval*>(value);
    std::lock_guard<std::mutex> hold(recordedLock);
    recorded.push_back({fd, static_cast<long>(tv->tv_sec * 1000 + tv->tv_usec / 1000)});
  }
  return real(fd, level, name, value, length);
}

namespace {

// A service socket as qex_device_open() records one it has just connected
// (or, not recorded, one from elsewhere), answering every request with an
// empty success.
class FreshServiceSocket {
 public:
  explicit FreshServiceSocket(bool recorded = true) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
    fd_ = pair[0];
    peer_ = pair[1];
    if (recorded) qexPassThroughNodes::instance().opened(fd_, qexPassThroughNodes::Kind::Service);
    server_ = std::thread([this] {
      std::vector<unsigned char> request(4096);
      while (recv(peer_, request.data(), request.size(), 0) > 0) {
        qexPtReply reply;
        std::memset(&reply, 0, sizeof reply);
        if (send(peer_, &reply, sizeof reply, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof reply)) break;
      }
    });
  }
  ~FreshServiceSocket() {
    if (fd_ >= 0) qex_device_close(fd_);  // the server's recv then ends
    if (server_.joinable()) server_.join();
    if (peer_ >= 0) close(peer_);
  }
  int fd() const { return fd_; }

  // One SG_IO exchange with the given command time-out; its outcome.
  int exchange(unsigned timeoutMs) {
    unsigned char cdb[6] = {0};  // TEST UNIT READY
    sg_io_hdr_t request{};
    request.interface_id = 'S';
    request.dxfer_direction = SG_DXFER_NONE;
    request.cmd_len = sizeof cdb;
    request.cmdp = cdb;
    request.timeout = timeoutMs;
    return qex_sg_pass_through(fd_, &request);
  }

 private:
  int fd_ = -1;
  int peer_ = -1;
  std::thread server_;
};

// A fresh socket gets its time-out at its first exchange, 0 (the driver's
// default, 60 s) as any other; then only at a change.
TEST(PassThroughNodes, ReceiveTimeOutSetAtTheFirstExchangeAndAtEachChange) {
  forgetRecorded();
  struct Step {
    unsigned timeoutMs;
    size_t setsSoFar;
    long lastSetMs;
  };
  const Step steps[] = {{0, 1, 60000},    {0, 1, 60000}, {5000, 2, 5000},
                        {5000, 2, 5000},  {0, 3, 60000}, {60000, 4, 60000}};
  FreshServiceSocket service;
  ASSERT_GE(service.fd(), 0);
  for (const Step& s : steps) {
    SCOPED_TRACE("time-out " + std::to_string(s.timeoutMs) + " ms");
    ASSERT_EQ(service.exchange(s.timeoutMs), 0) << std::strerror(errno);
    std::vector<TimeOutSet> sets = timeOutsSetOn(service.fd());
    ASSERT_EQ(sets.size(), s.setsSoFar);
    EXPECT_EQ(sets.back().ms, s.lastSetMs);
  }
}

// A socket the seam did not open is examined, and its time-out set, at
// every exchange.
TEST(PassThroughNodes, ASocketFromElsewhereGetsItsTimeOutAtEveryExchange) {
  forgetRecorded();
  FreshServiceSocket service(false);
  ASSERT_GE(service.fd(), 0);
  for (size_t n = 1; n <= 3; ++n) {
    ASSERT_EQ(service.exchange(5000), 0) << std::strerror(errno);
    EXPECT_EQ(timeOutsSetOn(service.fd()).size(), n);
  }
}

// A served node is a service socket from its opening: the open exchange sets
// its time-out, queries at the same time-out set nothing more; closed, the
// descriptor is unknown again. Anything else opened is a device.
TEST(PassThroughNodes, KindsFromTheOpeningAndTimeOutsSetOnce) {
  forgetRecorded();
  using Kind = qexPassThroughNodes::Kind;
  qexPassThroughNodes& nodes = qexPassThroughNodes::instance();
  int served = qex_device_open("/dev/sg0", O_RDWR | O_NONBLOCK);
  ASSERT_GE(served, 0);
  EXPECT_EQ(nodes.kind(served), Kind::Service);
  ASSERT_EQ(timeOutsSetOn(served).size(), 1u) << "the open exchange sets the time-out";
  EXPECT_EQ(get_sas_health(served), 0) << "the exchanges go to the service";
  EXPECT_EQ(get_sas_health(served), 0);
  EXPECT_EQ(timeOutsSetOn(served).size(), 1u) << "queries at the same time-out set nothing more";
  EXPECT_EQ(qex_device_close(served), 0);
  EXPECT_EQ(nodes.kind(served), Kind::Unknown);
  forgetRecorded();  // the next open may get the same number

  qexTest::writeFile(qexTest::hostRoot() + "/tmp/plain-node", "");
  int plain = qex_device_open("/tmp/plain-node", O_RDONLY);
  ASSERT_GE(plain, 0);
  EXPECT_EQ(nodes.kind(plain), Kind::Device);
  sg_io_hdr_t request{};
  unsigned char cdb[6] = {0};
  request.interface_id = 'S';
  request.cmd_len = 6;
  request.cmdp = cdb;
  EXPECT_EQ(qex_sg_pass_through(plain, &request), -1) << "a device gets the ioctl, which a file refuses";
  EXPECT_EQ(errno, ENOTTY);
  EXPECT_TRUE(timeOutsSetOn(plain).empty());
  qex_device_close(plain);
}

}  // namespace
