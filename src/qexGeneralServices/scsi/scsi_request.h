// The SG_IO request record as every drive query fills it (internal to the
// drive query library).
#ifndef QEX_SCSI_REQUEST_H
#define QEX_SCSI_REQUEST_H

#include <scsi/sg.h>

#include <cstring>

#include "qexPassThrough.h"

#define SCSI_INFO_TAG "SCSI_INFO"
#define SCSI_DEBUG(...) QEX_LOG_DEBUG(SCSI_INFO_TAG, __VA_ARGS__)

constexpr unsigned kScsiSenseLen = 32;
constexpr unsigned kScsiTimeoutMs = 60000;
constexpr unsigned kAtaLogTimeoutMs = 20000;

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
};

#endif
