// mdadm's platform details: the version table read from them, and the
// look-up of a controller's version by its PCI address.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qexPlatformVersionTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  qexPlatformVersionTable table;
  table.parse(text);
  if (table.size() > qexPlatformVersionTable::kMaxEntries) __builtin_trap();
  for (const char* pci : {"0000:00:11.5", "0000:00:17.0", ""}) {
    const std::string* v = table.find(pci);
    if (v != nullptr && v->empty()) __builtin_trap();
  }
  return 0;
}
