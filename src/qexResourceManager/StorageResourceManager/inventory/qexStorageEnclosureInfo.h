// Record of one storage enclosure or backplane segment behind a controller.
#ifndef QEX_STORAGE_ENCLOSURE_INFO_H
#define QEX_STORAGE_ENCLOSURE_INFO_H

#include "qexStatusInfo.h"
#include "qexStorageEnclosureOEMInfo.h"

class qexStorageEnclosureInfo : public virtual qexInventoryBase,
                                public qexStatusInfo,
                                public qexStorageEnclosureOEMInfo {
 public:
  // {"Type": "StorageEnclosure", "Data", "EventInfo": ""}
  Json::Value getVariableData() override;
  // The element of the inventory's enclosure array.
  Json::Value getInventoryData() override;

  QEX_INVENTORY_FIELD(std::string, FirmwareVersion, firmwareVersion)
  QEX_INVENTORY_FIELD(std::string, Model, model)
  QEX_INVENTORY_FIELD(std::string, Type, type)
  QEX_INVENTORY_FIELD(std::string, PartNumber, partNumber)
  QEX_INVENTORY_FIELD(std::string, SerialNumber, serialNumber)

 private:
  Json::Value fiveTexts();

  std::string firmwareVersion;
  std::string model;
  std::string type;
  std::string partNumber;
  std::string serialNumber;
};

#endif
