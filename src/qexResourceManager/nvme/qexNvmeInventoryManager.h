// Current and backup lists of the NVMe controller and drive records. The
// current lists are replaced at every cache build; the backup is taken at
// the end of every health poll and is what the next poll judges against.
// Used by the NVMe manager's thread only; every operation copies by value.
#ifndef QEX_NVME_INVENTORY_MANAGER_H
#define QEX_NVME_INVENTORY_MANAGER_H

#include <vector>

#include "qexNVMeDiskInfo.h"
#include "qexNvmeSmartInfo.h"
#include "qexStorageControllerInfo.h"

class qexNvmeInventoryManager {
 public:
  static qexNvmeInventoryManager* getInstance();

  void saveControllerInventory(const std::vector<qexStorageControllerInfo>& controllers);
  void savePhysicalDiskInventory(const std::vector<qexNVMeDiskInfo>& drives);
  void getInventory(std::vector<qexStorageControllerInfo>& controllers, std::vector<qexNVMeDiskInfo>& drives);
  void backupInventory(std::vector<qexStorageControllerInfo> controllers, std::vector<qexNVMeDiskInfo> drives);
  // The backup lists when both hold records, else the current lists.
  void getBackupInventory(std::vector<qexStorageControllerInfo>& controllers, std::vector<qexNVMeDiskInfo>& drives);
  // The reading's state and health go to the first controller and the
  // first drive of its serial number in the current lists.
  void updateInventory(qexNvmeSmartInfo& reading);
  void updateNvmeInstanceControllerStatusAttributes(qexNvmeSmartInfo reading,
                                                    std::vector<qexStorageControllerInfo>& controllers);
  void updateNvmeInstanceDriveStatusAttributes(qexNvmeSmartInfo reading, std::vector<qexNVMeDiskInfo>& drives);

  qexNvmeInventoryManager() = default;

 private:
  std::vector<qexStorageControllerInfo> currentControllers;
  std::vector<qexNVMeDiskInfo> currentDrives;
  std::vector<qexStorageControllerInfo> backupControllers;
  std::vector<qexNVMeDiskInfo> backupDrives;
};

#endif
