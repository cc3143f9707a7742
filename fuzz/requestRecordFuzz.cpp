// The request server's handling of one pipe record: any bytes as the
// 4096-byte record (missing bytes zero), handled and answered. Events the
// record makes go to a stand-in RMC on the host's /dev/ipmi0 socket that
// accepts every command at once. The pauses the product waits out between
// tries (the RMC's settling time after a command, a resource manager's
// readiness retries) are set to zero here, so an input runs at the speed of
// the request handling.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "HostResourceManager.h"
#include "IPMIUtils.h"
#include "NICResourceManager.h"
#include "fuzzHost.h"
#include "qexMessageInfra.h"
#include "qexRequestHandler.h"

namespace {

// Answers every request with completion code 0 and four good status bytes.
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
    std::thread([listener] {
      for (;;) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) std::thread(answer, fd).detach();
      }
    }).detach();
  }

 private:
  static void answer(int fd) {
    char request[512];
    const unsigned char good[5] = {0, 0, 0, 0, 0};
    while (::recv(fd, request, sizeof request, 0) > 0) ::send(fd, good, sizeof good, MSG_NOSIGNAL);
    ::close(fd);
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static AcceptingRmc rmc;
  ipmi::IPMIUtils::commandSettlePause = std::chrono::milliseconds(0);
  NICResourceManager::isRunningRetryPause = std::chrono::milliseconds(0);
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
  const int status = handleClientRequest(record);
  sendResponseToClient(record.clientPID, status);
  return 0;
}
