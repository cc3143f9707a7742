// Record of one port (SCSI host) of a storage controller.
#ifndef QEX_STORAGE_CONTROLLER_PORT_INFO_H
#define QEX_STORAGE_CONTROLLER_PORT_INFO_H

#include "qexStatusInfo.h"

#include <cstdint>

class qexStorageControllerPortInfo : public virtual qexInventoryBase, public qexStatusInfo {
 public:
  // Ports appear in JSON only through their controller: both forms are null.
  Json::Value getVariableData() override;
  Json::Value getInventoryData() override;

  QEX_INVENTORY_FIELD(std::string, OSInstanceName, OSInstanceName)
  QEX_INVENTORY_FIELD(std::string, DriverName, driverName)
  QEX_INVENTORY_FIELD(int64_t, LastRecoveryTimestamp, lastRecoveryTimestamp)
  QEX_INVENTORY_FIELD(int32_t, ATADeviceNumber, ATADeviceNumber)

 private:
  std::string OSInstanceName;
  std::string driverName;
  int64_t lastRecoveryTimestamp = 0;  // 0: not in recovery
  int32_t ATADeviceNumber = -1;
};

#endif
