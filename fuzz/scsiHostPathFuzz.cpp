// The readers of SCSI host and device sysfs texts: link targets (PCI
// address, host and ATA numbers, the SCSI address of a class node), PCI ID
// files and host state texts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qexPortStatusRule.h"
#include "qexScsiClassNodes.h"
#include "qexScsiHostPath.h"
#include "qexScsiHostSysfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string pci = qexScsiHostPath::lastPciAddress(text);
  if (!pci.empty() && pci.size() != 12) __builtin_trap();
  qexScsiHostPath::hostNumber(text);
  qexScsiHostPath::ataNumber(text);
  for (const char* folder : {"scsi_generic", "block"}) {
    std::string address, name;
    if (qexScsiClassNodes::parseTarget(text, folder, address, name) &&
        (address.empty() || name.empty() || address.find('/') != std::string::npos ||
         name.find('/') != std::string::npos))
      __builtin_trap();
  }
  uint16_t value = 0;
  qexScsiHostSysfs::parseHex16(text, value);
  qexPortStatusRule::fromStateText(text.c_str(), 0, 1000);
  qexPortStatusRule::fromStateText(text.c_str(), 500, 1000);
  return 0;
}
