// Record of one physical drive behind a storage controller.
#ifndef QEX_DISK_INFO_H
#define QEX_DISK_INFO_H

#include "qexDiskPhyLoc.h"
#include "qexDiskStatusInfo.h"
#include "qexStorageTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

class qexDiskInfo : public virtual qexInventoryBase, public qexDiskStatusInfo, public qexDiskPhyLoc {
 public:
  // The drive event document {"Type": "Drive", "Data", "EventInfo"}.
  Json::Value getVariableData() override;
  Json::Value getInventoryData() override;

  QEX_INVENTORY_FIELD(std::string, SerialNumber, serialNumber)
  QEX_INVENTORY_FIELD(std::string, PartNumber, partNumber)
  QEX_INVENTORY_FIELD(std::string, Model, model)
  QEX_INVENTORY_FIELD(uint64_t, CapacityBytes, capacityBytes)
  QEX_INVENTORY_FIELD(std::string, Protocol, protocol)
  QEX_INVENTORY_FIELD(std::string, Manufacturer, manufacturer)
  QEX_INVENTORY_FIELD(std::string, MediaType, mediaType)
  QEX_INVENTORY_FIELD(std::string, Revision, revision)
  QEX_INVENTORY_FIELD(std::string, OSDeviceName, OSDeviceName)
  QEX_INVENTORY_FIELD(std::string, OSSCSILink, OSSCSILink)
  QEX_INVENTORY_FIELD(int32_t, OSSGHandle, OSSGHandle)
  QEX_INVENTORY_FIELD(int32_t, ATAMajorRevision, ATAMajorRevision)
  QEX_INVENTORY_FIELD(std::string, EventInfoString, eventInfoString)
  QEX_INVENTORY_FIELD(bool, IfTempPageSupported, ifTempPageSupported)
  QEX_INVENTORY_FIELD(bool, IfSSDWearPageSupported, ifSSDWearPageSupported)
  QEX_INVENTORY_FIELD(bool, DeviceMissing, deviceMissing)
  QEX_INVENTORY_FIELD(TRISTATE_BOOL, PreferSCModelNumber, preferSCModelNumber)

  // The drive object alone (the "Data" of the event document).
  Json::Value getPDVarData();

  // The trimmed VPD page 0x80 text that the drive walk read, beside the
  // serial number the record reports (which IDENTIFY DEVICE may have given
  // instead); nullopt when the walk found no page. Kept byte for byte: it is
  // compared with later readings of the same page, never reported.
  const std::optional<std::string>& getSerialPageText() const { return serialPageText; }
  void setSerialPageText(std::optional<std::string> text) { serialPageText = std::move(text); }

 private:
  std::string serialNumber;
  std::string partNumber;
  std::string model;
  uint64_t capacityBytes = 0;
  std::string protocol;
  std::string manufacturer;
  std::string mediaType;
  std::string revision;
  std::string OSDeviceName;
  std::string OSSCSILink;
  int32_t OSSGHandle = -1;
  int32_t ATAMajorRevision = 0;
  std::string eventInfoString;
  bool ifTempPageSupported = true;
  bool ifSSDWearPageSupported = true;
  bool deviceMissing = false;
  TRISTATE_BOOL preferSCModelNumber = TRISTATE_UNDECIDED;
  std::optional<std::string> serialPageText;
};

#endif
