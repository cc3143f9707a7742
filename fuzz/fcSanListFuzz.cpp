// Output of "localcli storage san fc list", filtered to its adapter and node lines.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qexFCMapText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines = qexFCMapText::splitLines(std::string(reinterpret_cast<const char*>(data), size));
  std::map<std::string, std::string> nodeToAdapter;
  qexFCMapText::parseSanList(lines, [](const std::string& name) { return name.size() % 2 == 0; }, nodeToAdapter);
  return 0;
}
