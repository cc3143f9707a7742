// Record of one storage controller: identity, status, location, its ports and
// the text sent with its next event. Also the NVMe controllers' record.
#ifndef QEX_STORAGE_CONTROLLER_INFO_H
#define QEX_STORAGE_CONTROLLER_INFO_H

#include "qexIOControllerPhyLoc.h"
#include "qexStatusInfo.h"
#include "qexStorageControllerPortInfo.h"

#include <cstdint>
#include <vector>

class qexStorageControllerInfo : public virtual qexInventoryBase, public qexStatusInfo, public qexIOControllerPhyLoc {
 public:
  // The controller event document {"Type": "Controller", "Data", "EventInfo"}.
  Json::Value getVariableData() override;
  Json::Value getInventoryData() override;

  QEX_INVENTORY_FIELD(std::string, DeviceName, deviceName)
  QEX_INVENTORY_FIELD(std::string, Model, model)
  QEX_INVENTORY_FIELD(std::string, SerialNumber, serialNumber)
  QEX_INVENTORY_FIELD(std::string, PartNumber, partNumber)
  QEX_INVENTORY_FIELD(std::string, FirmwareVersion, firmwareVersion)
  QEX_INVENTORY_FIELD(std::string, Manufacturer, manufacturer)
  QEX_INVENTORY_FIELD(std::string, Protocol, protocol)
  QEX_INVENTORY_FIELD(uint32_t, ChipsetID, chipsetID)
  QEX_INVENTORY_FIELD(uint32_t, BoardID, boardID)

  virtual std::vector<qexStorageControllerPortInfo> getControllerPortVector() const;
  virtual void setControllerPortVector(std::vector<qexStorageControllerPortInfo> ports);
  // An index past the end reads a default record and changes nothing.
  virtual qexStorageControllerPortInfo getControllerPort(uint64_t index) const;
  virtual void setControllerPort(uint64_t index, qexStorageControllerPortInfo& port);
  virtual void addControllerPort(qexStorageControllerPortInfo& port);
  virtual void clearControllerPortList();
  virtual uint64_t getControllerPortListSize() const;
  virtual void deleteControllerPort(uint64_t index);

  QEX_INVENTORY_FIELD(std::string, EventInfoString, eventInfoString)

 private:
  std::string deviceName;
  std::string model;
  std::string serialNumber;
  std::string partNumber;
  std::string firmwareVersion;
  std::string manufacturer;
  std::string protocol;
  uint32_t chipsetID = 0;
  uint32_t boardID = 0;
  std::vector<qexStorageControllerPortInfo> controllerPortList;
  std::string eventInfoString;
};

#endif
