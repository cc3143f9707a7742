// The SMBIOS reader: any bytes as the host's SMBIOS device, every supported
// record type decoded.
#include <cstdlib>

#include "fuzzHost.h"
#include "smbiosReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!qexFuzz::writeFile("/vmfs/devices/char/mem/smbios", data, size)) return 0;
  SmBiosDeinit();
  if (SmBiosInit() != 0) return 0;
  for (unsigned int type : {SMBIOS_TYPE_SYSTEM_INFO, SMBIOS_TYPE_SYSTEM_SLOTS, SMBIOS_TYPE_ONBOARD_DEVICES_EX}) {
    void* records = nullptr;
    uint32_t count = 0;
    if (getSmbiosRecordsByType(type, &records, &count) == 0) free(records);
  }
  SmBiosDeinit();
  return 0;
}
