#include "FCResourceManager.h"

#include "qexJsonAggregator.h"
#include "qexLog.h"

namespace {
const char* const kTag = "FC_RM";
}

qexPlaceholderLoop FCResourceManager::loop;

FCResourceManager* FCResourceManager::getInstance() {
  static FCResourceManager instance;
  return &instance;
}

FCResourceManager::FCResourceManager() { inventoryReady.store(true); }

void FCResourceManager::cacheBuild() {
  inventoryReady.store(true);
  if (pushRequested.load()) {
    qexJsonAggregator::getInstance()->sendInventory(true);
    pushRequested.store(false);
  }
}

void FCResourceManager::stopResourceManagerJob() { loop.stop(true); }

void FCResourceManager::init() {
  cacheBuild();
  startInventory();
}

void FCResourceManager::startInventory() { loop.run(); }

int FCResourceManager::getInventoryJsonObject(std::vector<Json::Value>&) { return 0; }

bool FCResourceManager::isRunning() { return true; }

bool FCResourceManager::isInventoryReady(int iteration) {
  QEX_LOG_INFO(kTag, "FC cache status %d", inventoryReady.load() ? 1 : 0);
  return markReadiness(iteration);
}

void FCResourceManager::generateTestEvent(int, std::string) {
  QEX_LOG_INFO(kTag, "%s", "FCResourceManager is not built yet: no test event raised");
}
