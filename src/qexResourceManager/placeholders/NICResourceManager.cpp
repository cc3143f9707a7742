/*
 * Runs the placeholder base on a static loop and logs the readiness flag as it stands before
 * markReadiness gives the answer.
 */
#include "NICResourceManager.h"

#include "qexLog.h"

namespace {
const char* const kTag = "NIC_RM";
}

qexPlaceholderLoop NICResourceManager::loop;

NICResourceManager* NICResourceManager::getInstance() {
  static NICResourceManager instance;
  return &instance;
}

// With true, stopResourceManagerJob blocks while startInventory is still in the loop.
NICResourceManager::NICResourceManager() : qexPlaceholderManager(loop, true) {}

bool NICResourceManager::isInventoryReady(int iteration) {
  QEX_LOG_INFO(kTag, "NIC resource status %d", inventoryReady.load() ? 1 : 0);
  return markReadiness(iteration);
}

void NICResourceManager::generateTestEvent(int, std::string) {
  QEX_LOG_INFO(kTag, "%s", "NICResourceManager is not built yet: no test event raised");
}
