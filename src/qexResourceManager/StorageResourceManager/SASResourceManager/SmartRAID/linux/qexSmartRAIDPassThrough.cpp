/*
 * Builds a SCSI request around a fixed command block, sends it through the library and gives
 * access to the reply. The constructor reports no allocation failure, so callers check hasData and
 * hasSense before send, and read status, length and data after it.
 */
#include "qexSmartRAIDPassThrough.h"

#include <cstring>

#include "qexLog.h"
#include "qexStorageCoreInterface.h"

namespace {

const unsigned char kIdentifyDevice[QEX_SA_SCSI_CDB_LENGTH] = {0x85, 0x08, 0x0E, 0, 0, 0, 1, 0,
                                                               0,    0,    0,    0, 0, 0, 0xEC, 0};
const unsigned char kReadLogD0[QEX_SA_SCSI_CDB_LENGTH] = {0x85, 0x08, 0x0E, 0, 0, 0, 1, 0,
                                                          0xD0, 0,    0,    0, 0, 0, 0x2F, 0};

// Returns null when the allocation fails.
unsigned char* zeroedBlock(uint32_t size) {
  void* block = qexStorageCoreInterface::getInstance()->_SA_malloc(size, __FILE__, __LINE__);
  if (block) std::memset(block, 0, size);
  return static_cast<unsigned char*>(block);
}

void freeBlock(unsigned char* block) {
  if (block) qexStorageCoreInterface::getInstance()->_SA_free(block, __FILE__, __LINE__);
}

}  // namespace

// With no caller buffer the dataLength argument is ignored and the library block's size is used.
qexSmartRAIDPassThrough::qexSmartRAIDPassThrough(Command command, unsigned char* data, uint32_t dataLength)
    : bufferLength(data ? dataLength : QEX_SA_SCSI_DATA_LENGTH), ownsData(data == nullptr) {
  std::memcpy(cdb, command == IDENTIFY_DEVICE ? kIdentifyDevice : kReadLogD0, sizeof cdb);
  request.kind = QEX_SA_SCSI_REQUEST_KIND;
  request.cdb = cdb;
  request.cdbLength = QEX_SA_SCSI_CDB_LENGTH;
  request.data = data ? data : zeroedBlock(QEX_SA_SCSI_DATA_LENGTH);
  request.dataLength = bufferLength;
  // Without a data buffer no sense buffer is requested; its pointer stays null from the request's
  // initializer, and freeBlock skips it.
  if (request.data) request.sense = zeroedBlock(QEX_SA_SCSI_SENSE_LENGTH);
  request.senseLength = QEX_SA_SCSI_SENSE_LENGTH;
}

qexSmartRAIDPassThrough::~qexSmartRAIDPassThrough() {
  freeBlock(request.sense);
  if (ownsData) freeBlock(request.data);
}

int qexSmartRAIDPassThrough::send(void* cda, uint16_t index) {
  return qexStorageCoreInterface::getInstance()->SA_SendPhysicalDeviceSCSICommand(cda, index, &request);
}

// The request's length field can differ from the buffer size after a send, so the size is kept
// apart and caps what callers read.
uint32_t qexSmartRAIDPassThrough::length() const {
  if (request.dataLength <= bufferLength) return request.dataLength;
  QEX_LOG_WARNING("STOR_SR", "Pass-through reply length %u exceeds its buffer of %u bytes; read as %u bytes.",
                  request.dataLength, bufferLength, bufferLength);
  return bufferLength;
}

unsigned char* qexSmartRAIDPassThrough::takeData() {
  unsigned char* data = request.data;
  // Only ownership changes: data() still returns the same pointer, but the destructor no longer
  // frees it.
  ownsData = false;
  return data;
}
