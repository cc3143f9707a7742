/*
 * Adds a check of the inventory kind to the placeholder base, and otherwise reports an empty
 * inventory and raises no test events.
 */
#include "SASResourceManager.h"

#include "qexLog.h"

namespace {
const char* const kTag = "SAS_RM";
}

qexPlaceholderLoop SASResourceManager::loop;

SASResourceManager* SASResourceManager::getInstance() {
  static SASResourceManager instance;
  return &instance;
}

SASResourceManager::SASResourceManager() : qexPlaceholderManager(loop, true) {}

int SASResourceManager::getInventoryJsonObject2(int kind, std::vector<Json::Value>&) {
  // Kinds 0 to 4 pass silently, while -1 or 5 is logged; either way the result is 0 and the vector
  // stays untouched.
  if (kind < 0 || kind > 4) QEX_LOG_INFO(kTag, "%s", "Unsupported inventory type");
  return 0;
}

bool SASResourceManager::isInventoryReady(int iteration) {
  QEX_LOG_INFO(kTag, "SAS RM cache status %d", inventoryReady.load() ? 1 : 0);
  return markReadiness(iteration);
}

void SASResourceManager::generateTestEvent(int, std::string, bool) {
  QEX_LOG_INFO(kTag, "%s", "SASResourceManager is not built yet: no test event raised");
}
