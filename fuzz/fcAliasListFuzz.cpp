// Output of "esxcli device alias list" and of "esxcli device alias get -n NAME".
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qexFCMapText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines = qexFCMapText::splitLines(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<std::string> aliases;
  qexFCMapText::parseAliasList(lines, aliases);
  std::string pciAddress;
  qexFCMapText::parseAliasGet(lines, pciAddress);
  if (!pciAddress.empty() && pciAddress.size() != 12) __builtin_trap();
  return 0;
}
