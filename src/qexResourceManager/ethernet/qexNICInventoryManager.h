// Process-wide store of the Ethernet inventory: the list of the last
// successful discovery and a backup of it, both copied in and out by value
// under one mutex.
#ifndef QEX_NIC_INVENTORY_MANAGER_H
#define QEX_NIC_INVENTORY_MANAGER_H

#include <mutex>
#include <string>
#include <vector>

#include "NICDeviceInfo.h"

class qexNICInventoryManager {
 public:
  static qexNICInventoryManager* getInstance();

  void saveInventory(const std::vector<NICDeviceInfo>& list);
  void getInventory(std::vector<NICDeviceInfo>& list);
  void backupInventory();
  void getBackupInventory(std::vector<NICDeviceInfo>& list);
  // Copies the first record of that interface name; false when none.
  bool queryNICInstanceInventoryInfo(std::string interfaceName, NICDeviceInfo& record);
  // Sets the status of the first record of that name in list; no lock.
  void updateNICInstanceStatusAttributes(std::string interfaceName, qexDeviceStatus status,
                                         std::vector<NICDeviceInfo>& list);
  void updateInventory(std::string interfaceName, const qexDeviceStatus& status);

 private:
  qexNICInventoryManager() = default;
  ~qexNICInventoryManager() = default;
  qexNICInventoryManager(const qexNICInventoryManager&) = delete;
  qexNICInventoryManager& operator=(const qexNICInventoryManager&) = delete;

  std::vector<NICDeviceInfo> _currentNICInfo;
  std::vector<NICDeviceInfo> _backupNICInfo;
  std::mutex _inventoryLock;
};

#endif
