// The SG_IO request record as every drive query fills it (internal to the
// drive query library).
#ifndef QEX_SCSI_REQUEST_H
#define QEX_SCSI_REQUEST_H

#include <scsi/sg.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "qexPassThrough.h"

#define SCSI_INFO_TAG "SCSI_INFO"
#define SCSI_DEBUG(...) QEX_LOG_DEBUG(SCSI_INFO_TAG, __VA_ARGS__)

constexpr unsigned kScsiSenseLen = 32;
constexpr unsigned kScsiTimeoutMs = 60000;
constexpr unsigned kAtaLogTimeoutMs = 20000;

// The debug texts of one query's command, each completed by the message it
// starts: the failed ioctl, the failed command and the short answer.
struct ScsiQueryTexts {
  const char* issue;    // "<issue> failed. (result, errno)"
  const char* command;  // "<command> failed."
  const char* answer;   // "<answer> returned N bytes. (Min expected: M)"
};

// Writes a query's response line from the bytes in its data buffer.
using ScsiResponseLine = void (*)(const unsigned char* data);

struct ScsiRequest {
  sg_io_hdr_t hdr;
  unsigned char sense[kScsiSenseLen];

  // Zeroes the request, the sense buffer and the data buffer and fills the
  // request for a data-in command.
  ScsiRequest(unsigned char* cdb, unsigned char cdbLen, unsigned char* data, unsigned dataLen,
              unsigned timeoutMs = kScsiTimeoutMs) {
    std::memset(&hdr, 0, sizeof hdr);
    std::memset(sense, 0, sizeof sense);
    if (data != nullptr) std::memset(data, 0, dataLen);
    hdr.interface_id = 'S';
    hdr.dxfer_direction = SG_DXFER_FROM_DEV;
    hdr.cmd_len = cdbLen;
    hdr.mx_sb_len = kScsiSenseLen;
    hdr.dxfer_len = dataLen;
    hdr.dxferp = data;
    hdr.cmdp = cdb;
    hdr.sbp = sense;
    hdr.timeout = timeoutMs;
  }

  int send(int fd) { return qex_sg_pass_through(fd, &hdr); }

  // Sends the request; false after the message "<what> failed. (result,
  // errno)" when the ioctl itself failed.
  bool issue(int fd, const char* what);

  // process_scsi_completion() under the caller's name; a non-zero code comes
  // back after the message "<what> failed.".
  int complete(size_t* transferred, const char* caller, const char* what);

  // The whole exchange of a data-in query: issue(), the query's response
  // line (when it has one, before the completion is examined), complete()
  // and scsiAnswerHolds() with the minimum. 0, SCSI_INFO_IOCTL_FAILED, the
  // completion code or SCSI_INFO_SHORT_DATA; *transferred is the transfer
  // count once the command has completed.
  int run(int fd, const char* caller, const ScsiQueryTexts& texts, size_t minimum,
          size_t* transferred, ScsiResponseLine responseLine = nullptr);
};

// One query's command block, its zeroed data buffer of Size bytes and the
// request that asks for `asked` of them (all unless the query says less).
// The request points into the object's own buffers, so it is neither copied
// nor moved: a copy's request would still point into the original.
template <size_t Size>
struct ScsiPageRead {
  unsigned char cdb[16] = {};
  unsigned char data[Size];
  ScsiRequest req;
  size_t transferred = 0;

  ScsiPageRead(std::initializer_list<unsigned char> command, unsigned asked = Size)
      : req(cdb, static_cast<unsigned char>(std::min(command.size(), sizeof cdb)), data, Size) {
    std::copy_n(command.begin(), std::min(command.size(), sizeof cdb), cdb);
    req.hdr.dxfer_len = std::min<unsigned>(asked, Size);
  }
  ScsiPageRead(const ScsiPageRead&) = delete;
  ScsiPageRead& operator=(const ScsiPageRead&) = delete;
  ScsiPageRead(ScsiPageRead&&) = delete;
  ScsiPageRead& operator=(ScsiPageRead&&) = delete;

  int run(int fd, const char* caller, const ScsiQueryTexts& texts, size_t minimum,
          ScsiResponseLine responseLine = nullptr) {
    return req.run(fd, caller, texts, minimum, &transferred, responseLine);
  }
};

// INQUIRY for 252 bytes into a 256-byte buffer: the standard data (evpd 0)
// or the vital product data page `page` (evpd 1).
struct ScsiInquiry : ScsiPageRead<256> {
  ScsiInquiry(unsigned char evpd, unsigned char page) : ScsiPageRead<256>({0x12, evpd, page, 0x00, 0xFC, 0x00}, 252) {}
};

// False after the message "<what> returned N bytes. (Min expected: M)" when
// fewer than `minimum` bytes came back.
bool scsiAnswerHolds(size_t transferred, size_t minimum, const char* what);

#endif
