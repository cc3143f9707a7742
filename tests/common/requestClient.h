// A raw-record client of the request server: writes one 4096-byte record
// (or any bytes) to the daemon's pipe and reads the reply on its own pipe.
#ifndef HOSTSIDE_REQUEST_CLIENT_H
#define HOSTSIDE_REQUEST_CLIENT_H

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "hostsideTestHelpers.h"
#include "qexMessageInfra.h"

namespace hostside {

inline std::string replyPipe(int pid) { return rooted(QEX_CLIENT_PIPE_PREFIX + std::to_string(pid)); }

inline bool writeRaw(const void* bytes, size_t size) {
  int fd = ::open(rooted(QEX_DAEMON_PIPE).c_str(), O_WRONLY | O_NONBLOCK);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes, size) == static_cast<ssize_t>(size);
  ::close(fd);
  return ok;
}

inline _QEX_MESSAGE_PACKET makeRequest(uint16_t code, const std::string& payload, int pid) {
  _QEX_MESSAGE_PACKET p;
  std::memset(&p, 0, sizeof p);
  p.header.headerSize = QEX_MESSAGE_HEADER_SIZE;
  p.header.messageCode = code;
  p.header.payloadLength = static_cast<uint32_t>(payload.size());
  p.clientPID = pid;
  std::memcpy(p.payload, payload.data(), std::min(payload.size(), sizeof p.payload));
  return p;
}

// Reads one reply record; -1 when none came within the wait.
inline long readReply(int pid, int waitMs = 15000) {
  int fd = ::open(replyPipe(pid).c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return -1;
  _QEX_MESSAGE_PACKET reply;
  std::memset(&reply, 0, sizeof reply);
  size_t got = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (got < sizeof reply && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 50);
    ssize_t n = ::read(fd, reinterpret_cast<char*>(&reply) + got, sizeof reply - got);
    if (n > 0) got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got != sizeof reply || reply.header.payloadLength != 8 || reply.clientPID != 0) return -1;
  uint64_t status = 0;
  std::memcpy(&status, reply.payload, sizeof status);
  return static_cast<long>(status);
}

// A client's reply pipe, open for reading from before its request is sent
// to the end, as the command-line client keeps it: the daemon finds a reader
// the moment it answers.
class ReplyPipe {
 public:
  explicit ReplyPipe(int pid) : pid_(pid) {
    ::unlink(replyPipe(pid).c_str());
    ::mkfifo(replyPipe(pid).c_str(), 0600);
    fd_ = ::open(replyPipe(pid).c_str(), O_RDWR | O_NONBLOCK);
  }
  ~ReplyPipe() {
    if (fd_ >= 0) ::close(fd_);
    ::unlink(replyPipe(pid_).c_str());
  }
  ReplyPipe(const ReplyPipe&) = delete;
  ReplyPipe& operator=(const ReplyPipe&) = delete;

  // The status of the next reply; -1 when none came within the wait.
  long read(int waitMs = 15000) {
    _QEX_MESSAGE_PACKET reply;
    std::memset(&reply, 0, sizeof reply);
    size_t got = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (fd_ >= 0 && got < sizeof reply && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, 50);
      ssize_t n = ::read(fd_, reinterpret_cast<char*>(&reply) + got, sizeof reply - got);
      if (n > 0) got += static_cast<size_t>(n);
    }
    if (got != sizeof reply || reply.header.payloadLength != 8 || reply.clientPID != 0) return -1;
    uint64_t status = 0;
    std::memcpy(&status, reply.payload, sizeof status);
    return static_cast<long>(status);
  }

 private:
  int pid_;
  int fd_ = -1;
};

// One whole exchange, as the command-line client does it.
inline long request(uint16_t code, const std::string& payload, int pid = 4242) {
  ::unlink(replyPipe(pid).c_str());
  ::mkfifo(replyPipe(pid).c_str(), 0600);
  _QEX_MESSAGE_PACKET p = makeRequest(code, payload, pid);
  if (!writeRaw(&p, sizeof p)) return -2;
  long status = readReply(pid);
  ::unlink(replyPipe(pid).c_str());
  return status;
}

}  // namespace hostside

#endif
