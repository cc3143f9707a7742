/*
 * Keeps two independent lists of port records and hands out copies, so callers work on their own
 * data without holding the lock. Discovery results replace the current list as a whole, while a
 * status change edits one record in place. Saving does not touch the backup, so backupInventory
 * must run before saveInventory if the older list is to be kept.
 */
#include "qexFCInventoryManager.h"

#include "qexLog.h"

namespace {

const char kTag[] = "FC_INVENTORY_MANAGER";

// Linear search that stops at the first match, so a later record with the same name is never
// reached. The iterator is valid only while the list is unchanged, so callers searching a stored
// list hold _inventoryLock until they are done with it.
template <typename List>
auto findByName(List& inventory, const std::string& deviceName) -> decltype(inventory.begin()) {
  for (auto it = inventory.begin(); it != inventory.end(); ++it)
    if (it->getDeviceName() == deviceName) return it;
  return inventory.end();
}

}  // namespace

qexFCInventoryManager* qexFCInventoryManager::getInstance() {
  static qexFCInventoryManager instance;
  return &instance;
}

void qexFCInventoryManager::saveInventory(const std::list<FCDeviceInfo>& inventory) {
  QEX_LOG_DEBUG(kTag, "%s", "Save the FibreChannelDevices inventory");
  std::lock_guard<std::mutex> lock(_inventoryLock);
  _currentFCInfo = inventory;
}

void qexFCInventoryManager::getInventory(std::list<FCDeviceInfo>& inventory) {
  QEX_LOG_DEBUG(kTag, "%s", "Fetch the updated FibreChannelDevices inventory");
  std::lock_guard<std::mutex> lock(_inventoryLock);
  inventory = _currentFCInfo;
}

void qexFCInventoryManager::backupInventory() {
  QEX_LOG_DEBUG(kTag, "%s", "Taking a backup of FibreChannelDevices inventory");
  std::lock_guard<std::mutex> lock(_inventoryLock);
  _backupFCInfo = _currentFCInfo;
}

void qexFCInventoryManager::getBackupInventory(std::list<FCDeviceInfo>& inventory) {
  QEX_LOG_DEBUG(kTag, "%s", "Fetch the backup copy of FibreChannelDevices inventory");
  std::lock_guard<std::mutex> lock(_inventoryLock);
  inventory = _backupFCInfo;
}

bool qexFCInventoryManager::queryFCInstanceInventoryInfo(std::string deviceName, FCDeviceInfo& record) {
  std::lock_guard<std::mutex> lock(_inventoryLock);
  auto it = findByName(_currentFCInfo, deviceName);
  if (it == _currentFCInfo.end()) {
    QEX_LOG_DEBUG(kTag, "FC inventory for %s not found", deviceName.c_str());
    return false;
  }
  record = *it;
  return true;
}

// Works on the list it is given and takes no lock, because updateInventory calls it with
// _inventoryLock held and locking that mutex again would deadlock. An unknown name changes
// nothing.
void qexFCInventoryManager::updateFCInstanceStatusAttributes(std::string deviceName, qexDeviceStatus status,
                                                             std::list<FCDeviceInfo>& inventory) {
  auto it = findByName(inventory, deviceName);
  if (it == inventory.end()) {
    QEX_LOG_DEBUG(kTag, "FC inventory for %s not found", deviceName.c_str());
    return;
  }
  it->status = status;
}

void qexFCInventoryManager::updateInventory(std::string deviceName, const qexDeviceStatus& status) {
  QEX_LOG_DEBUG(kTag, "Updating FibreChannelDevices inventory for a particularFC device : %s", deviceName.c_str());
  std::lock_guard<std::mutex> lock(_inventoryLock);
  // Only the current list is changed; the backup keeps the status it was copied with.
  updateFCInstanceStatusAttributes(deviceName, status, _currentFCInfo);
}
