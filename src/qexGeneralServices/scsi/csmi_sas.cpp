// CSMI SAS queries of a host bus adapter's node for the drive query library.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qexPassThrough.h"
#include "scsi_info.h"

namespace {

constexpr unsigned long kCsmiGetCntlrConfig = 0xCC770002;
constexpr unsigned long kCsmiGetScsiAddress = 0xCC770021;
constexpr unsigned long kCsmiGetConnectorInfo = 0xCC770024;
constexpr unsigned long kCsmiGetLocation = 0xCC770025;

// The buffer lengths include the 20-byte header: 24508 is exactly 20 + 24488 for the location
// query, while the other queries send at most 1152 data bytes and leave room in 16384. Both
// lengths stay under the 64 KiB that the service route accepts.
constexpr size_t kCsmiBufferLen = 16384;
constexpr size_t kCsmiLocationBufferLen = 24508;
constexpr size_t kCsmiHeaderLen = 20;
constexpr uint32_t kCsmiTimeoutSec = 60;

// The first index each query is given becomes its controller 0.
int hbaConfigBase = -1;
int scsiAddressBase = -1;
int connectorBase = -1;
int locationBase = -1;

// Writes byte by byte, so the header is little-endian on any host and p needs no alignment: 24488
// (0x5FA8) becomes A8 5F 00 00.
void putLe32(unsigned char* p, uint32_t v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
  p[2] = (v >> 16) & 0xFF;
  p[3] = (v >> 24) & 0xFF;
}

// Sends one CSMI request: the zeroed buffer with its header filled, the
// query's data written by fill. The buffer after the ioctl, or null.
template <typename Fill>
unsigned char* csmiQuery(int& base, int index, const char* path, unsigned long code,
                         size_t bufferLen, uint32_t dataLen, Fill fill) {
  // The base is fixed before the open, so a failed first query still settles it. With a first
  // index of 3, index 3 is sent as controller 0 and index 5 as 2.
  if (base < 0) base = index;
  int fd = qex_device_open(path, O_RDONLY);
  if (fd < 0) return nullptr;
  unsigned char* buf = static_cast<unsigned char*>(calloc(1, bufferLen));
  if (buf == nullptr) {
    qex_device_close(fd);
    return nullptr;
  }
  putLe32(buf + 0, static_cast<uint32_t>(index - base));
  putLe32(buf + 4, dataLen);
  putLe32(buf + 8, 0);
  putLe32(buf + 12, kCsmiTimeoutSec);
  // Header bytes 16 to 19 stay zero from calloc; fill gets the address just past the header.
  fill(buf + kCsmiHeaderLen);
  if (qex_device_ioctl(fd, code, buf, bufferLen) < 0) {
    free(buf);
    qex_device_close(fd);
    return nullptr;
  }
  qex_device_close(fd);
  // The caller owns the block and releases it with free(); the query's data starts at byte 20.
  return buf;
}

}  // namespace

unsigned char* SasGetHbaConfig(int index, const char* path) {
  return csmiQuery(hbaConfigBase, index, path, kCsmiGetCntlrConfig, kCsmiBufferLen, 180,
                   [](unsigned char*) {});
}

unsigned char* SasGetScsiAddress(int index, const char* path, const char* sasAddress) {
  return csmiQuery(scsiAddressBase, index, path, kCsmiGetScsiAddress, kCsmiBufferLen, 20,
                   [sasAddress](unsigned char* data) {
                     // A null address leaves all eight bytes zero. In "50a" the pair 50 gives 0x50
                     // and the lone a gives 0x0A; a pair that is not hex leaves its byte zero.
                     size_t len = sasAddress != nullptr ? std::strlen(sasAddress) : 0;
                     // Most significant byte first; a short text fills what it holds.
                     for (size_t i = 0; i < 8 && 2 * i < len; i++) {
                       unsigned char byte = 0;
                       if (std::sscanf(sasAddress + 2 * i, "%2hhx", &byte) == 1) data[i] = byte;
                     }
                   });
}

unsigned char* SasGetHbaConnector(int index, const char* path) {
  return csmiQuery(connectorBase, index, path, kCsmiGetConnectorInfo, kCsmiBufferLen, 1152,
                   [](unsigned char*) {});
}

unsigned char* SasGetLocation(int index, const char* path, int host, int pathId, int target, int lun) {
  return csmiQuery(locationBase, index, path, kCsmiGetLocation, kCsmiLocationBufferLen, 24488,
                   [=](unsigned char* data) {
                     // Each number is cut to its low byte, so 258 would be sent as 2.
                     data[0] = static_cast<unsigned char>(host & 0xFF);
                     data[1] = static_cast<unsigned char>(pathId & 0xFF);
                     data[2] = static_cast<unsigned char>(target & 0xFF);
                     data[3] = static_cast<unsigned char>(lun & 0xFF);
                     data[4] = 0;
                     data[5] = 0;
                     data[6] = 96;
                   });
}
