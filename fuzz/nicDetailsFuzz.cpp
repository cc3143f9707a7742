// Fuzz target: the firmware line of "localcli network nic get" and the
// speed column of the NIC list.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qexNICDetailsText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string version;
  if (qexNICDetailsText::firmwareVersion(text, version) && version.size() >= text.size()) __builtin_trap();
  int64_t speed = 0;
  if (qexNICDetailsText::speedMbps(text, speed) && (speed > INT32_MAX || speed < INT32_MIN)) __builtin_trap();
  return 0;
}
