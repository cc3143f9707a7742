// Fuzz target: the text of "localcli network nic list".
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "qexNICListParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<NICInterfacesDetailsStruct> rows;
  qexNICListParser::parse(text, rows);
  for (const NICInterfacesDetailsStruct& row : rows) {
    if (row.name.empty() || row.mtu.empty()) __builtin_trap();  // nine words make a row
  }
  return 0;
}
