// The process's store of the last GPU inventory. Every transfer copies the
// records, so no caller holds a reference into a stored list.
#ifndef QEX_GPU_INVENTORY_MANAGER_H
#define QEX_GPU_INVENTORY_MANAGER_H

#include <mutex>
#include <vector>

#include "GPUInfo.h"

class qexGPUInventoryManager {
 public:
  static qexGPUInventoryManager* getInstance();

  void saveInventory(const std::vector<GPUInfo>& list);
  void getInventory(std::vector<GPUInfo>& list);
  void backupInventory();
  void getBackupInventory(std::vector<GPUInfo>& list);

  qexGPUInventoryManager(const qexGPUInventoryManager&) = delete;
  qexGPUInventoryManager& operator=(const qexGPUInventoryManager&) = delete;

 private:
  qexGPUInventoryManager() = default;

  std::vector<GPUInfo> _currentGPUInfo;
  std::vector<GPUInfo> _backupGPUInfo;
  std::mutex _inventoryLock;
};

#endif
