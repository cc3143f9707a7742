#include "GPUResourceManager.h"

#include "qexJsonAggregator.h"
#include "qexLog.h"

namespace {
const char* const kTag = "GPU_RM";
}

qexPlaceholderLoop GPUResourceManager::loop;

GPUResourceManager* GPUResourceManager::getInstance() {
  static GPUResourceManager instance;
  return &instance;
}

GPUResourceManager::GPUResourceManager() { inventoryReady.store(true); }

void GPUResourceManager::cacheBuild() {
  inventoryReady.store(true);
  if (pushRequested.load()) {
    qexJsonAggregator::getInstance()->sendInventory(true);
    pushRequested.store(false);
  }
}

void GPUResourceManager::stopResourceManagerJob() { loop.stop(false); }

void GPUResourceManager::init() {
  cacheBuild();
  startInventory();
}

void GPUResourceManager::startInventory() { loop.run(); }

int GPUResourceManager::getInventoryJsonObject(std::vector<Json::Value>&) { return 0; }

bool GPUResourceManager::isRunning() { return true; }

bool GPUResourceManager::isInventoryReady(int iteration) {
  QEX_LOG_INFO(kTag, "GPU resource status: [%d].", inventoryReady.load() ? 1 : 0);
  return markReadiness(iteration);
}

