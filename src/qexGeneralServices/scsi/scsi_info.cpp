// SCSI queries of the drive query library and the completion check shared
// with the ATA queries.
#include "scsi_info.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qexLog.h"
#include "scsi_request.h"

namespace {

constexpr unsigned char kSgInfoCheck = 0x1;
constexpr unsigned short kDriverSense = 0x08;

// What each command is called in the debug messages.
constexpr ScsiQueryTexts kLogSense6F = {"IOCTL for LOG SENSE(6Fh)", "LOG SENSE(6Fh) command",
                                        "IOCTL for LOG SENSE(6Fh)"};
constexpr ScsiQueryTexts kLogSense4D = {"IOCTL for LOG SENSE(4Dh)", "LOG SENSE(4Dh) command",
                                        "IOCTL for LOG SENSE(4Dh)"};
constexpr ScsiQueryTexts kLogSense51 = {"IOCTL for LOG SENSE(51h)", "LOG SENSE(51h) command",
                                        "IOCTL for LOG SENSE(51h)"};
constexpr ScsiQueryTexts kLogSense55 = {"IOCTL for LOG SENSE(55h)", "LOG SENSE(55h) command",
                                        "IOCTL for LOG SENSE(55h)"};
constexpr ScsiQueryTexts kPortPage = {"IOCTL for protocol-specific port page",
                                      "MODE SENSE command for protocol-specific port page",
                                      "IOCTL for protocol-specific port page"};
constexpr ScsiQueryTexts kModeSense = {"IOCTL for MODE SENSE", "MODE SENSE command", "IOCTL for MODE SENSE"};
constexpr ScsiQueryTexts kModeSense10 = {"IOCTL for MODE SENSE 10", "MODE SENSE 10 command",
                                         "IOCTL for MODE SENSE 10"};
constexpr ScsiQueryTexts kRotationRatePage = {"IOCTL to fetch VPD page 0xB1", "VPD page 0xB1 inquiry command",
                                              "IOCTL for VPD page 0xB1"};
constexpr ScsiQueryTexts kCharacteristicsPage = {"IOCTL to fetch VPD page(B1h)",
                                                 "Inquiry command for VPD page(B1h)", "IOCTL for VPD page(B1h)"};
constexpr ScsiQueryTexts kSerialNumberPage = {"IOCTL for VPD page 80 inquiry", "VPD page 80 inquiry command",
                                              "IOCTL for VPD page 80 inquiry"};
constexpr ScsiQueryTexts kStandardInquiry = {"IOCTL for standard inquiry", "Standard inquiry command",
                                             "IOCTL for standard inquiry"};
constexpr ScsiQueryTexts kReadCapacity = {"IOCTL for READ CAPACITY", "READ CAPACITY command",
                                          "IOCTL for READ CAPACITY"};
constexpr ScsiQueryTexts kReadCapacity16 = {"IOCTL for READ CAPACITY 16", "READ CAPACITY 16 command",
                                            "IOCTL for READ CAPACITY 16"};
constexpr ScsiQueryTexts kReadDefectData = {"IOCTL for READ DEFECT DATA", "READ DEFECT DATA command",
                                            "IOCTL for READ DEFECT DATA"};

// be16 and be32 read big-endian fields: 1C 20 gives 0x1C20, which is 7200.
unsigned be16(const unsigned char* p) { return (unsigned(p[0]) << 8) | p[1]; }
uint32_t be32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Bytes the device returned: dxfer_len minus resid, kept within the buffer
// even when the driver reports a residual outside it.
size_t transferCount(const sg_io_hdr_t* r) {
  // With 98 bytes asked for, a residual of 90 gives 8, a negative one 98, and one of 98 or more 0.
  if (r->resid <= 0) return r->dxfer_len;
  if (static_cast<unsigned>(r->resid) >= r->dxfer_len) return 0;
  return r->dxfer_len - static_cast<unsigned>(r->resid);
}

// The sense key of current sense data, or -1 when it cannot be read.
int senseKey(const unsigned char* sense, size_t len) {
  // Fixed format (70h) keeps the key in byte 2, descriptor format (72h) in byte 1, so two bytes
  // are enough for the latter. The mask drops bit 7: F0 00 05 gives 5. Deferred errors, 71h and
  // 73h, belong to an earlier command and give -1.
  if (len >= 3) {
    unsigned code = sense[0] & 0x7F;
    if (code == 0x70) return sense[2] & 0x0F;
    if (code == 0x72) return sense[1] & 0x0F;
  } else if (len == 2 && (sense[0] & 0x7F) == 0x72) {
    return sense[1] & 0x0F;
  }
  return -1;
}

// Copies a text field with leading blanks and trailing blanks and NULs
// removed; a heap block one byte longer than the text.
char* parseField(const unsigned char* field, int width) {
  // The mask 0xDF clears the one bit of a blank, so blanks and NULs both test as zero. A field of
  // only blanks gives an empty string, not null.
  int start = 0, end = width;
  while (start < end && field[start] == ' ') start++;
  while (end > start && (field[end - 1] & 0xDF) == 0) end--;
  char* text = static_cast<char*>(calloc(1, size_t(end - start) + 1));
  if (text != nullptr) std::memcpy(text, field + start, size_t(end - start));
  return text;
}

}  // namespace

