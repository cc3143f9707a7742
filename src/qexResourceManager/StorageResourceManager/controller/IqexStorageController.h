// The storage-controller interface through which factories hand controllers
// out. Each handed-out controller carries one reference for the receiver.
#ifndef IQEX_STORAGE_CONTROLLER_H
#define IQEX_STORAGE_CONTROLLER_H

#include "qexDiskInfo.h"
#include "qexLogicalDiskInfo.h"
#include "qexRemoveLock.h"
#include "qexStorageControllerInfo.h"
#include "qexStorageEnclosureInfo.h"

#include <cstdint>
#include <string>
#include <vector>

// Selects the text of a controller event.
enum STORAGE_EVENT_INFO_TYPE : int32_t {
  // The numbers equal kTextOnline, kTextDegraded and kTextCritical in qexControllerStatusRule,
  // whose kTextNone (0) has no counterpart here. Renumbering one enum alone would end that match.
  STORAGE_EVENT_INFO_PORTS_ONLINE = 1,
  STORAGE_EVENT_INFO_DEGRADED = 2,
  STORAGE_EVENT_INFO_CRITICAL = 3,
};

// Being a qexRemoveLock, a controller is itself the object on which the receiver's reference is
// held. The discover and get methods are separate routes to the same kinds of record: in
// qexStorageController the getters copy what is already stored and start no discovery.
class IqexStorageController : public qexRemoveLock {
 public:
  // The override compiles only while the destructor of qexRemoveLock is virtual, which is what
  // lets a controller be deleted through a pointer to either base.
  ~IqexStorageController() override = default;

  virtual int32_t discoverInventory(qexStorageControllerInfo& info) = 0;
  virtual int32_t discoverPhysicalDiskInventory(std::vector<qexDiskInfo>& drives) = 0;
  virtual int32_t discoverLogicalDiskInventory(std::vector<qexLogicalDiskInfo>& volumes) = 0;
  virtual int32_t discoverStorageEnclosureInventory(std::vector<qexStorageEnclosureInfo>& enclosures) = 0;
  virtual bool isMatchingController(uint32_t chipsetID, uint32_t boardID, const char* pciLocation,
                                    const char* other) = 0;
  virtual bool enableEvents() = 0;
  virtual bool isEventsEnabled() = 0;
  virtual bool disableEvents() = 0;
  virtual void poll() = 0;
  virtual void processDeviceRemoval() = 0;
  virtual void processDeviceAddition(IqexStorageController* replaced) = 0;
  virtual uint32_t getChipsetID() = 0;
  virtual uint32_t getBoardID() = 0;
  virtual std::string getPciLocation() = 0;
  // Returns a copy, so editing it leaves the controller's list as it was until setPortVector hands
  // it back.
  virtual std::vector<std::string> getPortVector() = 0;
  virtual void setPortVector(std::vector<std::string> ports) = 0;
  // An empty result can also be an empty entry, so compare the index with getPortListSize when the
  // difference matters.
  virtual std::string getPort(uint64_t index) = 0;
  // The non-const reference needs a named string: a literal or a temporary does not compile here
  // or in addPort.
  virtual void setPort(uint64_t index, std::string& port) = 0;
  virtual void addPort(std::string& port) = 0;
  virtual void clearPortList() = 0;
  virtual uint64_t getPortListSize() = 0;
  virtual void deletePort(uint64_t index) = 0;
  virtual uint8_t getFamilyFlags() = 0;
  virtual bool getNewDevice() = 0;
  virtual void setNewDevice(bool value) = 0;
  virtual bool getFoundOnFirstDiscoveryPass() = 0;
  // Overriding just one of the two overloads leaves a class abstract and hides the other overload
  // from calls made through that class. The same holds for the three pairs below.
  virtual void getInventory(qexStorageControllerInfo& info) = 0;
  virtual qexStorageControllerInfo getInventory() = 0;
  virtual void getPhysicalDrivesInventory(std::vector<qexDiskInfo>& drives) = 0;
  virtual std::vector<qexDiskInfo> getPhysicalDrivesInventory() = 0;
  virtual void getLogicalDiskInventory(std::vector<qexLogicalDiskInfo>& volumes) = 0;
  virtual std::vector<qexLogicalDiskInfo> getLogicalDiskInventory() = 0;
  virtual void getStorageEnclosureInventory(std::vector<qexStorageEnclosureInfo>& enclosures) = 0;
  virtual std::vector<qexStorageEnclosureInfo> getStorageEnclosureInventory() = 0;
  virtual int32_t getHostNumberForControllerPort(uint64_t index) = 0;
  virtual int32_t getATADeviceNumberForControllerPort(uint64_t index) = 0;
  virtual char* discoverFirmwareVersion() = 0;
  virtual char* discoverSerialNumber() = 0;
  virtual void discoverManufacturer(std::string& manufacturer) = 0;
  virtual int32_t discoverControllerPortStatus(qexStorageControllerPortInfo& port) = 0;
  virtual int32_t discoverPhysicalDiskSlotNumber(qexDiskInfo& drive) = 0;
  // The drive is passed by value, so changes to it are lost and manufacturer is the sole way to
  // hand back a result.
  virtual void discoverPhysicalDiskManufacturer(qexDiskInfo drive, std::string& manufacturer) = 0;
  virtual int32_t discoverPhysicalDiskStatus(qexDiskInfo& drive) = 0;
  virtual bool validatePhysicalDisk(qexDiskInfo& drive) = 0;
  virtual int32_t computeControllerStatus() = 0;
  virtual std::string formatControllerEventInfoString(STORAGE_EVENT_INFO_TYPE type) = 0;
  virtual void populateDeviceNameMap() = 0;
  virtual std::string getLogicalDeviceName(std::string key) = 0;
  virtual void synchronizePhysicalDrivesInventory() = 0;
  virtual void synchronizeLogicalDiskInventory() = 0;
};

#endif
