// ATA PASS-THROUGH(16) commands sent to one drive through the storage-core
// library: the request record and its data and sense buffers, which come
// zeroed from the library's allocator and go back to it when the command
// object ends (unless the data buffer was handed over).
#ifndef QEX_SMARTRAID_PASS_THROUGH_H
#define QEX_SMARTRAID_PASS_THROUGH_H

#include <cstdint>

#include "qexStorageCoreTypes.h"

class qexSmartRAIDPassThrough {
 public:
  enum Command { IDENTIFY_DEVICE, READ_LOG_D0 };

  // data: the caller's buffer of dataLength bytes, or null for one of the
  // library's of 512 bytes.
  qexSmartRAIDPassThrough(Command command, unsigned char* data, uint32_t dataLength);
  ~qexSmartRAIDPassThrough();
  qexSmartRAIDPassThrough(const qexSmartRAIDPassThrough&) = delete;
  qexSmartRAIDPassThrough& operator=(const qexSmartRAIDPassThrough&) = delete;

  bool hasData() const { return request.data != nullptr; }
  bool hasSense() const { return request.sense != nullptr; }
  // The library's result: non-zero when the command was carried out.
  int send(void* cda, uint16_t index);
  uint8_t scsiStatus() const { return request.scsiStatus; }
  // The reported length, at most the buffer's (a longer report is logged).
  uint32_t length() const;
  const unsigned char* data() const { return request.data; }
  // Gives the data buffer to the caller, who frees a library one with _SA_free.
  unsigned char* takeData();

 private:
  unsigned char cdb[QEX_SA_SCSI_CDB_LENGTH];
  _SCSIRequest request{};
  uint32_t bufferLength;
  bool ownsData;
};

#endif