int process_scsi_completion(sg_io_hdr_t* request, size_t* transferred, const char* caller) {
  *transferred = 0;
  // This bit alone decides success; without it the statuses are not looked at.
  if (!(request->info & kSgInfoCheck)) {
    *transferred = transferCount(request);
    return 0;
  }
  size_t senseLen = request->sb_len_wr;
  if (senseLen > request->mx_sb_len) senseLen = request->mx_sb_len;
  if (request->sbp == nullptr) senseLen = 0;
  const unsigned char* sense = request->sbp;
  // The heading takes 16 characters and each byte 3, so the 255 bytes that sb_len_wr can count fit
  // with the NUL: 16 + 765 + 1 = 782 of 784.
  char senseText[16 + 3 * 256] = "";
  if (senseLen > 0) {
    size_t pos = std::snprintf(senseText, sizeof senseText, "\n    Sense data:");
    for (size_t i = 0; i < senseLen && pos + 4 < sizeof senseText; i++)
      pos += std::snprintf(senseText + pos, sizeof senseText - pos, " %02x", sense[i]);
  }
  SCSI_DEBUG(
      "%s: sgiob: info=[0x%x]; masked_status=[0x%x]; host_status=[0x%x]; driver_status=[0x%x]; "
      "status=[0x%x]; sb_len_wr=[%d]; dxfer_len=[%u]; resid=[%d]%s",
      caller, request->info, request->masked_status, request->host_status, request->driver_status,
      request->status, request->sb_len_wr, request->dxfer_len, request->resid, senseText);
  if ((request->driver_status & kDriverSense) || (request->status & 0x02)) {
    int key = senseKey(sense, senseLen);
    // These two returns leave the count at 0, unlike the general failure below, which still
    // reports what was transferred.
    if (key == 0x5) return SCSI_INFO_ILLEGAL_REQUEST;
    if (key == 0xB) return SCSI_INFO_ABORTED;
  }
  *transferred = transferCount(request);
  return SCSI_INFO_CMD_FAILED;
}

int get_unit_temp(int fd) {
  // 6Fh is page 2Fh with page control 01b, so the answer names page 2Fh. The last argument of run,
  // 11, is one more than the highest index read, data[10], where FFh means no temperature.
  ScsiPageRead<98> q({0x4D, 0x00, 0x6F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x62, 0x00});
  int rc = q.run(fd, __func__, kLogSense6F, 11);
  if (rc != 0) return rc;
  if (q.data[0] != 0x2F || q.data[10] == 0xFF) return SCSI_INFO_BAD_DATA;
  return q.data[10];
}

