/*
 * Turns decimal text into a byte and joins text parts with single spaces; neither function keeps
 * any state.
 */
#include "qexGeoIDParts.h"

namespace qexGeoIDParts {

bool toRecordByte(const std::string& text, uint8_t& out) {
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Tested at each digit, so value cannot wrap; empty text yields 0.
    if (value > 255) return false;
  }
  out = static_cast<uint8_t>(value);
  return true;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += parts[i];
  }
  return joined;
}

}  // namespace qexGeoIDParts
