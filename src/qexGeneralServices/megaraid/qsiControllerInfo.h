// One Gen3 MegaRAID controller as Scrutiny reports it; reference counted,
// it owns its device record (C allocator).
#ifndef QSI_CONTROLLER_INFO_H
#define QSI_CONTROLLER_INFO_H

#include "qexRemoveLock.h"
#include "qexScrutinyTypes.h"

#include <string>

class qsiControllerInfo : public qexRemoveLock {
 public:
  qsiControllerInfo() = default;
  ~qsiControllerInfo() override;

  virtual _SCRUTINY_DEVICE_INFO* getScrutinyDeviceInfo() { return deviceInfo; }
  // Stores the pointer only; a record it replaces is not freed.
  virtual void setScrutinyDeviceInfo(_SCRUTINY_DEVICE_INFO* info) { deviceInfo = info; }
  virtual uint32_t getChipsetID() { return chipsetID; }
  virtual void setChipsetID(uint32_t id) { chipsetID = id; }
  virtual uint32_t getBoardID() { return boardID; }
  virtual void setBoardID(uint32_t id) { boardID = id; }
  virtual std::string getPCIAddress() { return pciAddress; }
  virtual void setPCIAddress(std::string address) { pciAddress = std::move(address); }
  virtual std::string getSerialNumber() { return serialNumber; }
  virtual void setSerialNumber(std::string serial) { serialNumber = std::move(serial); }

 private:
  _SCRUTINY_DEVICE_INFO* deviceInfo = nullptr;
  uint32_t chipsetID = 0;
  uint32_t boardID = 0;
  std::string pciAddress;
  std::string serialNumber;
};

#endif
