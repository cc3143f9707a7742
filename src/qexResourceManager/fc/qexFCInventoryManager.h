// The process-wide store of the Fibre Channel inventory: the list of the last
// successful discovery, a backup list, one lock around both. Records go in
// and out as copies.
#ifndef QEX_FC_INVENTORY_MANAGER_H
#define QEX_FC_INVENTORY_MANAGER_H

#include <list>
#include <mutex>
#include <string>

#include "FCDeviceInfo.h"
#include "qexDeviceStatus.h"

class qexFCInventoryManager {
 public:
  static qexFCInventoryManager* getInstance();

  void saveInventory(const std::list<FCDeviceInfo>& inventory);
  void getInventory(std::list<FCDeviceInfo>& inventory);
  void backupInventory();
  void getBackupInventory(std::list<FCDeviceInfo>& inventory);
  // The first stored record of that device name; false (record untouched) when none.
  bool queryFCInstanceInventoryInfo(std::string deviceName, FCDeviceInfo& record);
  // Sets the status of the first record of that name in the given list (no lock).
  void updateFCInstanceStatusAttributes(std::string deviceName, qexDeviceStatus status,
                                        std::list<FCDeviceInfo>& inventory);
  void updateInventory(std::string deviceName, const qexDeviceStatus& status);

  qexFCInventoryManager() = default;

 private:
  std::list<FCDeviceInfo> _currentFCInfo;
  std::list<FCDeviceInfo> _backupFCInfo;
  std::mutex _inventoryLock;
};

#endif
