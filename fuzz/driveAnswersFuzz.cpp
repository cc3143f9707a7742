// Drive answers through the pass-through seam: INQUIRY, VPD pages, LOG and
// MODE SENSE, READ CAPACITY, READ DEFECT DATA, sense data, ATA IDENTIFY,
// SMART and log pages. Each query opens a node that is a Unix socket (a
// pass-through service, as on the simulated host); the answers the input
// holds for that query wait on the connection, whose far side then ends, so
// a missing answer fails at once.
//
// Input: records [query][status][sense length][data length, 2 bytes LE]
// [sense][data]; query % the number of queries picks the query the answer
// belongs to.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fuzzHost.h"
#include "qexPassThrough.h"
#include "qexPassThroughWire.h"
#include "scsi_info.h"

namespace {

const char kNode[] = "/dev/fuzz-sg0";

using Query = std::function<void(int)>;

template <typename T>
void release(T* p) {
  free(p);
}

const std::vector<Query>& queries() {
  static const std::vector<Query> all = {
      [](int fd) { get_unit_temp(fd); },
      [](int fd) { get_sas_health(fd); },
      [](int fd) { release(get_sas_temp(fd)); },
      [](int fd) { get_sas_ssd_wear(fd); },
      [](int fd) { get_sas_pwron(fd); },
      [](int fd) { get_scsi_transport_protocol(fd); },
      [](int fd) { is_unit_smart(fd); },
      [](int fd) { get_unit_speed(fd); },
      [](int fd) { get_scsi_disk_medium_rotation_rate(fd); },
      [](int fd) { is_unit_ssd(fd); },
      [](int fd) { release(get_unit_sn_from_device_vpd_pg80(fd)); },
      [](int fd) { release(get_unit_sn_from_device_inquiry(fd)); },
      [](int fd) { release(get_identify_info(fd)); },
      [](int fd) { get_disk_capacity(fd); },
      [](int fd) { get_defect_data_size(fd, 4); },
      [](int fd) {
        char* data = nullptr;
        size_t length = 0;
        get_sata_statlog(fd, &data, &length);
        free(data);
      },
      [](int fd) {
        char* data = nullptr;
        size_t length = 0;
        get_sata_temp(fd, &data, &length);
        free(data);
      },
      [](int fd) { get_sata_ssd_wear(fd); },
      [](int fd) {
        unsigned int hours = 0;
        get_sata_pwron(fd, &hours);
      },
      [](int fd) { get_sata_health(fd); },
      [](int fd) {
        unsigned char out[512];
        size_t length = sizeof out;
        get_sata_log_vpd_pgD0(fd, out, &length);
      },
      [](int fd) {
        unsigned char buffer[512];
        size_t length = sizeof buffer;
        get_ata_identify_device_info(fd, buffer, &length);
      },
      [](int fd) { release(get_sata_DiskRev(fd)); },
      [](int fd) { release(get_sata_sct_stat(fd)); },
  };
  return all;
}

sockaddr_un nodeAddress() {
  const std::string path = qexHostRoot::path(kNode);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) abort();  // a broken fuzz set-up
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

// A connection to the service as an opened node would have it. The open
// exchange itself is left out: this single thread could not answer it.
int connectNode() {
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un addr = nodeAddress();
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

int listener() {
  static int fd = [] {
    ::mkdir(qexHostRoot::path("/dev").c_str(), 0755);
    const std::string path = qexHostRoot::path(kNode);
    ::unlink(path.c_str());
    int s = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (s < 0 || path.size() >= sizeof addr.sun_path) abort();  // a broken fuzz set-up
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 4) != 0) abort();
    return s;
  }();
  return fd;
}

// One reply packet of the pass-through service.
std::string reply(uint8_t status, const uint8_t* sense, size_t senseLength, const uint8_t* data, size_t dataLength) {
  qexPtReply r;
  std::memset(&r, 0, sizeof r);
  r.status = status;
  r.masked_status = static_cast<uint8_t>((status >> 1) & 0x7F);
  r.sb_len_wr = static_cast<uint8_t>(senseLength);
  r.data_len = static_cast<uint32_t>(dataLength);
  std::string packet(reinterpret_cast<const char*>(&r), sizeof r);
  packet.append(reinterpret_cast<const char*>(sense), senseLength);
  packet.append(reinterpret_cast<const char*>(data), dataLength);
  return packet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t count = queries().size();
  std::vector<std::vector<std::string>> answers(count);
  for (size_t i = 0; i + 5 <= size;) {
    const size_t query = data[i] % count;
    const uint8_t status = data[i + 1];
    const size_t senseLength = std::min<size_t>(data[i + 2], size - i - 5);
    const size_t dataLength = std::min<size_t>(data[i + 3] | (data[i + 4] << 8), size - i - 5 - senseLength);
    const uint8_t* sense = data + i + 5;
    answers[query].push_back(reply(status, sense, senseLength, sense + senseLength, dataLength));
    i += 5 + senseLength + dataLength;
  }
  const int service = listener();
  for (size_t q = 0; q < count; ++q) {
    int fd = connectNode();
    int server = ::accept4(service, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0 || server < 0) abort();
    // Answers beyond what the connection holds are dropped (the query then
    // meets the end of the answers), never waited for.
    for (const std::string& a : answers[q]) ::send(server, a.data(), a.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(server, SHUT_WR);
    queries()[q](fd);
    ::close(fd);
    ::close(server);
  }
  return 0;
}
