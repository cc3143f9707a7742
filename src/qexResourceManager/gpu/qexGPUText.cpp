/*
 * Converts raw character fields and index texts into strings and numbers; the functions work on
 * their arguments alone and keep no state.
 */
#include "qexGPUText.h"

#include <cctype>
#include <cstring>

namespace qexGPUText {

std::string fromField(const char* field, size_t size, bool& unterminated) {
  const void* end = std::memchr(field, '\0', size);
  unterminated = end == nullptr;
  size_t length = unterminated ? size : static_cast<size_t>(static_cast<const char*>(end) - field);
  return std::string(field, length);
}

std::string lowerCase(std::string text) {
  // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool parseIndex(const std::string& text, uint32_t& index) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i == text.size()) return false;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    // Tested after each digit, so the 64-bit value cannot overflow: "2147483647" passes,
    // "2147483648" is refused, and index is written only on success.
    if (value > INT32_MAX) return false;
  }
  index = static_cast<uint32_t>(value);
  return true;
}

}  // namespace qexGPUText
