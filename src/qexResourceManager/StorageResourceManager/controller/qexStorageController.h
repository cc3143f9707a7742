// Base of every storage controller: a plain SAS/SATA host bus adapter served
// through sysfs and SCSI generic devices, and the base of the RAID controller
// classes. Keeps the current and previous controller, drive, volume and
// enclosure records under one recursive mutex.
#ifndef QEX_STORAGE_CONTROLLER_H
#define QEX_STORAGE_CONTROLLER_H

#include "IqexStorageController.h"
#include "qexDriveTextMemo.h"
#include "qexScsiDeviceList.h"

#include <map>
#include <memory>
#include <mutex>

// Bits of eventFlags.
constexpr uint32_t QEX_EVENTS_CONTROLLER_BY_CLASS = 1;  // the class raises controller status events
constexpr uint32_t QEX_EVENTS_DRIVES_BY_CLASS = 2;      // the class raises drive events
constexpr uint32_t QEX_EVENTS_ENABLED = 4;

class qexStorageController : public IqexStorageController {
 public:
  qexStorageController() = default;
  ~qexStorageController() override = default;

  // Offers the generic class a controller that no registered class took.
  static bool claimDevice(uint32_t chipsetID, uint32_t boardID, std::string& pciLocation, bool firstPass,
                          qexStorageController** out);

  int32_t discoverInventory(qexStorageControllerInfo& info) override;
  int32_t discoverPhysicalDiskInventory(std::vector<qexDiskInfo>& drives) override;
  int32_t discoverLogicalDiskInventory(std::vector<qexLogicalDiskInfo>& volumes) override;
  int32_t discoverStorageEnclosureInventory(std::vector<qexStorageEnclosureInfo>& enclosures) override;
  bool isMatchingController(uint32_t chipsetID, uint32_t boardID, const char* pciLocation,
                            const char* other) override;
  bool enableEvents() override;
  bool isEventsEnabled() override;
  bool disableEvents() override;
  void poll() override;
  void processDeviceRemoval() override;
  void processDeviceAddition(IqexStorageController* replaced) override;
  uint32_t getChipsetID() override;
  uint32_t getBoardID() override;
  std::string getPciLocation() override;
  std::vector<std::string> getPortVector() override;
  void setPortVector(std::vector<std::string> ports) override;
  // An index past the end reads an empty text and changes nothing.
  std::string getPort(uint64_t index) override;
  void setPort(uint64_t index, std::string& port) override;
  void addPort(std::string& port) override;
  void clearPortList() override;
  uint64_t getPortListSize() override;
  void deletePort(uint64_t index) override;
  uint8_t getFamilyFlags() override;
  bool getNewDevice() override;
  void setNewDevice(bool value) override;
  bool getFoundOnFirstDiscoveryPass() override;
  void getInventory(qexStorageControllerInfo& info) override;
  qexStorageControllerInfo getInventory() override;
  void getPhysicalDrivesInventory(std::vector<qexDiskInfo>& drives) override;
  std::vector<qexDiskInfo> getPhysicalDrivesInventory() override;
  void getLogicalDiskInventory(std::vector<qexLogicalDiskInfo>& volumes) override;
  std::vector<qexLogicalDiskInfo> getLogicalDiskInventory() override;
  void getStorageEnclosureInventory(std::vector<qexStorageEnclosureInfo>& enclosures) override;
  std::vector<qexStorageEnclosureInfo> getStorageEnclosureInventory() override;
  int32_t getHostNumberForControllerPort(uint64_t index) override;
  int32_t getATADeviceNumberForControllerPort(uint64_t index) override;
  char* discoverFirmwareVersion() override;
  char* discoverSerialNumber() override;
  void discoverManufacturer(std::string& manufacturer) override;
  int32_t discoverControllerPortStatus(qexStorageControllerPortInfo& port) override;
  int32_t discoverPhysicalDiskSlotNumber(qexDiskInfo& drive) override;
  void discoverPhysicalDiskManufacturer(qexDiskInfo drive, std::string& manufacturer) override;
  int32_t discoverPhysicalDiskStatus(qexDiskInfo& drive) override;
  bool validatePhysicalDisk(qexDiskInfo& drive) override;
  int32_t computeControllerStatus() override;
  std::string formatControllerEventInfoString(STORAGE_EVENT_INFO_TYPE type) override;
  void populateDeviceNameMap() override;
  std::string getLogicalDeviceName(std::string key) override;
  void synchronizePhysicalDrivesInventory() override;
  void synchronizeLogicalDiskInventory() override;

  uint64_t getMaxSupportedControllerPorts();
  // The SCSI devices of the running cache build, for the next drive walk
  // (which lists them itself when none was handed over).
  void setScsiDeviceList(std::shared_ptr<const qexScsiDeviceList> devices);
  // Controller status event from inventory and previousInventory.
  bool generateEventOnStatusChange();
  // Drive status event from a drive's current and previous record.
  bool generateEventOnStatusChange(qexDiskInfo* current, qexDiskInfo* previous);

 protected:
  uint32_t chipsetID = 0;
  uint32_t boardID = 0;
  std::string pciLocation;
  std::vector<std::string> portList;
  uint8_t familyFlags = 0;
  bool newDevice = true;
  bool foundOnFirstDiscoveryPass = false;
  qexStorageControllerInfo inventory;
  std::vector<qexDiskInfo> physicalDrives;
  std::vector<qexLogicalDiskInfo> logicalDisks;
  std::vector<qexStorageEnclosureInfo> storageEnclosures;
  std::map<std::string, std::string> deviceNameMap;
  uint32_t eventFlags = 0;
  qexStorageControllerInfo previousInventory;
  std::vector<qexDiskInfo> previousPhysicalDrives;
  std::vector<qexLogicalDiskInfo> previousLogicalDisks;
  std::vector<qexStorageEnclosureInfo> previousStorageEnclosures;
  std::recursive_mutex controllerMutex;
  int32_t lastControllerStatusEvent = -1;
  std::shared_ptr<const qexScsiDeviceList> scsiDevices;
  bool driveListFailing = false;  // the last drive walk could not list the SCSI devices
  qexDriveTextMemo driveTexts;     // sysfs texts read by the running drive walk
};

#endif
