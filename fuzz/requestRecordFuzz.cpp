// The request server's handling of one pipe record: any bytes as the
// 4096-byte record (missing bytes zero), handled and answered. Events the
// record makes go to a stand-in RMC on the host's /dev/ipmi0 socket that
// accepts every command at once. The pauses the product waits out between
// tries (the RMC's settling time after a command, a resource manager's
// readiness retries) are set to zero here, so an input runs at the speed of
// the request handling.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "HostResourceManager.h"
#include "IPMIUtils.h"
#include "NICResourceManager.h"
#include "fuzzHost.h"
#include "qexMessageInfra.h"
#include "qexRequestHandler.h"

namespace {

// Answers every request with completion code 0 and four good status bytes.
// One thread serves the listener and every open connection: no thread is
// made per connection, so an input's allocations are freed within its run
// and libFuzzer's leak check stays quiet.
class AcceptingRmc {
 public:
  AcceptingRmc() {
    ::mkdir(qexHostRoot::path("/dev").c_str(), 0755);
    const std::string path = qexHostRoot::path("/dev/ipmi0");
    ::unlink(path.c_str());
    int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (listener < 0 || path.size() >= sizeof addr.sun_path) abort();  // a broken fuzz set-up
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 8) != 0) abort();
    std::thread(serve, listener).detach();
  }

 private:
  static void serve(int listener) {
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    for (;;) {
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      for (size_t i = fds.size(); i-- > 1;) {
        if (fds[i].revents == 0) continue;
        if (!answer(fds[i].fd)) {
          ::close(fds[i].fd);
          fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
      if (fds[0].revents & POLLIN) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) fds.push_back({fd, POLLIN, 0});
      }
    }
  }
  // False when the client has closed its side.
  static bool answer(int fd) {
    char request[512];
    const unsigned char good[5] = {0, 0, 0, 0, 0};
    if (::recv(fd, request, sizeof request, MSG_DONTWAIT) <= 0) return false;
    ::send(fd, good, sizeof good, MSG_NOSIGNAL);
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static AcceptingRmc rmc;
  ipmi::IPMIUtils::commandSettlePause = std::chrono::milliseconds(0);
  // The Ethernet manager never runs here: stopped, it answers whether it
  // runs at once (its loop counts as ended, so the stop does not wait).
  NICResourceManager::condSignal = true;
  NICResourceManager::getInstance()->stopResourceManagerJob();
  // The host manager has an inventory, so it answers whether it runs at once.
  HostResourceManager::getInstance()->cacheBuild();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  _QEX_MESSAGE_PACKET record;
  std::memset(&record, 0, sizeof record);
  std::memcpy(&record, data, std::min(size, sizeof record));
  // As the server reads it: the payload is a zero-terminated text.
  record.payload[QEX_MESSAGE_PAYLOAD_SIZE - 1] = '\0';
  const uint64_t status = handleClientRequest(record);
  sendResponseToClient(record.clientPID, status);
  return 0;
}
