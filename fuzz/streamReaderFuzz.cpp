// Fuzz target: tool output kept as text (NUL bytes left out), taken in
// chunks whose sizes the input's first byte sets, and cut into lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "qexStreamReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = static_cast<size_t>(data[0]) + 1;
  const char* bytes = reinterpret_cast<const char*>(data);
  std::string text;
  for (size_t at = 0; at < size; at += chunk) qexAppendWithoutNul(text, bytes + at, std::min(chunk, size - at));
  const size_t nuls = static_cast<size_t>(std::count(data, data + size, 0));
  if (text.size() != size - nuls || text.find('\0') != std::string::npos) __builtin_trap();
  size_t joined = 0;
  for (const std::string& line : qexSplitLines(text, 2047)) {
    if (line.empty() || line.size() > 2047) __builtin_trap();
    joined += line.size();
  }
  if (joined != text.size()) __builtin_trap();
  return 0;
}
