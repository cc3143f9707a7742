// The storelib binding's readers of vendor records: every command of a
// cache build is answered with the next bytes of the input (first a status
// byte, then the record), so controller lists, drive and volume lists,
// drive, volume and controller records, pass-through replies and connector
// tables all come from the fuzzer. Each run starts from a fresh binding.
#include <cstddef>
#include <cstdint>
#include <cstring>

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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input current{data, size, 0};
  input = &current;
  qexStoreLibInterface::pfnProcessLibCommandMR = answer;
  qexStoreLibInterface::pfnProcessLibCommand = answer;
  qexStoreLibInterface::initializeMRsuccessful = 1;
  std::memset(&qexStoreLibInterface::gCtrlList, 0, sizeof qexStoreLibInterface::gCtrlList);
  {
    qexStoreLibInterface lib;
    lib.cacheBuild("All");
    lib.cacheBuild("All");
    for (const auto& c : lib.getControllerCollection()) {
      lib.getPDInventoryForCtrl(c.controllerId);
      lib.getLDInventoryForCtrl(c.controllerId);
    }
  }
  qexStoreLibInterface::pfnProcessLibCommandMR = nullptr;
  qexStoreLibInterface::pfnProcessLibCommand = nullptr;
  input = nullptr;
  return 0;
}
