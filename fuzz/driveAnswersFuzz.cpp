// Drive answers through the pass-through seam: INQUIRY, VPD pages, LOG and
// MODE SENSE, READ CAPACITY, READ DEFECT DATA, sense data, ATA IDENTIFY,
// SMART and log pages. Each query gets a connection to a pass-through
// service, as an opened node of the simulated host would be (a socket pair:
// the open exchange and the node's path are left out); the answers the input
// holds for that query wait on the connection, whose far side then ends, so
// a missing answer fails at once.
//
// Input: records [query][status][sense length][data length, 2 bytes LE]
// [sense][data]; query % the number of queries picks the query the answer
// belongs to.
#include <sys/socket.h>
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

using Query = std::function<void(int)>;

template <typename T>
void release(T* p) {
  free(p);
}

const std::vector<Query>& queries() {
  static const std::vector<Query> all = {
      [](int fd) { get_unit_temp(fd); },
      [](int fd) { get_sas_health(fd); },
      [](int fd) {
        unsigned char* page = get_sas_temp(fd);
        if (page != nullptr) {
          sas_parse_current(page);
          sas_parse_mcot(page);
          sas_has_reference(page);
          sas_current_available(page);
        }
        release(page);
      },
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
  for (size_t q = 0; q < count; ++q) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) abort();  // a broken fuzz set-up
    const int fd = ends[0], server = ends[1];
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
