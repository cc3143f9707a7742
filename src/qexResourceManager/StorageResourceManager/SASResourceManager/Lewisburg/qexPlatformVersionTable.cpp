/*
 * Reads the text in one forward pass, holding a version in a local until a controller line claims
 * it, then storing both in entries, which find searches in the order they were added.
 */
#include "qexPlatformVersionTable.h"

namespace {

constexpr const char* kVersion = "Version : ";
constexpr const char* kController = "Controller : ";

// The rest of the line after the label, or false when it holds no label.
bool after(const std::string& line, const std::string& label, std::string& rest) {
  // The label may stand anywhere in the line, so indentation before it does no harm.
  size_t at = line.find(label);
  if (at == std::string::npos) return false;
  rest = line.substr(at + label.size());
  return true;
}

}  // namespace

bool qexPlatformVersionTable::isTableLine(const std::string& line) {
  return line.find(kVersion) != std::string::npos || line.find(kController) != std::string::npos;
}

void qexPlatformVersionTable::parse(const std::string& text) {
  std::string version;  // waiting for its controller line while not empty
  size_t start = 0;
  // Entries from an earlier parse stay and count towards the limit.
  while (start < text.size() && entries.size() < kMaxEntries) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    std::string rest;
    if (!version.empty() && after(line, kController, rest)) {
      entries.emplace_back(rest, version);
      version.clear();
    } else if (version.empty() && after(line, kVersion, rest)) {
      version = rest;
    }
  }
}

const std::string* qexPlatformVersionTable::find(const std::string& pciLocation) const {
  // An empty string is found in every text, so without this test the first entry would match.
  if (pciLocation.empty()) return nullptr;
  for (const auto& e : entries)
    if (e.first.find(pciLocation) != std::string::npos) return &e.second;
  return nullptr;
}
