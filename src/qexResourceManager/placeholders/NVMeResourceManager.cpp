/*
 * Answers inventory queries with nothing and test events with a log line, on top of the
 * placeholder base.
 */
#include "NVMeResourceManager.h"

#include "qexLog.h"

namespace {
const char* const kTag = "NVMe_RM";
}

// The constructor only binds a reference to this loop; it is first used when the loop is run or
// stopped.
qexPlaceholderLoop NVMeResourceManager::loop;

NVMeResourceManager* NVMeResourceManager::getInstance() {
  static NVMeResourceManager instance;
  return &instance;
}

NVMeResourceManager::NVMeResourceManager() : qexPlaceholderManager(loop, true) {}

int NVMeResourceManager::getInventoryJsonObject2(int, std::vector<Json::Value>&) { return 0; }

bool NVMeResourceManager::isInventoryReady(int iteration) {
  QEX_LOG_INFO(kTag, "NVMe RM cache status %d", inventoryReady.load() ? 1 : 0);
  return markReadiness(iteration);
}

void NVMeResourceManager::generateTestEvent(int, std::string, bool) {
  QEX_LOG_INFO(kTag, "%s", "NVMeResourceManager is not built yet: no test event raised");
}
