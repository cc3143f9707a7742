/*
 * Picks single values out of command output: firmwareLines filters the details text,
 * firmwareVersion reads the version from such filtered lines, and speedMbps parses the speed
 * column on its own. The two parsers report failure by their result and then leave the output
 * empty or 0.
 */
#include "qexNICDetailsText.h"

#include <cctype>
#include <climits>

std::string qexNICDetailsText::firmwareLines(const std::string& details) {
  std::string lines;
  size_t start = 0;
  while (start < details.size()) {
    size_t end = details.find('\n', start);
    if (end == std::string::npos) end = details.size();
    std::string line = details.substr(start, end - start);
    if (line.find("Firmware Version") != std::string::npos) lines += line + "\n";
    start = end + 1;
  }
  return lines;
}

bool qexNICDetailsText::firmwareVersion(const std::string& grepOutput, std::string& version) {
  version.clear();
  size_t colon = grepOutput.find(':');
  if (colon == std::string::npos) return false;
  // In "Firmware Version: 1.2.3" the colon is at index 16, so the version starts at 18; the
  // character between is skipped unchecked.
  size_t start = colon + 2;
  if (start >= grepOutput.size()) return true;
  size_t end = grepOutput.find('\n', start);
  version = grepOutput.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (!version.empty() && version.back() == '\r') version.pop_back();
  return true;
}

bool qexNICDetailsText::speedMbps(const std::string& text, int64_t& speed) {
  speed = 0;
  size_t pos = 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos]))) return false;
  int64_t value = 0;
  for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
    value = value * 10 + (text[pos] - '0');
    // Tested after each digit, so a long run of digits ends well before int64_t could overflow.
    // The extra 1 lets 2147483648 through for a minus sign; without the sign the range test below
    // refuses it.
    if (value > static_cast<int64_t>(INT_MAX) + 1) return false;
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return false;
  speed = value;
  return true;
}
