// A lean in-process RMC for the benchmarks, on the simulated host's
// /dev/ipmi0 socket. It answers every RMC CLI frame at once and stops each
// transfer with transfer status 3 on its last frame, so the sender returns
// without the settling pause of a completed command: what is timed is the
// framing and the frame exchanges only.
#ifndef QEX_BENCH_RMC_H
#define QEX_BENCH_RMC_H

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace qexBench {

inline std::string hostRoot() {
  const char* root = std::getenv("QEX_HOST_ROOT");
  return root ? root : "";
}

class BenchRmc {
 public:
  BenchRmc() : m_path(hostRoot() + "/dev/ipmi0") {
    ::mkdir((hostRoot() + "/dev").c_str(), 0755);
    ::unlink(m_path.c_str());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, m_path.c_str(), sizeof addr.sun_path - 1);
    m_listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    m_ready = m_listener >= 0 && ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::listen(m_listener, 4) == 0;
    if (m_ready) m_thread = std::thread([this] { serve(); });
  }
  ~BenchRmc() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listener >= 0) ::close(m_listener);
    ::unlink(m_path.c_str());
  }
  BenchRmc(const BenchRmc&) = delete;
  BenchRmc& operator=(const BenchRmc&) = delete;

  bool ready() const { return m_ready; }
  // Frames answered so far.
  uint64_t frames() const { return m_frames.load(); }

 private:
  void serve() {
    int client = -1;
    while (!m_stop) {
      pollfd fd{client >= 0 ? client : m_listener, POLLIN, 0};
      if (::poll(&fd, 1, 50) <= 0) continue;
      if (client < 0) {
        client = ::accept(m_listener, nullptr, nullptr);
        continue;
      }
      uint8_t packet[512];
      ssize_t n = ::recv(client, packet, sizeof packet, 0);
      if (n <= 0) {
        ::close(client);
        client = -1;
        continue;
      }
      answer(client, packet, static_cast<size_t>(n));
    }
    if (client >= 0) ::close(client);
  }

  // Packet: NetFn, command, then the 60-byte frame.
  void answer(int client, const uint8_t* packet, size_t length) {
    uint8_t reply[5] = {0, 0, 0, 0, 0};
    if (length >= 2 + 60 && packet[0] == 0x3A && packet[1] == 0x80) {
      const uint8_t* frame = packet + 2;
      if (m_left == 0) {
        m_left = static_cast<uint32_t>(frame[23]) | static_cast<uint32_t>(frame[24]) << 8 |
                 static_cast<uint32_t>(frame[25]) << 16 | static_cast<uint32_t>(frame[26]) << 24;
        m_index = 0;
        m_left -= m_left < 33 ? m_left : 33;
      } else {
        m_left -= m_left < 57 ? m_left : 57;
      }
      ++m_index;
      ++m_frames;
      reply[1] = m_left == 0 ? 3 : 0;
      reply[2] = static_cast<uint8_t>(m_index & 0xFF);
      reply[3] = static_cast<uint8_t>(m_index >> 8);
    }
    ::send(client, reply, sizeof reply, MSG_NOSIGNAL);
  }

  std::string m_path;
  int m_listener = -1;
  bool m_ready = false;
  std::atomic<bool> m_stop{false};
  std::atomic<uint64_t> m_frames{0};
  uint32_t m_left = 0;
  uint16_t m_index = 0;
  std::thread m_thread;
};

}  // namespace qexBench

#endif
