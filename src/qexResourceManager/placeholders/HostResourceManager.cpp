/*
 * Carries its own copy of the placeholder behaviour instead of taking it from
 * qexPlaceholderManager; init marks the empty inventory ready and then stays in the loop on the
 * calling thread until stopResourceManagerJob releases it.
 */
#include "HostResourceManager.h"

#include "qexJsonAggregator.h"
#include "qexLog.h"

namespace {
const char* const kTag = "HOST_RM";
}

qexPlaceholderLoop HostResourceManager::loop;

HostResourceManager* HostResourceManager::getInstance() {
  static HostResourceManager instance;
  return &instance;
}

HostResourceManager::HostResourceManager() { inventoryReady.store(true); }

void HostResourceManager::cacheBuild() {
  inventoryReady.store(true);
  if (pushRequested.load()) {
    qexJsonAggregator::getInstance()->sendInventory(true);
    // Cleared only after the send returns, so pushRequested still reads true while sendInventory
    // runs.
    pushRequested.store(false);
  }
}

// With false the stop only raises the request and does not wait for startInventory to return.
void HostResourceManager::stopResourceManagerJob() { loop.stop(false); }

void HostResourceManager::init() {
  cacheBuild();
  startInventory();
}

void HostResourceManager::startInventory() { loop.run(); }

int HostResourceManager::getInventoryJsonObject(std::vector<Json::Value>&) { return 0; }

bool HostResourceManager::isRunning() { return true; }

bool HostResourceManager::isInventoryReady(int iteration) {
  QEX_LOG_INFO(kTag, "Host cache ready %d", inventoryReady.load() ? 1 : 0);
  return markReadiness(iteration);
}

void HostResourceManager::generateTestEvent(int) {
  QEX_LOG_INFO(kTag, "%s", "HostResourceManager is not built yet: no test event raised");
}
