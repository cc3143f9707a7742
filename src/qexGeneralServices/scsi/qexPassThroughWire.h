// Packets exchanged with a pass-through service on a SOCK_SEQPACKET Unix
// socket that stands in place of a device node. One request packet, one
// reply packet; all fields in host byte order.
//
// Request: qexPtRequest, then for QEX_PT_IOCTL the argument buffer
// (dxfer_len bytes). QEX_PT_OPEN is the first packet on every connection:
// the open(2) of the node, its flags in code; a negative result is the
// errno the open fails with.
// Reply: qexPtReply, then sb_len_wr sense bytes, then data_len data bytes
// (the data read from the device, or the ioctl buffer as the driver left it).
#ifndef QEX_PASS_THROUGH_WIRE_H
#define QEX_PASS_THROUGH_WIRE_H

#include <stdint.h>

enum { QEX_PT_SG_IO = 1, QEX_PT_IOCTL = 2, QEX_PT_OPEN = 3 };

struct qexPtRequest {
  uint32_t kind;            // QEX_PT_SG_IO or QEX_PT_IOCTL
  uint32_t code;            // ioctl code (QEX_PT_IOCTL), open flags (QEX_PT_OPEN)
  int32_t dxfer_direction;  // SG_DXFER_*
  uint32_t dxfer_len;       // data-in room, or the ioctl buffer's length
  uint32_t timeout;         // milliseconds
  uint8_t cmd_len;
  uint8_t mx_sb_len;
  uint8_t cdb[16];
  uint8_t reserved[2];
};

struct qexPtReply {
  int32_t result;  // 0, or minus the errno of a failed ioctl
  uint8_t status;
  uint8_t masked_status;
  uint8_t msg_status;
  uint8_t sb_len_wr;
  uint16_t host_status;
  uint16_t driver_status;
  int32_t resid;
  uint32_t duration;
  uint32_t info;
  uint32_t data_len;
};

#endif