int get_sas_health(int fd) {
  ScsiPageRead<98> q({0x4D, 0x00, 0x6F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x62, 0x00});
  int rc = q.run(fd, __func__, kLogSense6F, 10, [](const unsigned char* d) {
    SCSI_DEBUG("SAS Health Response: %02x %02x %02x", d[0], d[8], d[9]);
  });
  if (rc != 0) return rc;
  if (q.data[0] != 0x2F) return SCSI_INFO_BAD_DATA;
  // Joins the additional sense code and its qualifier: 5Dh and 10h give 0x5D10, or 23824.
  return q.data[8] * 256 + q.data[9];
}

unsigned char* get_sas_temp(int fd) {
  ScsiPageRead<16> q({0x4D, 0x00, 0x4D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00});
  if (q.run(fd, __func__, kLogSense4D, 4) != 0) return nullptr;
  // Byte 3 counts what follows the 4-byte page header, so 12 stands for a full page of 16.
  size_t size = size_t(q.data[3]) + 4;
  if (!scsiAnswerHolds(q.transferred, size, kLogSense4D.answer)) return nullptr;
  // A shorter page is padded with zeros to 16 bytes because the sas_ functions below read up to
  // byte 15 without knowing the length. The caller frees the block.
  unsigned char* page = static_cast<unsigned char*>(calloc(1, size < 16 ? 16 : size));
  if (page != nullptr) std::memcpy(page, q.data, size);
  return page;
}

int get_sas_ssd_wear(int fd) {
  ScsiPageRead<16> q({0x4D, 0x00, 0x51, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00});
  int rc = q.run(fd, __func__, kLogSense51, 12, [](const unsigned char* d) {
    SCSI_DEBUG("Wear Response: %02x %02x %02x", d[0], d[3], d[11]);
  });
  if (rc != 0) return rc;
  // The wear figure is taken only from page 11h with 8 bytes of parameters; other answers give
  // 255, not an error code.
  if (q.data[0] == 0x11 && q.data[3] == 8) return q.data[11];
  return 255;
}

int get_sas_pwron(int fd) {
  ScsiPageRead<32> q({0x4D, 0x00, 0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00});
  int rc = q.run(fd, __func__, kLogSense55, 12);
  if (rc != 0) return rc;
  if (q.data[0] != 0x15) return SCSI_INFO_BAD_DATA;
  // The drive counts minutes; whole hours are returned, so 125 minutes give 2.
  return static_cast<int32_t>(be32(q.data + 8)) / 60;
}

int get_scsi_transport_protocol(int fd) {
  ScsiPageRead<255> q({0x1A, 0x08, 0x19, 0x00, 0xFF, 0x00});
  int rc = q.run(fd, __func__, kPortPage, 7, [](const unsigned char* d) {
    SCSI_DEBUG("PSPP Response: %02x %02x %02x %02x %02x %02x %02x", d[0], d[1], d[2], d[3], d[4],
               d[5], d[6]);
  });
  if (rc != 0) return rc;
  // CDB byte 1, 08h, asks for no block descriptors, which puts the page right after the 4-byte
  // header, at data[4]. The mask on data[6] keeps the result within the 16 entries of
  // SCSI_Protocol_Identifiers.
  if ((q.data[4] & 0x7F) == 0x19 && q.data[5] != 0) return q.data[6] & 0x0F;
  return SCSI_INFO_BAD_DATA;
}

int is_unit_smart(int fd) {
  ScsiPageRead<252> q({0x1A, 0x08, 0x1C, 0x00, 0xFF, 0x00});
  int rc = q.run(fd, __func__, kModeSense, 4, [](const unsigned char* d) {
    SCSI_DEBUG("Smart Response: %02x %02x %02x %02x", d[0], d[1], d[2], d[3]);
  });
  if (rc == SCSI_INFO_IOCTL_FAILED) return SCSI_INFO_BAD_DATA;
  if (rc != 0) return rc;
  size_t count = be16(q.data + 2);
  if (count == 0 || count > 100) return 0;
  if (!scsiAnswerHolds(q.transferred, count + 4, kModeSense.answer)) return SCSI_INFO_SHORT_DATA;
  for (size_t i = 4; i < count + 4; i++)
    if (q.data[i] == 0x11) return 1;
  return 0;
}

