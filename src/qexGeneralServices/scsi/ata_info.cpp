// ATA queries of the drive query library, wrapped in ATA PASS-THROUGH(16).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qexLog.h"
#include "scsi_info.h"
#include "scsi_request.h"

namespace {

// Size of one log or identify sector; the commands built here ask for a single one in CDB byte 6.
constexpr unsigned kAtaBlock = 512;

// IDENTIFY DEVICE bytes 46-53 hold the firmware revision.
constexpr size_t kFirmwareRevOffset = 46;
// The eight characters are stored as four 16-bit words, which get_sata_DiskRev has to byte-swap.
constexpr size_t kFirmwareRevLen = 8;

// What each command is called in the debug messages.
constexpr ScsiQueryTexts kErrorLog = {"IOCTL to read SMART error log",
                                      "Read SMART error log (address 03h) command",
                                      "IOCTL for SMART error log (address 03h)"};
constexpr ScsiQueryTexts kIdentifyDevice = {"IOCTL for ATA IDENTIFY DEVICE", "ATA IDENTIFY DEVICE command",
                                            "IOCTL for ATA IDENTIFY DEVICE"};
constexpr ScsiQueryTexts kSmartReadLog = {"IOCTL for READ SMART LOG", "READ SMART LOG command",
                                          "IOCTL for READ SMART LOG"};

// Builds the value byte by byte, so neither alignment nor the host's byte order matters: 10 27 00
// 00 (hex) gives 10000.
uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Accepts a Temperature Statistics page (page 5 of log 04h) holding the
// statistic whose value is at valueAt and whose flags are at flagsAt.
int parseTemperatureStatistic(const unsigned char* page, size_t length, size_t valueAt,
                              size_t flagsAt, int* value) {
  // Both offsets must lie inside the page. A result of 0 means "no value" and leaves *value
  // untouched.
  if (page == nullptr || value == nullptr || length <= flagsAt || length <= valueAt) return 0;
  // Byte 2 carries the page number. Zero in bytes 0 and 1 is how an unsupported page shows, the
  // same test get_sata_log uses for its warning.
  if (page[2] != 5 || (page[0] == 0 && page[1] == 0)) return 0;
  if (!(page[flagsAt] & 0xC0)) return 0;
  *value = static_cast<int8_t>(page[valueAt]);
  return 1;
}

}  // namespace

int get_sata_log(int fd, int page, char** data, size_t* length) {
  *data = nullptr;
  *length = 0;
  // Byte 8 selects log 04h and byte 10 the page. Only the low byte of page is sent, so the number
  // must lie between 0 and 255.
  unsigned char cdb[16] = {0x85, 0x09, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x00,
                           0x04, 0x00, static_cast<unsigned char>(page & 0xFF), 0x00,
                           0x00, 0x00, 0x2F, 0x00};
  unsigned char buf[kAtaBlock];
  ScsiRequest req(cdb, sizeof cdb, buf, sizeof buf);
  char request[64];
  std::snprintf(request, sizeof request, "IOCTL for ATA DEV STAT LOG(%d)", page);
  if (!req.issue(fd, request)) return SCSI_INFO_IOCTL_FAILED;
  char caller[100];
  std::snprintf(caller, sizeof caller, "%s(%d)", "get_sata_log", page);
  char command[64];
  std::snprintf(command, sizeof command, "ATA DEV STAT LOG(%d) command", page);
  int rc = req.complete(length, caller, command);
  if (rc != 0) return rc;
  // A command that succeeds but transfers nothing counts as an error, so a result of 0 means that
  // *data holds at least one byte.
  if (*length == 0) {
    SCSI_DEBUG("%s returned no data.", request);
    return SCSI_INFO_SHORT_DATA;
  }
  // An unsupported page is only logged and still handed out, so callers must check the contents
  // themselves.
  if (*length >= 2 && buf[0] == 0 && buf[1] == 0) {
    QEX_LOG_WARNING(SCSI_INFO_TAG, "The requested page %02x is not supported by Device Statistics Log(04h)",
                    page);
  }
  // buf lives on the stack, so the caller gets a heap copy and must release it with free. On the
  // error paths *data stays null, which free accepts too.
  char* copy = static_cast<char*>(malloc(*length));
  if (copy == nullptr) return SCSI_INFO_NO_MEMORY;
  std::memcpy(copy, buf, *length);
  *data = copy;
  return 0;
}

int get_sata_statlog(int fd, char** data, size_t* length) {
  return get_sata_log(fd, 1, data, length);
}

// Page 5 is the one sata_parse_current and sata_parse_mcot accept.
int get_sata_temp(int fd, char** data, size_t* length) {
  return get_sata_log(fd, 5, data, length);
}

int get_sata_ssdlog(int fd, char*& data, size_t& length) {
  return get_sata_log(fd, 7, &data, &length);
}

// Returns the error code of the log read, or byte 8 of page 7 as a number from 0 to 255. A page
// shorter than 9 bytes gives 0.
int get_sata_ssd_wear(int fd) {
  char* page = nullptr;
  size_t length = 0;
  int rc = get_sata_ssdlog(fd, page, length);
  int result = rc;
  if (rc == 0) {
    result = (page == nullptr || length < 9) ? 0 : static_cast<unsigned char>(page[8]);
  }
  free(page);
  return result;
}

