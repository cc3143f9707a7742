// Fuzz target: device text made valid UTF-8 for the documents and printable
// and bounded for the log.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qexDeviceText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string valid = qexDeviceText::validUtf8(text);
  // Mended text is valid: a second pass changes nothing; at most three bytes
  // (U+FFFD) stand for each byte given.
  if (qexDeviceText::validUtf8(valid) != valid || valid.size() > 3 * text.size()) __builtin_trap();
  const std::string logged = qexDeviceText::forLog(text);
  if (logged.size() > 4 * qexDeviceText::kLogBound + 3) __builtin_trap();
  for (char c : logged) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) __builtin_trap();
  }
  return 0;
}