int get_unit_speed(int fd) {
  ScsiPageRead<4096> q({0x5A, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00});
  int rc = q.run(fd, __func__, kModeSense10, 38, [](const unsigned char* d) {
    SCSI_DEBUG("Speed Response: %02x %02x", d[36], d[37]);
  });
  if (rc != 0) return rc;
  // Offset 36 is the 8-byte mode header, an 8-byte block descriptor and byte 20 of page 04h, the
  // rotation rate.
  return static_cast<int>(be16(q.data + 36));
}

int get_scsi_disk_medium_rotation_rate(int fd) {
  ScsiInquiry q(0x01, 0xB1);
  int rc = q.run(fd, __func__, kRotationRatePage, 6, [](const unsigned char* d) {
    SCSI_DEBUG("DMRR Response: %02x %02x %02x %02x %02x %02x", d[0], d[1], d[2], d[3], d[4], d[5]);
  });
  if (rc != 0) return rc;
  // A page length of 0 or 1 cannot cover the two bytes at 4 and 5. The value 1 means a
  // non-rotating medium, not a speed, and is returned as it is.
  if (q.data[1] != 0xB1 || be16(q.data + 2) <= 1) return SCSI_INFO_BAD_DATA;
  return static_cast<int>(be16(q.data + 4));
}

int is_unit_ssd(int fd) {
  ScsiInquiry q(0x01, 0xB1);
  int rc = q.run(fd, __func__, kCharacteristicsPage, 6, [](const unsigned char* d) {
    SCSI_DEBUG("SSD Response: %02x %02x %02x %02x %02x %02x", d[0], d[1], d[2], d[3], d[4], d[5]);
  });
  if (rc == SCSI_INFO_IOCTL_FAILED) return SCSI_INFO_BAD_DATA;
  if (rc != 0) return rc;
  return (q.req.hdr.status == 0 && q.data[4] == 0 && q.data[5] == 1) ? 1 : 0;
}

char* get_unit_sn_from_device_vpd_pg80(int fd) {
  ScsiInquiry q(0x01, 0x80);
  if (q.run(fd, __func__, kSerialNumberPage, 4) != 0) return nullptr;
  if (q.data[1] != 0x80) return nullptr;
  size_t length = be16(q.data + 2);
  // The serial number occupies bytes 4 to length + 3: all of them must have
  // been transferred.
  if (!scsiAnswerHolds(q.transferred, length + 4, kSerialNumberPage.answer)) return nullptr;
  char* serial = static_cast<char*>(calloc(1, length + 1));
  if (serial == nullptr) return nullptr;
  size_t from = 4;
  if (q.data[4] == ' ')
    while (from < length + 4 && q.data[from] == ' ') from++;
  // Leading blanks are dropped and trailing ones kept: with length 8 and two leading blanks, 6
  // characters are copied. The extra zero byte from calloc ends the string, and the caller frees
  // it.
  std::memcpy(serial, q.data + from, length + 4 - from);
  return serial;
}

char* get_unit_sn_from_device_inquiry(int fd) {
  ScsiInquiry q(0x00, 0x00);
  if (q.run(fd, __func__, kStandardInquiry, 5) != 0) return nullptr;
  if (q.req.hdr.status != 0 || q.data[4] < 52) return nullptr;
  if (!scsiAnswerHolds(q.transferred, 56, kStandardInquiry.answer)) return nullptr;
  // The serial is taken from the vendor-specific bytes 36 to 55, which is why 56 bytes must have
  // arrived. All 20 are copied with their blanks; the 21st byte ends the string.
  char* serial = static_cast<char*>(calloc(1, 21));
  if (serial != nullptr) std::memcpy(serial, q.data + 36, 20);
  return serial;
}

