// Answers of the RMC to each exchange: an RMC CLI command (its frames), the
// door-bell query, Get Device ID, Get BT Interface Capabilities and the
// partition query. A stand-in RMC on the host's /dev/ipmi0 socket
// answers each connection with the answers the input holds for it, then
// ends its side, so a missing answer fails at once instead of timing out;
// the RMC's settling time after a command is set to zero.
//
// Input: records [exchange][length][bytes]; exchange % 5 picks the exchange
// the answer belongs to (0 CLI command, 1 door bell, 2 device ID, 3
// capabilities, 4 partition); the answer is the completion code and data,
// as the RMC sends them.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IPMIUtils.h"
#include "fuzzHost.h"

namespace {

constexpr int kExchanges = 5;

class StandInRmc {
 public:
  StandInRmc() {
    ::mkdir(qexHostRoot::path("/dev").c_str(), 0755);
    const std::string path = qexHostRoot::path("/dev/ipmi0");
    ::unlink(path.c_str());
    m_listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (m_listener < 0 || path.size() >= sizeof addr.sun_path) abort();  // a broken fuzz set-up
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listener, 8) != 0)
      abort();
    std::thread([this] { serve(); }).detach();
  }

  // The answers of the coming exchanges; closes the connections of the last input.
  void load(std::vector<std::string> answers[kExchanges]) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (int fd : m_open) ::close(fd);
    m_open.clear();
    for (int i = 0; i < kExchanges; ++i) m_answers[i] = answers[i];
  }
  void expect(int exchange) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_current = exchange;
  }

 private:
  void serve() {
    for (;;) {
      int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> guard(m_lock);
      // Answers beyond what the connection holds are dropped, never waited for.
      for (const std::string& a : m_answers[m_current]) ::send(fd, a.data(), a.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      ::shutdown(fd, SHUT_WR);
      m_open.push_back(fd);  // open until the input is done: the client's requests still land
    }
  }

  int m_listener = -1;
  std::mutex m_lock;
  std::vector<std::string> m_answers[kExchanges];
  std::vector<int> m_open;
  int m_current = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ipmi::IPMIUtils::commandSettlePause = std::chrono::milliseconds(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static StandInRmc rmc;
  std::vector<std::string> answers[kExchanges];
  for (size_t i = 0; i + 2 <= size;) {
    const int exchange = data[i] % kExchanges;
    const size_t length = std::min<size_t>(data[i + 1], size - i - 2);
    answers[exchange].emplace_back(reinterpret_cast<const char*>(data + i + 2), length);
    i += 2 + length;
  }
  rmc.load(answers);

  rmc.expect(0);
  {
    ipmi::IPMIUtils device;
    uint8_t transfer = 0, exit = 0;
    device.RMC_CLI_Exec("WriteInventory", std::string(150, 'j'), &transfer, &exit);
    ipmi::IPMIUtils::transferStatusText(transfer, exit, 150);
  }
  rmc.expect(1);
  {
    ipmi::IPMIUtils device;
    device.checkIPMIDBRequest();
  }
  rmc.expect(2);
  ipmi::_GET_DEVICE_ID id;
  ipmi::GetDeviceIdInfo(id);
  rmc.expect(3);
  ipmi::_GET_BMC_CAPABILITIES caps;
  ipmi::GetCapabilities(caps);
  rmc.expect(4);
  ipmi::GetPartitionId(0);
  return 0;
}
