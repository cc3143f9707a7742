// What the storage-core library reports about a SmartRAID drive and its
// controller: the first line is a drive location text (box and bay) and a
// controller firmware text, the rest the drive's IDENTIFY DEVICE data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "qexSmartRAIDController.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
  size_t line = end ? static_cast<size_t>(end - data) : size;
  std::string text(reinterpret_cast<const char*>(data), line);
  int32_t box = 0, bay = 0;
  int result = qexSmartRAIDController::parseBoxAndBay(text.c_str(), box, bay);
  if (result < 0 || result > 2 || (result != 0 && bay != -1)) __builtin_trap();
  qexSmartRAIDController::firmwareAtLeast(text, 3, 19);
  size_t rest = end ? size - line - 1 : 0;
  std::string model;
  if (qexSmartRAIDController::ataModelOf(end ? end + 1 : data, static_cast<uint32_t>(rest), model) &&
      model.size() > 40)
    __builtin_trap();
  return 0;
}
