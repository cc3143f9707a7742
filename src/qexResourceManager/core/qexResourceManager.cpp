/*
 * Defaults for managers without telemetry, utilization, file service or storage lists, which leave
 * the output untouched and return 0, and the shared readiness rule.
 */
#include "qexResourceManager.h"

int qexResourceManager::getInventoryJsonObject2(int, std::vector<Json::Value>&) { return 0; }
int qexResourceManager::getTelemetryJsonObject(Json::Value&) { return 0; }
int qexResourceManager::getUtilizationJsonObject(Json::Value&) { return 0; }
int qexResourceManager::getFileServiceJsonObject(std::vector<Json::Value>&) { return 0; }

bool qexResourceManager::markReadiness(int iteration) {
  if (iteration == 8 && !inventoryReady.load()) pushRequested.store(true);
  return inventoryReady.load();
}
