// One line of the HBA API library list (hba.conf).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hbaConfLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hbaConfLine line;
  if (hbaParseConfLine(reinterpret_cast<const char*>(data), size, line) == hbaConfLineResult::ok) {
    if (std::strlen(line.name) >= sizeof line.name || std::strlen(line.path) >= sizeof line.path) __builtin_trap();
  }
  return 0;
}
