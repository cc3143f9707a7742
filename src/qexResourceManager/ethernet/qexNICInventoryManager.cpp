/*
 * Holds the current Ethernet inventory and one backup in a single process-wide object. A discovery
 * replaces the current list as a whole, while link-state events change just the status of single
 * records through updateInventory. Callers get copies, so changing a returned list does not affect
 * the store.
 */
#include "qexNICInventoryManager.h"

#include "qexDeviceText.h"
#include "qexLog.h"

namespace {

const char kTag[] = "NIC_INVENTORY_MANAGER";

// The pointer refers into the given vector: for the stored list it may be used only while the lock
// is held and before the vector is reassigned. The search is linear and the first match wins.
NICDeviceInfo* findRecord(std::vector<NICDeviceInfo>& list, const std::string& interfaceName) {
  for (NICDeviceInfo& record : list) {
    if (record.getInterfaceName() == interfaceName) return &record;
  }
  QEX_LOG_DEBUG(kTag, "NIC inventory for %s not found", qexDeviceText::forLog(interfaceName).c_str());
  return nullptr;
}

}  // namespace

qexNICInventoryManager* qexNICInventoryManager::getInstance() {
  static qexNICInventoryManager instance;
  return &instance;
}

void qexNICInventoryManager::saveInventory(const std::vector<NICDeviceInfo>& list) {
  QEX_LOG_DEBUG(kTag, "%s", "Save the EthernetDevices inventory");
  std::lock_guard<std::mutex> guard(_inventoryLock);
  _currentNICInfo = list;
}

void qexNICInventoryManager::getInventory(std::vector<NICDeviceInfo>& list) {
  QEX_LOG_DEBUG(kTag, "%s", "Fetch the updated EthernetDevices inventory");
  std::lock_guard<std::mutex> guard(_inventoryLock);
  list = _currentNICInfo;
}

void qexNICInventoryManager::backupInventory() {
  QEX_LOG_DEBUG(kTag, "%s", "Taking a backup of EthernetDevices inventory");
  std::lock_guard<std::mutex> guard(_inventoryLock);
  // Replaces the earlier backup. To preserve the old list across a rebuild, this has to run before
  // saveInventory; later status updates do not reach the backup.
  _backupNICInfo = _currentNICInfo;
}

void qexNICInventoryManager::getBackupInventory(std::vector<NICDeviceInfo>& list) {
  QEX_LOG_DEBUG(kTag, "%s", "Fetch the backup copy of EthernetDevices inventory");
  std::lock_guard<std::mutex> guard(_inventoryLock);
  list = _backupNICInfo;
}

bool qexNICInventoryManager::queryNICInstanceInventoryInfo(std::string interfaceName, NICDeviceInfo& record) {
  std::lock_guard<std::mutex> guard(_inventoryLock);
  NICDeviceInfo* stored = findRecord(_currentNICInfo, interfaceName);
  // On a miss the caller's record is left unchanged.
  if (stored == nullptr) return false;
  record = *stored;
  return true;
}

void qexNICInventoryManager::updateNICInstanceStatusAttributes(std::string interfaceName, qexDeviceStatus status,
                                                               std::vector<NICDeviceInfo>& list) {
  NICDeviceInfo* stored = findRecord(list, interfaceName);
  if (stored != nullptr) stored->status = status;
}

void qexNICInventoryManager::updateInventory(std::string interfaceName, const qexDeviceStatus& status) {
  QEX_LOG_DEBUG(kTag, "Updating EthernetDevices inventory for a particularNIC device : %s",
                qexDeviceText::forLog(interfaceName).c_str());
  std::lock_guard<std::mutex> guard(_inventoryLock);
  // The helper takes no lock because the mutex is already held here and locking it again would
  // deadlock. An unknown name changes nothing and is just logged.
  updateNICInstanceStatusAttributes(interfaceName, status, _currentNICInfo);
}