unsigned char* get_identify_info(int fd) {
  ScsiInquiry q(0x00, 0x00);
  if (q.run(fd, __func__, kStandardInquiry, 5) != 0) return nullptr;
  // Byte 4 counts the bytes after itself, so 91 stands for 96 bytes in all.
  size_t size = size_t(q.data[4]) + 5;
  if (!scsiAnswerHolds(q.transferred, size, kStandardInquiry.answer)) return nullptr;
  unsigned char* copy = static_cast<unsigned char*>(calloc(1, size + 1));
  if (copy != nullptr) std::memcpy(copy, q.data, size);
  return copy;
}

unsigned long long get_disk_capacity(int fd) {
  ScsiPageRead<4096> q({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  if (q.run(fd, __func__, kReadCapacity, 4) != 0) return 0;
  uint32_t lba = be32(q.data);
  // This is the address of the last block, not the number of blocks. FFFFFFFFh means that it does
  // not fit in 32 bits and READ CAPACITY 16 must be asked; a failed query returns 0.
  if (lba != 0xFFFFFFFFu) return lba;

  ScsiPageRead<4096> q16({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x10, 0x00, 0, 0});
  if (q16.run(fd, __func__, kReadCapacity16, 8) != 0) return 0;
  return (static_cast<unsigned long long>(be32(q16.data)) << 32) | be32(q16.data + 4);
}

long get_defect_data_size(int fd, int format) {
  ScsiPageRead<4096> q({0x37, 0x00, static_cast<unsigned char>((format | 0x08) & 0xFF), 0x00, 0x00, 0x00, 0x00, 0x10,
                    0x00, 0x00});
  if (q.run(fd, __func__, kReadDefectData, 4) != 0) return 0;
  long length = static_cast<long>(be16(q.data + 2));
  // The drive may answer in another format than the one asked for, so the entry size comes from
  // the answer. A length of 64 is 16 entries of 4 bytes or 8 entries of 8; other formats give 0.
  switch (q.data[1] & 0x07) {
    case 0:
    case 6: return length / 4;
    case 4:
    case 5: return length / 8;
    default: return 0;
  }
}

int sas_parse_current(const unsigned char* page) {
  if (page == nullptr || be16(page + 4) != 0x0000) return 0;
  // The byte is signed, so F6h gives -10. FFh would read as -1, though it means no reading;
  // sas_current_available() tells these apart.
  return static_cast<int8_t>(page[9]);
}

int sas_parse_mcot(const unsigned char* page) {
  // The second parameter starts at byte 10, after the 4-byte header and a 6-byte first parameter,
  // and its temperature is 5 bytes further on.
  if (page == nullptr || be16(page + 10) != 0x0001) return 0;
  return static_cast<int8_t>(page[15]);
}

bool sas_has_reference(const unsigned char* page) {
  return page != nullptr && be16(page + 10) == 0x0001 && page[15] != 0xFF;
}

bool sas_current_available(const unsigned char* page) {
  return page != nullptr && !(be16(page + 4) == 0x0000 && page[9] == 0xFF);
}

char* inq_parse_vendor(const unsigned char* inquiry) {
  // The three text functions get no length, so the block must hold every byte they read: up to 15
  // here, 31 for the product and 31 + width for the revision. The caller frees the text.
  return inquiry != nullptr ? parseField(inquiry + 8, 8) : nullptr;
}

char* inq_parse_prodID(const unsigned char* inquiry) {
  return inquiry != nullptr ? parseField(inquiry + 16, 16) : nullptr;
}

char* inq_parse_rev(const unsigned char* inquiry, int width) {
  return inquiry != nullptr ? parseField(inquiry + 32, width > 0 ? width : 0) : nullptr;
}

int inq_parse_type(char* inquiry) {
  // Only the low five bits are the device type. Null gives 0, which is also the type of a disk.
  return inquiry != nullptr ? (static_cast<unsigned char>(inquiry[0]) & 0x1F) : 0;
}
