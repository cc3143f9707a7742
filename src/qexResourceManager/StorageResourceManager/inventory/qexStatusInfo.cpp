/*
 * Turns state and health numbers into names through the resource status tables and puts both in
 * one JSON object, the same for events and inventory.
 */
#include "qexStatusInfo.h"

std::string qexStatusInfo::stateName(int state) {
  // Tested before the table is indexed; valid values run from 0 to the count minus one.
  if (state < 0 || state >= QEX_RESOURCE_STATE_COUNT) return "Unknown";
  return qexResourceStateMap[state];
}

std::string qexStatusInfo::healthName(int health) {
  if (health < 0 || health >= QEX_RESOURCE_HEALTH_COUNT) return "Unknown";
  return qexResourceHealthMap[health];
}

Json::Value qexStatusInfo::statusObject(int state, int health) {
  Json::Value status;
  status["State"] = stateName(state);
  status["Health"] = healthName(health);
  return status;
}

Json::Value qexStatusInfo::getVariableData() { return statusObject(getState(), getHealth()); }

Json::Value qexStatusInfo::getInventoryData() { return statusObject(getState(), getHealth()); }
