// Fuzz target: tool output read from a stream as text (NUL bytes left out)
// and cut into lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "qexStreamReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (stream == nullptr) return 0;
  std::string text;
  const bool read = qexReadStreamText(stream, text);
  std::fclose(stream);
  const size_t nuls = static_cast<size_t>(std::count(data, data + size, 0));
  if (!read || text.size() != size - nuls || text.find('\0') != std::string::npos) __builtin_trap();
  size_t joined = 0;
  for (const std::string& line : qexSplitLines(text, 2047)) {
    if (line.empty() || line.size() > 2047) __builtin_trap();
    joined += line.size();
  }
  if (joined != text.size()) __builtin_trap();
  return 0;
}
