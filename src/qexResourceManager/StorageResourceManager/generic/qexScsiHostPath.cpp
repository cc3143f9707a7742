#include "qexScsiHostPath.h"

#include <cctype>
#include <climits>

namespace qexScsiHostPath {
namespace {

bool hexAt(const std::string& s, size_t at, size_t count) {
  if (at + count > s.size()) return false;
  for (size_t i = at; i < at + count; i++)
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// "%04x:%02x:%02x.%x" at s[at], ending the component.
bool pciAddressAt(const std::string& s, size_t at) {
  const size_t len = 12;
  if (!hexAt(s, at, 4) || !hexAt(s, at + 5, 2) || !hexAt(s, at + 8, 2) || !hexAt(s, at + 11, 1))
    return false;
  if (s[at + 4] != ':' || s[at + 7] != ':' || s[at + 10] != '.') return false;
  return at + len == s.size() || s[at + len] == '/';
}

// The decimal number right behind the first occurrence of key, -1 when the
// key is missing, not followed by a digit or the number does not fit.
int numberAfter(const std::string& s, const std::string& key) {
  size_t at = s.find(key);
  if (at == std::string::npos) return -1;
  at += key.size();
  if (at >= s.size() || !std::isdigit(static_cast<unsigned char>(s[at]))) return -1;
  long value = 0;
  for (; at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])); at++) {
    value = value * 10 + (s[at] - '0');
    if (value > INT_MAX) return -1;
  }
  return static_cast<int>(value);
}

}  // namespace

std::string lastPciAddress(const std::string& linkTarget) {
  std::string found;
  for (size_t slash = linkTarget.find('/'); slash != std::string::npos;
       slash = linkTarget.find('/', slash + 1)) {
    if (pciAddressAt(linkTarget, slash + 1)) found = linkTarget.substr(slash + 1, 12);
  }
  return found;
}

int hostNumber(const std::string& path) { return numberAfter(path, "/host"); }

int ataNumber(const std::string& linkTarget) { return numberAfter(linkTarget, "/ata"); }

}  // namespace qexScsiHostPath
