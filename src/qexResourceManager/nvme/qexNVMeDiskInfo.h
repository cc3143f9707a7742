// One NVMe drive: the drive status part, the NVMe OEM block and what the
// device and the I/O-matrix data say about it.
#ifndef QEX_NVME_DISK_INFO_H
#define QEX_NVME_DISK_INFO_H

#include <cstdint>
#include <string>

#include "qexDiskStatusInfo.h"
#include "qexNVMeOemInfo.h"

class qexNVMeDiskInfo : public virtual qexInventoryBase, public qexDiskStatusInfo, public qexNVMeOemInfo {
 public:
  // The drive event document {"Type": "Drive", "Data", "EventInfo"}.
  Json::Value getVariableData() override;
  Json::Value getInventoryData() override;

  QEX_INVENTORY_FIELD(std::string, DeviceName, deviceName)
  QEX_INVENTORY_FIELD(std::string, SerialNumber, serialNumber)
  QEX_INVENTORY_FIELD(std::string, PartNumber, partNumber)
  QEX_INVENTORY_FIELD(std::string, Model, model)
  QEX_INVENTORY_FIELD(int64_t, CapacityBytes, capacityBytes)
  QEX_INVENTORY_FIELD(std::string, Protocol, protocol)
  QEX_INVENTORY_FIELD(std::string, Manufacturer, manufacturer)
  QEX_INVENTORY_FIELD(std::string, MediaType, mediaType)
  QEX_INVENTORY_FIELD(std::string, Revision, revision)
  QEX_INVENTORY_FIELD(std::string, EventInfoString, eventInfoString)

 private:
  std::string deviceName;  // the adapter's instance name, line end included
  std::string serialNumber;
  std::string partNumber;
  std::string model;
  int64_t capacityBytes = 0;
  std::string protocol;
  std::string manufacturer;
  std::string mediaType;
  std::string revision;
  std::string eventInfoString;
};

#endif
