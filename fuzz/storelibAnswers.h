// Answers to storelib commands taken from a fuzz input: each command reads a
// status byte (odd: the command fails with it), then fills its buffer with
// the next bytes. Used by the targets that drive the storelib binding.
#ifndef QEX_FUZZ_STORELIB_ANSWERS_H
#define QEX_FUZZ_STORELIB_ANSWERS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qexStoreLibInterface.h"

namespace storelibAnswers {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at;
};
inline Input* input = nullptr;

inline void fill(void* buffer, size_t length) {
  size_t n = input->size - input->at < length ? input->size - input->at : length;
  std::memcpy(buffer, input->data + input->at, n);
  input->at += n;
}

extern "C" inline uint32_t answer(_SL_LIB_CMD_PARAM_T* param) {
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

// Binds the library entry points to the input's answers for one run.
inline void install(Input* current) {
  input = current;
  qexStoreLibInterface::pfnProcessLibCommandMR = answer;
  qexStoreLibInterface::pfnProcessLibCommand = answer;
  qexStoreLibInterface::initializeMRsuccessful = 1;
}

inline void uninstall() {
  qexStoreLibInterface::pfnProcessLibCommandMR = nullptr;
  qexStoreLibInterface::pfnProcessLibCommand = nullptr;
  input = nullptr;
}

}  // namespace storelibAnswers

#endif
