// The storelib event callback's reading of a firmware event: the event
// record comes from the input, and so do the answers to the commands the
// callback issues (the controller and drive lookups and the cache rebuild
// for the event's locale): a status byte, then the record.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qexSASLSIEvent.h"
#include "qexStoreLibInterface.h"

namespace {
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at;
};
Input* input = nullptr;

void fill(void* buffer, size_t length) {
  size_t n = input->size - input->at < length ? input->size - input->at : length;
  std::memcpy(buffer, input->data + input->at, n);
  input->at += n;
}

extern "C" uint32_t answer(_SL_LIB_CMD_PARAM_T* param) {
  if (input->at >= input->size) return 0x8002;
  uint8_t status = input->data[input->at++];
  if (status & 1) return 0x8000u | status;
  if (param->cmdType == 6 && param->cmd == 3) {
    _SL_DCMD_INPUT_T* frame = static_cast<_SL_DCMD_INPUT_T*>(param->pData);
    if (frame->pData) fill(frame->pData, frame->dataTransferLength);
  } else if (param->pData) {
    fill(param->pData, param->dataSize);
  }
  return 0;
}

// Reads every field the handlers read.
size_t checksum = 0;
void handler(QEX_SAS_EVENT_DETAIL* e) {
  checksum += e->eventLocale.size() + e->controllerSerialNumber.size() + e->driveSerialNumber.size() +
              e->description.size() + e->eventCode + e->enclosureIndex + e->slotNumber + e->newState +
              e->logicalDiskTargetId + static_cast<size_t>(e->eventClass);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  _SL_EVENT_DETAIL_T event;
  std::memset(&event, 0, sizeof event);
  size_t head = size < sizeof event ? size : sizeof event;
  std::memcpy(&event, data, head);
  Input current{data, size, head};
  input = &current;
  qexStoreLibInterface::pfnProcessLibCommandMR = answer;
  qexStoreLibInterface::pfnProcessLibCommand = answer;
  qexStoreLibInterface::initializeMRsuccessful = 1;
  qexSASLSIEvent::_qexSASFunc = handler;
  AENCallBack(&event);
  qexStoreLibInterface::pfnProcessLibCommandMR = nullptr;
  qexStoreLibInterface::pfnProcessLibCommand = nullptr;
  input = nullptr;
  return 0;
}
