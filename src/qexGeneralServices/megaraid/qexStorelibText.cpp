/*
 * Turns raw record bytes into strings, with every read bounded by the width the caller passes.
 */
#include "qexStorelibText.h"

#include <cctype>
#include <cstring>

namespace qexStorelibText {

std::string field(const char* data, size_t width) { return std::string(data, strnlen(data, width)); }

std::string compact(const char* data, size_t width) {
  std::string text;
  // The cast matters: isspace is undefined for negative values, which a plain char above 0x7F can
  // have.
  for (char c : field(data, width))
    if (!std::isspace(static_cast<unsigned char>(c))) text += c;
  return text;
}

std::string hex(const uint8_t* data, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    // High nibble first, so 0x3A becomes "3a".
    text += digits[data[i] >> 4];
    text += digits[data[i] & 0x0F];
  }
  return text;
}

}  // namespace qexStorelibText
