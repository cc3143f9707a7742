// The SATA RAID controller of the Intel Lewisburg chipset: the generic
// SAS/SATA controller with this chipset's firmware version (from mdadm),
// port order and count, drive slots from the ATA port numbers, drive
// synchronisation with its events, and its own controller event texts.
#ifndef QEX_LEWISBURG_SATA_RAID_CONTROLLER_H
#define QEX_LEWISBURG_SATA_RAID_CONTROLLER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qexStorageController.h"

class ISubject;

class qexLewisburgSATARAIDController : public qexStorageController {
 public:
  ~qexLewisburgSATARAIDController() override = default;

  // True when the IDs are this chipset's; *out gets the new object (null
  // when it could not be made).
  static bool claimDevice(uint32_t chipsetID, uint32_t boardID, std::string& pciLocation, bool firstPass,
                          qexStorageController** out);
  static void refreshVendorInterfaceCache(ISubject* subject);

  int32_t discoverInventory(qexStorageControllerInfo& info) override;
  char* discoverFirmwareVersion() override;
  int32_t discoverPhysicalDiskSlotNumber(qexDiskInfo& drive) override;
  int32_t computeControllerStatus() override;
  std::string formatControllerEventInfoString(STORAGE_EVENT_INFO_TYPE type) override;
  void synchronizePhysicalDrivesInventory() override;

  int getDiskSlotNumberFromATADeviceNumber(qexDiskInfo& drive);
  size_t getMaxSupportedControllerPorts();

 protected:
  qexLewisburgSATARAIDController() = default;

 private:
  void arrangePorts();
  // Step of the drive synchronisation for an earlier drive p; i is its index.
  void reconcilePrevious(qexDiskInfo& p, size_t i, bool events);
  void reconcileCurrent(qexDiskInfo& n, size_t j, bool events);

  bool portsArranged = false;
  std::vector<bool> statusRefreshed;  // per current drive, during a synchronisation
};

#endif
