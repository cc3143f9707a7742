#include "NVMeResourceManager.h"

#include "qexJsonAggregator.h"
#include "qexLog.h"

namespace {
const char* const kTag = "NVMe_RM";
}

qexPlaceholderLoop NVMeResourceManager::loop;

NVMeResourceManager* NVMeResourceManager::getInstance() {
  static NVMeResourceManager instance;
  return &instance;
}

NVMeResourceManager::NVMeResourceManager() { inventoryReady.store(true); }

void NVMeResourceManager::cacheBuild() {
  inventoryReady.store(true);
  if (pushRequested.load()) {
    qexJsonAggregator::getInstance()->sendInventory(true);
    pushRequested.store(false);
  }
}

void NVMeResourceManager::stopResourceManagerJob() { loop.stop(true); }

void NVMeResourceManager::init() {
  cacheBuild();
  startInventory();
}

void NVMeResourceManager::startInventory() { loop.run(); }

int NVMeResourceManager::getInventoryJsonObject(std::vector<Json::Value>&) { return 0; }

int NVMeResourceManager::getInventoryJsonObject2(int, std::vector<Json::Value>&) { return 0; }

bool NVMeResourceManager::isRunning() { return true; }

bool NVMeResourceManager::isInventoryReady(int iteration) {
  QEX_LOG_INFO(kTag, "NVMe RM cache status %d", inventoryReady.load() ? 1 : 0);
  return markReadiness(iteration);
}

void NVMeResourceManager::generateTestEvent(int, std::string, bool) {
  QEX_LOG_INFO(kTag, "%s", "NVMeResourceManager is not built yet: no test event raised");
}
