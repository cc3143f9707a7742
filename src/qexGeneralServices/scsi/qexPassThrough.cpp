/*
 * Carries SG_IO requests and buffer ioctls either to a real device with ioctl() or to a service
 * behind a Unix socket. Opening a node decides which, and the choice is recorded in the shared
 * descriptor table. Later calls look the descriptor up there and, for a service, pack the request,
 * swap one packet each way and unpack the reply into the caller's memory. A service's refusal
 * becomes -1 with errno, so callers handle both routes alike.
 */
#include "qexPassThrough.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "qexHostRoot.h"
#include "qexPassThroughNodes.h"
#include "qexPassThroughWire.h"

namespace {

constexpr size_t kMaxBuffer = 64 * 1024;

using Kind = qexPassThroughNodes::Kind;

// Whether fd is a service socket: as recorded when qex_device_open() gave
// it, else as the system says.
bool isSocket(int fd) {
  Kind kind = qexPassThroughNodes::instance().kind(fd);
  if (kind != Kind::Unknown) return kind == Kind::Service;
  // A failed fstat counts as no socket, so the ioctl that follows reports the bad descriptor
  // itself.
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

int fail(int err) {
  errno = err;
  return -1;
}

int connectService(const std::string& path) {
  struct sockaddr_un addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // An equal length is refused too, because the terminating NUL needs the last byte of sun_path.
  if (path.size() >= sizeof addr.sun_path) return fail(ENAMETOOLONG);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
    // close() may overwrite errno, so connect's error is kept first.
    int err = errno;
    close(fd);
    return fail(err);
  }
  return fd;
}

// Sends one request packet and receives the reply into `reply`; the time-out
// bounds the wait as the driver's command time-out would.
int exchange(int fd, const std::vector<unsigned char>& packet, std::vector<unsigned char>& reply,
             unsigned timeoutMs) {
  if (qexPassThroughNodes::instance().timeoutToSet(fd, timeoutMs)) {
    struct timeval tv;
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    // A zero timeval would make recv wait forever, so 0 ms becomes 60 s; 1500 ms becomes 1 s and
    // 500000 us.
    if (timeoutMs == 0) tv.tv_sec = 60;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that could end the
  // process.
  if (send(fd, packet.data(), packet.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(packet.size()))
    return -1;
  // One receive buffer per thread, large enough for any reply: the reply
  // itself is only as long as what arrived.
  thread_local std::vector<unsigned char> inbox(sizeof(qexPtReply) + 256 + kMaxBuffer);
  ssize_t got = recv(fd, inbox.data(), inbox.size(), 0);
  if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? fail(ETIMEDOUT) : -1;
  // A closed connection gives 0 bytes and ends here as EIO. After a successful exchange callers
  // may therefore copy a whole qexPtReply without checking the length again.
  if (static_cast<size_t>(got) < sizeof(qexPtReply)) return fail(EIO);
  reply.assign(inbox.begin(), inbox.begin() + got);
  return 0;
}

std::vector<unsigned char> requestPacket(const qexPtRequest& req, const void* extra, size_t extraLen) {
  std::vector<unsigned char> packet(sizeof req + extraLen);
  std::memcpy(packet.data(), &req, sizeof req);
  if (extraLen > 0) std::memcpy(packet.data() + sizeof req, extra, extraLen);
  return packet;
}

int socketSgIo(int fd, sg_io_hdr_t* h) {
  // The packet has room for 16 command bytes and one flat data block, so longer commands and
  // scatter lists are refused.
  if (h->cmd_len > 16 || h->cmdp == nullptr || h->iovec_count != 0 || h->dxfer_len > kMaxBuffer)
    return fail(EINVAL);
  qexPtRequest req;
  std::memset(&req, 0, sizeof req);
  req.kind = QEX_PT_SG_IO;
  req.dxfer_direction = h->dxfer_direction;
  req.dxfer_len = h->dxfer_len;
  req.timeout = h->timeout;
  req.cmd_len = h->cmd_len;
  req.mx_sb_len = h->mx_sb_len;
  std::memcpy(req.cdb, h->cmdp, h->cmd_len);
  bool toDevice = h->dxfer_direction == SG_DXFER_TO_DEV;
  std::vector<unsigned char> reply;
  if (exchange(fd, requestPacket(req, toDevice ? h->dxferp : nullptr, toDevice ? h->dxfer_len : 0),
               reply, h->timeout) != 0)
    return -1;
  qexPtReply rep;
  std::memcpy(&rep, reply.data(), sizeof rep);
  if (rep.result < 0) return fail(-rep.result);
  size_t have = reply.size() - sizeof rep;
  // Testing the sense length first keeps the subtraction from wrapping: with 40 bytes after the
  // header and 18 of sense, data_len may be at most 22.
  if (rep.sb_len_wr > have || rep.data_len > have - rep.sb_len_wr) return fail(EIO);
  const unsigned char* sense = reply.data() + sizeof rep;
  size_t senseLen = rep.sb_len_wr < h->mx_sb_len ? rep.sb_len_wr : h->mx_sb_len;
  if (h->sbp != nullptr && senseLen > 0) std::memcpy(h->sbp, sense, senseLen);
  size_t dataLen = rep.data_len < h->dxfer_len ? rep.data_len : h->dxfer_len;
  // The data follows all sense bytes sent, not only those copied: with 32 sent and room for 18, it
  // still starts 32 bytes in.
  if (!toDevice && h->dxferp != nullptr && dataLen > 0)
    std::memcpy(h->dxferp, sense + rep.sb_len_wr, dataLen);
  h->status = rep.status;
  h->masked_status = rep.masked_status;
  h->msg_status = rep.msg_status;
  h->sb_len_wr = static_cast<unsigned char>(senseLen);
  h->host_status = rep.host_status;
  h->driver_status = rep.driver_status;
  h->resid = rep.resid;
  h->duration = rep.duration;
  h->info = rep.info;
  return 0;
}

int socketIoctl(int fd, unsigned long code, void* buffer, size_t length) {
  if (length > kMaxBuffer || buffer == nullptr) return fail(EINVAL);
  qexPtRequest req;
  std::memset(&req, 0, sizeof req);
  req.kind = QEX_PT_IOCTL;
  req.code = static_cast<uint32_t>(code);
  req.dxfer_len = static_cast<uint32_t>(length);
  req.timeout = 60000;
  std::vector<unsigned char> reply;
  if (exchange(fd, requestPacket(req, buffer, length), reply, req.timeout) != 0) return -1;
  qexPtReply rep;
  std::memcpy(&rep, reply.data(), sizeof rep);
  if (rep.result < 0) return fail(-rep.result);
  size_t have = reply.size() - sizeof rep;
  if (rep.sb_len_wr > have || rep.data_len > have - rep.sb_len_wr) return fail(EIO);
  // A shorter answer overwrites only the first n bytes; the rest keeps what the caller sent.
  size_t n = rep.data_len < length ? rep.data_len : length;
  std::memcpy(buffer, reply.data() + sizeof rep + rep.sb_len_wr, n);
  return rep.result;
}

// The service answers the open as the driver would: a refusal closes the
// connection and leaves its errno.
int openService(const std::string& node, int flags) {
  int fd = connectService(node);
  if (fd < 0) return -1;
  // Recorded before the exchange so that its 60000 ms time-out is remembered; a later socketIoctl
  // with the same value then skips setsockopt.
  qexPassThroughNodes::instance().opened(fd, Kind::Service);
  qexPtRequest req;
  std::memset(&req, 0, sizeof req);
  req.kind = QEX_PT_OPEN;
  req.code = static_cast<uint32_t>(flags);
  req.timeout = 60000;
  std::vector<unsigned char> reply;
  int err = 0;
  if (exchange(fd, requestPacket(req, nullptr, 0), reply, req.timeout) != 0) {
    err = errno;
  } else {
    qexPtReply rep;
    std::memcpy(&rep, reply.data(), sizeof rep);
    if (rep.result < 0) err = -rep.result;
  }
  if (err == 0) return fd;
  qexPassThroughNodes::instance().closed(fd);
  close(fd);
  return fail(err);
}

}  // namespace

int qex_device_open(const char* path, int flags) {
  if (path == nullptr) return fail(EINVAL);
  std::string node = qexHostRoot::path(path);
  struct stat st;
  if (stat(node.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return openService(node, flags);
  int fd = open(node.c_str(), flags | O_CLOEXEC);
  // After a failed open fd is -1, which opened() ignores.
  qexPassThroughNodes::instance().opened(fd, Kind::Device);
  return fd;
}

int qex_device_close(int fd) {
  // The record goes before the descriptor does: once closed, the number may be given to another
  // thread's open, whose new record would then be erased.
  qexPassThroughNodes::instance().closed(fd);
  return close(fd);
}

int qex_sg_pass_through(int fd, sg_io_hdr_t* request) {
  if (request == nullptr) return fail(EINVAL);
  if (isSocket(fd)) return socketSgIo(fd, request);
  return ioctl(fd, SG_IO, request);
}

int qex_device_ioctl(int fd, unsigned long code, void* buffer, size_t length) {
  if (isSocket(fd)) return socketIoctl(fd, code, buffer, length);
  return ioctl(fd, code, buffer);
}
