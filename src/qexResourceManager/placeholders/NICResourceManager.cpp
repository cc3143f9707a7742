#include "NICResourceManager.h"

#include "qexJsonAggregator.h"
#include "qexLog.h"

namespace {
const char* const kTag = "NIC_RM";
}

qexPlaceholderLoop NICResourceManager::loop;

NICResourceManager* NICResourceManager::getInstance() {
  static NICResourceManager instance;
  return &instance;
}

NICResourceManager::NICResourceManager() { inventoryReady.store(true); }

void NICResourceManager::cacheBuild() {
  inventoryReady.store(true);
  if (pushRequested.load()) {
    qexJsonAggregator::getInstance()->sendInventory(true);
    pushRequested.store(false);
  }
}

void NICResourceManager::stopResourceManagerJob() { loop.stop(true); }

void NICResourceManager::init() {
  cacheBuild();
  startInventory();
}

void NICResourceManager::startInventory() { loop.run(); }

int NICResourceManager::getInventoryJsonObject(std::vector<Json::Value>&) { return 0; }

bool NICResourceManager::isRunning() { return true; }

bool NICResourceManager::isInventoryReady(int iteration) {
  QEX_LOG_INFO(kTag, "NIC resource status %d", inventoryReady.load() ? 1 : 0);
  return markReadiness(iteration);
}

void NICResourceManager::generateTestEvent(int, std::string) {
  QEX_LOG_INFO(kTag, "%s", "NICResourceManager is not built yet: no test event raised");
}
