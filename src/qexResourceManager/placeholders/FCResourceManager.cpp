/*
 * Ties the placeholder base to one static loop that every FCResourceManager object shares, so a
 * stop through one object ends the loop for all, and that stop waits for a running loop to end.
 */
#include "FCResourceManager.h"

#include "qexLog.h"

namespace {
const char* const kTag = "FC_RM";
}

qexPlaceholderLoop FCResourceManager::loop;

FCResourceManager* FCResourceManager::getInstance() {
  static FCResourceManager instance;
  return &instance;
}

FCResourceManager::FCResourceManager() : qexPlaceholderManager(loop, true) {}

bool FCResourceManager::isInventoryReady(int iteration) {
  QEX_LOG_INFO(kTag, "FC cache status %d", inventoryReady.load() ? 1 : 0);
  return markReadiness(iteration);
}

void FCResourceManager::generateTestEvent(int, std::string) {
  QEX_LOG_INFO(kTag, "%s", "FCResourceManager is not built yet: no test event raised");
}
