/*
 * Keeps a current and a backup GPU list for the whole process, both behind one mutex. A save
 * replaces only the current list, so a caller that wants to keep the old records must call
 * backupInventory before saveInventory. The getters replace whatever the caller's list held.
 */
#include "qexGPUInventoryManager.h"

#include "qexLog.h"

namespace {
const char* const kTag = "GPU_INVENTORY_MANAGER";
}

qexGPUInventoryManager* qexGPUInventoryManager::getInstance() {
  static qexGPUInventoryManager store;
  return &store;
}

void qexGPUInventoryManager::saveInventory(const std::vector<GPUInfo>& list) {
  QEX_LOG_DEBUG(kTag, "Save the GPU inventory.");
  std::lock_guard<std::mutex> hold(_inventoryLock);
  _currentGPUInfo = list;
}

void qexGPUInventoryManager::getInventory(std::vector<GPUInfo>& list) {
  QEX_LOG_DEBUG(kTag, "Fetch the updated GPU inventory.");
  std::lock_guard<std::mutex> hold(_inventoryLock);
  list = _currentGPUInfo;
}

// Before the first save this copies an empty list over the backup.
void qexGPUInventoryManager::backupInventory() {
  QEX_LOG_DEBUG(kTag, "Taking a backup of GPU inventory.");
  std::lock_guard<std::mutex> hold(_inventoryLock);
  _backupGPUInfo = _currentGPUInfo;
}

void qexGPUInventoryManager::getBackupInventory(std::vector<GPUInfo>& list) {
  QEX_LOG_DEBUG(kTag, "Fetch the backup copy of GPU inventory.");
  std::lock_guard<std::mutex> hold(_inventoryLock);
  list = _backupGPUInfo;
}
