// The readers of what the NVIDIA library writes back (the bus-id field of
// the PCI record, name and serial buffers) and of GPU instance texts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qexGPUText.h"
#include "qexNvmlTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  bool unterminated = false;
  // As the binding reads them: a whole field of its fixed size.
  if (size >= NVML_DEVICE_PCI_BUS_ID_BUFFER_SIZE) {
    std::string busId = qexGPUText::fromField(text, NVML_DEVICE_PCI_BUS_ID_BUFFER_SIZE, unterminated);
    busId = qexGPUText::lowerCase(busId);
    if (busId.size() > NVML_DEVICE_PCI_BUS_ID_BUFFER_SIZE) __builtin_trap();
  }
  std::string whole = qexGPUText::fromField(text, size, unterminated);
  if (whole.size() > size) __builtin_trap();
  uint32_t index = 0;
  if (qexGPUText::parseIndex(std::string(text, size), index) && index > 2147483647u) __builtin_trap();
  return 0;
}
