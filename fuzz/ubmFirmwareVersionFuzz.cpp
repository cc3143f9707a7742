// The UBM firmware check with outside version texts. Input: the vendor ID
// and device code in hexadecimal and a blank each, then the version text
// ("1734 00000003 1.10"); anything else goes in whole as a version of the
// maker's device 3.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "qexStorageBackplaneUtils.h"
#include "qexUBMFirmwareSupportValidators.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  unsigned vendor = qexStorageBackplane::QEX_UBM_BACKPLANE_VENDOR_ID, device = 3;
  int used = 0;
  std::string version = input;
  if (std::sscanf(input.c_str(), "%4x %8x %n", &vendor, &device, &used) == 2 && used > 0)
    version = input.substr(static_cast<size_t>(used));
  try {
    qexStorageBackplane::verifyUBMBackplaneFirmwareVersionSupported(static_cast<uint16_t>(vendor), device, version);
  } catch (const qexStorageBackplane::Exception&) {
  }
  return 0;
}
