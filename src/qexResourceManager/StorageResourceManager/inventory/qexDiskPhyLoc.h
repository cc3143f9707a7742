// Location part of a drive record: slot text, slot location, ATA device number.
#ifndef QEX_DISK_PHY_LOC_H
#define QEX_DISK_PHY_LOC_H

#include "qexInventoryBase.h"

#include <cstdint>

class qexDiskPhyLoc : public virtual qexInventoryBase {
 public:
  // {"Slot", "PhysicalLocation"}
  Json::Value getVariableData() override;
  Json::Value getInventoryData() override;

  QEX_INVENTORY_FIELD(std::string, Slot, slot)
  QEX_INVENTORY_FIELD(std::string, PhysicalLocation, physicalLocation)
  QEX_INVENTORY_FIELD(int32_t, ATADeviceNumber, ATADeviceNumber)

 private:
  std::string slot = "-1";
  std::string physicalLocation;
  int32_t ATADeviceNumber = -1;
};

#endif
