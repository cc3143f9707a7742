// OEM block of an NVMe drive record: slot, physical location of the
// adapter's PCI device and the capacity detected from its namespaces.
#ifndef QEX_NVME_OEM_INFO_H
#define QEX_NVME_OEM_INFO_H

#include <cstdint>
#include <string>

#include "qexInventoryBase.h"

class qexNVMeOemInfo : public virtual qexInventoryBase {
 public:
  // {"Slot", "PhysicalLocation", "CapacityBytesDetected"}
  Json::Value getVariableData() override;
  Json::Value getInventoryData() override;

  QEX_INVENTORY_FIELD(int32_t, Slot, slot)
  QEX_INVENTORY_FIELD(std::string, PhysicalLocation, physicalLocation)
  QEX_INVENTORY_FIELD(uint64_t, CapacityBytesDetected, capacityBytesDetected)

 private:
  int32_t slot = -1;
  std::string physicalLocation;
  uint64_t capacityBytesDetected = 0;
};

#endif
