/*
 * Gives the placeholder base a static loop, a single shared instance and a log line;
 * startInventory may still be returning when stopResourceManagerJob comes back.
 */
#include "GPUResourceManager.h"

#include "qexLog.h"

namespace {
const char* const kTag = "GPU_RM";
}

qexPlaceholderLoop GPUResourceManager::loop;

GPUResourceManager* GPUResourceManager::getInstance() {
  static GPUResourceManager instance;
  return &instance;
}

GPUResourceManager::GPUResourceManager() : qexPlaceholderManager(loop, false) {}

bool GPUResourceManager::isInventoryReady(int iteration) {
  QEX_LOG_INFO(kTag, "GPU resource status: [%d].", inventoryReady.load() ? 1 : 0);
  return markReadiness(iteration);
}
