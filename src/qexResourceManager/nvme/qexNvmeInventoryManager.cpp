/*
 * Holds two generations of controller and drive lists in one shared instance and copies them in
 * and out. A reading is applied by updateInventory, which copies the current lists, changes the
 * matching records and saves both lists back. The backup lists are left alone by that, so the
 * health from before the reading stays available through getBackupInventory until backupInventory
 * replaces it. There is no locking, so calls must not overlap.
 */
#include "qexNvmeInventoryManager.h"

#include "qexLog.h"

namespace {
const char* const kTag = "NVME_INV_MGR";
}

qexNvmeInventoryManager* qexNvmeInventoryManager::getInstance() {
  static qexNvmeInventoryManager instance;
  return &instance;
}

void qexNvmeInventoryManager::saveControllerInventory(const std::vector<qexStorageControllerInfo>& controllers) {
  QEX_LOG_DEBUG(kTag, "%s", "Save the NVMe controller inventory");
  currentControllers = controllers;
}

void qexNvmeInventoryManager::savePhysicalDiskInventory(const std::vector<qexNVMeDiskInfo>& drives) {
  QEX_LOG_DEBUG(kTag, "%s", "Save the NVMe drive inventory");
  currentDrives = drives;
}

// Works on the list it is given, not on the stored one; the change lasts only if the caller saves
// the list afterwards, as updateInventory does. State and health are set together so that a record
// never mixes two readings.
void qexNvmeInventoryManager::updateNvmeInstanceControllerStatusAttributes(
    qexNvmeSmartInfo reading, std::vector<qexStorageControllerInfo>& controllers) {
  for (qexStorageControllerInfo& controller : controllers) {
    // A reading with an empty serial number matches no record, so it falls through to the log line
    // and every record keeps its last status.
    if (!qexNvmeSameSerial(controller.getSerialNumber(), reading.serialNumber)) continue;
    controller.setState(reading.status.state);
    controller.setHealth(reading.status.health);
    return;
  }
  QEX_LOG_DEBUG(kTag, "NVMe controller inventory for %s not found", reading.serialNumber.c_str());
}

// The drive list is searched by serial number on its own, not by the position of the matching
// controller, so the two lists need not be in the same order.
void qexNvmeInventoryManager::updateNvmeInstanceDriveStatusAttributes(qexNvmeSmartInfo reading,
                                                                      std::vector<qexNVMeDiskInfo>& drives) {
  for (qexNVMeDiskInfo& drive : drives) {
    if (!qexNvmeSameSerial(drive.getSerialNumber(), reading.serialNumber)) continue;
    drive.setState(reading.status.state);
    drive.setHealth(reading.status.health);
    return;
  }
  QEX_LOG_DEBUG(kTag, "NVMe drive inventory for %s not found", reading.serialNumber.c_str());
}

// A controller without a matching drive, or the reverse, is still updated: each search stands
// alone and both lists are saved whatever was found.
void qexNvmeInventoryManager::updateInventory(qexNvmeSmartInfo& reading) {
  QEX_LOG_DEBUG(kTag, "Updating NVMe inventory for a particular NVMe device : %s", reading.serialNumber.c_str());
  std::vector<qexStorageControllerInfo> controllers;
  std::vector<qexNVMeDiskInfo> drives;
  getInventory(controllers, drives);
  updateNvmeInstanceControllerStatusAttributes(reading, controllers);
  updateNvmeInstanceDriveStatusAttributes(reading, drives);
  saveControllerInventory(controllers);
  savePhysicalDiskInventory(drives);
}

// The caller's lists are replaced, not appended to, and changes made to them do not reach the
// stored ones.
void qexNvmeInventoryManager::getInventory(std::vector<qexStorageControllerInfo>& controllers,
                                           std::vector<qexNVMeDiskInfo>& drives) {
  QEX_LOG_DEBUG(kTag, "%s", "Fetch the updated NVMe controller and drive inventory");
  controllers = currentControllers;
  drives = currentDrives;
}

void qexNvmeInventoryManager::getBackupInventory(std::vector<qexStorageControllerInfo>& controllers,
                                                 std::vector<qexNVMeDiskInfo>& drives) {
  QEX_LOG_DEBUG(kTag, "%s", "Fetch the backup copy of NVMe controller and drive inventory");
  // Both lists must hold records, or both come from the current set. With two backup controllers
  // and no backup drive, the current controllers and drives are returned, so the caller never gets
  // lists of different generations. Before the first backup this makes the current lists the
  // baseline.
  bool backupComplete = !backupControllers.empty() && !backupDrives.empty();
  controllers = backupComplete ? backupControllers : currentControllers;
  drives = backupComplete ? backupDrives : currentDrives;
}

void qexNvmeInventoryManager::backupInventory(std::vector<qexStorageControllerInfo> controllers,
                                              std::vector<qexNVMeDiskInfo> drives) {
  QEX_LOG_DEBUG(kTag, "%s", "Taking a backup of NVMe controller and drive inventory");
  // The parameters are already copies, so moving them saves a second copy and leaves the caller's
  // lists intact.
  backupControllers = std::move(controllers);
  backupDrives = std::move(drives);
}
