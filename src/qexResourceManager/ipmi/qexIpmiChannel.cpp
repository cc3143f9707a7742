/*
 * Carries IPMI requests and answers over either a character device or a connected Unix socket.
 * open picks the transport from the node's type and remembers it; send and receive branch on that
 * choice, so callers get the same answer layout both ways. An exchange runs send, waitReadable,
 * receive on an open channel. receive does not compare message ids, so one exchange has to end
 * before the next begins.
 */
#include "qexIpmiChannel.h"

#include <fcntl.h>
#include <linux/ipmi.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace ipmi {

qexIpmiChannel::~qexIpmiChannel() { close(); }

int qexIpmiChannel::open(const std::string& path) {
  close();
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The terminating zero needs room too: with Linux's 108-byte sun_path, a path of 107
    // characters fits and one of 108 is refused.
    if (path.size() >= sizeof addr.sun_path) {
      errno = ENAMETOOLONG;
      return -1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      // close may overwrite errno, and the caller is to see why connect failed.
      int saved = errno;
      ::close(fd);
      errno = saved;
      return -1;
    }
    m_fd = fd;
    m_socket = true;
    return m_fd;
  }
  m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  m_socket = false;
  return m_fd;
}

void qexIpmiChannel::close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

int qexIpmiChannel::send(uint8_t netFn, uint8_t cmd, const uint8_t* data, size_t length) {
  if (m_socket) {
    std::vector<uint8_t> packet(2 + length);
    packet[0] = netFn;
    packet[1] = cmd;
    if (length > 0) std::memcpy(packet.data() + 2, data, length);
    ssize_t sent = ::send(m_fd, packet.data(), packet.size(), MSG_NOSIGNAL);
    return sent == static_cast<ssize_t>(packet.size()) ? 0 : -1;
  }
  ipmi_system_interface_addr addr{};
  addr.addr_type = IPMI_SYSTEM_INTERFACE_ADDR_TYPE;
  addr.channel = IPMI_BMC_CHANNEL;
  addr.lun = 0;
  ipmi_req req{};
  req.addr = reinterpret_cast<unsigned char*>(&addr);
  req.addr_len = sizeof addr;
  req.msgid = ++m_msgId;
  req.msg.netfn = netFn;
  req.msg.cmd = cmd;
  req.msg.data_len = static_cast<unsigned short>(length);
  req.msg.data = length > 0 ? const_cast<uint8_t*>(data) : nullptr;
  return ::ioctl(m_fd, IPMICTL_SEND_COMMAND, &req);
}

bool qexIpmiChannel::waitReadable(int timeoutMs) {
  pollfd p{m_fd, POLLIN, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, timeoutMs);
  } while (rc < 0 && errno == EINTR);
  // poll also returns 1 for a hang-up or an error alone, so POLLIN is tested as well.
  return rc == 1 && (p.revents & POLLIN) != 0;
}

bool qexIpmiChannel::receive(uint8_t* answer, size_t& length) {
  std::memset(answer, 0, kAnswerCapacity);
  length = 0;
  if (m_socket) {
    // MSG_TRUNC makes recv return the packet's real size even when it did not fit: a 300-byte
    // packet gives 300, which is cut to 272 below.
    ssize_t got = ::recv(m_fd, answer, kAnswerCapacity, MSG_TRUNC);
    if (got <= 0) return false;
    length = static_cast<size_t>(got) < kAnswerCapacity ? static_cast<size_t>(got) : kAnswerCapacity;
    return true;
  }
  unsigned char addr[40] = {};
  ipmi_recv recv{};
  recv.addr = addr;
  recv.addr_len = sizeof addr;
  recv.msg.data = answer;
  recv.msg.data_len = kAnswerCapacity;
  // EMSGSIZE means the driver shortened an oversized answer to fit; the part delivered still
  // counts as an answer.
  if (::ioctl(m_fd, IPMICTL_RECEIVE_MSG_TRUNC, &recv) != 0 && errno != EMSGSIZE) return false;
  length = recv.msg.data_len < kAnswerCapacity ? recv.msg.data_len : kAnswerCapacity;
  return true;
}

}  // namespace ipmi