int get_sata_pwron(int fd, unsigned int* hours) {
  char* page = nullptr;
  size_t length = 0;
  int rc = get_sata_statlog(fd, &page, &length);
  *hours = 0xFFFFFFFFu;
  if (rc != 0) {
    free(page);
    return rc;
  }
  // The hours are bytes 16 to 19, so at least 20 bytes are needed. A shorter page still returns 0
  // but leaves the 0xFFFFFFFF marker in *hours, which callers should test for.
  if (length > 19) *hours = le32(reinterpret_cast<unsigned char*>(page) + 16);
  free(page);
  return 0;
}

int get_sata_health(int fd) {
  unsigned char cdb[16] = {0x85, 0x08, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x00,
                           0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2F, 0x00};
  unsigned char buf[kAtaBlock];
  ScsiRequest req(cdb, sizeof cdb, buf, sizeof buf, kAtaLogTimeoutMs);
  size_t n = 0;
  // Four bytes must come back, because the code below reads up to byte 3.
  int rc = req.run(fd, __func__, kErrorLog, 4, &n, [](const unsigned char* d) {
    SCSI_DEBUG("SATA Health Response(log address 03h): %02x %02x %02x %02x", d[0], d[1], d[2], d[3]);
  });
  if (rc != 0) return rc;
  if (buf[0] != 1) return SCSI_INFO_BAD_DATA;
  // The result is little-endian: bytes 05 01 give 5 + 1 * 256 = 261.
  return buf[2] + buf[3] * 256;
}

// out needs room for 512 bytes. *length is purely an output here and does not tell the function
// how large out is.
int get_sata_log_vpd_pgD0(int fd, unsigned char* out, size_t* length) {
  unsigned char cdb[16] = {0x85, 0x08, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x00,
                           0xD0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2F, 0x00};
  unsigned char buf[kAtaBlock];
  ScsiRequest req(cdb, sizeof cdb, buf, sizeof buf, kAtaLogTimeoutMs);
  if (!req.issue(fd, kErrorLog.issue)) return SCSI_INFO_BAD_DATA;
  SCSI_DEBUG("SATA Health Response(log address D0h): %02x %02x %02x %02x", buf[0], buf[1], buf[2],
             buf[3]);
  // A failed command is only noted: the query goes on with the transfer
  // count the completion check left.
  req.complete(length, __func__, "Read SMART error log (address D0h) command");
  // This check decides the result: at least two bytes, with the log address D0h echoed in byte 1.
  if (*length < 2 || buf[1] != 0xD0) return SCSI_INFO_BAD_DATA;
  size_t n = *length < kAtaBlock ? *length : kAtaBlock;
  std::memcpy(out, buf, n);
  *length = n;
  return 0;
}

// On entry *length is the capacity of buffer, which becomes the transfer size; the completion
// check then sets it to the count received.
int get_ata_identify_device_info(int fd, unsigned char* buffer, size_t* length) {
  unsigned char cdb[16] = {0x85, 0x08, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEC, 0x00};
  ScsiRequest req(cdb, sizeof cdb, buffer, static_cast<unsigned>(*length));
  if (!req.issue(fd, kIdentifyDevice.issue)) return SCSI_INFO_IOCTL_FAILED;
  return req.complete(length, __func__, kIdentifyDevice.command);
}

char* get_sata_DiskRev(int fd) {
  unsigned char cdb[16] = {0x85, 0x08, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEC, 0x00};
  unsigned char buf[kAtaBlock];
  ScsiRequest req(cdb, sizeof cdb, buf, sizeof buf);
  size_t n = 0;
  // The revision ends at byte 53, so 54 bytes must have come back.
  if (req.run(fd, __func__, kIdentifyDevice, kFirmwareRevOffset + kFirmwareRevLen, &n) != 0)
    return nullptr;
  char* rev = static_cast<char*>(calloc(1, kFirmwareRevLen + 1));
  if (rev == nullptr) return nullptr;
  // Each 16-bit word holds its two characters swapped, so stored "BA21" reads "AB12". The ninth
  // byte from calloc ends the text, padding blanks are kept, and the caller frees the result.
  for (size_t i = 0; i < kFirmwareRevLen; i += 2) {
    rev[i] = static_cast<char>(buf[kFirmwareRevOffset + i + 1]);
    rev[i + 1] = static_cast<char>(buf[kFirmwareRevOffset + i]);
  }
  return rev;
}

unsigned char* get_sata_sct_stat(int fd) {
  unsigned char cdb[16] = {0x85, 0x08, 0x0E, 0x00, 0xD5, 0x00, 0x01, 0x00,
                           0x0E, 0x00, 0x4F, 0x00, 0xC2, 0x00, 0xB0, 0x00};
  unsigned char buf[kAtaBlock];
  ScsiRequest req(cdb, sizeof cdb, buf, sizeof buf);
  size_t n = 0;
  // A full sector is required, so a non-null result is 512 bytes long; the caller releases it with
  // free.
  if (req.run(fd, __func__, kSmartReadLog, kAtaBlock, &n) != 0) return nullptr;
  unsigned char* copy = static_cast<unsigned char*>(malloc(kAtaBlock));
  if (copy != nullptr) std::memcpy(copy, buf, kAtaBlock);
  return copy;
}

// The value is at byte 8 and its flags at byte 15, so the page must have at least 16 bytes.
int sata_parse_current(const unsigned char* page, size_t length, int* value) {
  return parseTemperatureStatistic(page, length, 8, 15, value);
}

// Same layout 80 bytes further on: value at 88, flags at 95, so at least 96 bytes are needed.
int sata_parse_mcot(const unsigned char* page, size_t length, int* value) {
  return parseTemperatureStatistic(page, length, 88, 95, value);
}
