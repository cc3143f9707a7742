// OEM part of a volume record.
#ifndef QEX_LOGICAL_DISK_OEM_INFO_H
#define QEX_LOGICAL_DISK_OEM_INFO_H

#include "qexInventoryBase.h"

// Base of both qexLogicalDiskInfo and qexLogicalDiskExtInfo. The latter also contains a whole
// volume record, so it has two sets of these fields, and its event document shows the contained
// volume's.
class qexLogicalDiskOEMInfo : public virtual qexInventoryBase {
 public:
  // {"DeviceName", "HostControllerPhysicalLocation"}
  Json::Value getVariableData() override;
  Json::Value getInventoryData() override;

  QEX_INVENTORY_FIELD(std::string, DeviceName, deviceName)
  QEX_INVENTORY_FIELD(std::string, HostControllerPhysicalLocation, hostControllerPhysicalLocation)

 private:
  std::string deviceName;
  std::string hostControllerPhysicalLocation;
};

#endif
