/*
 * Supplies the JSON block that a drive event nests under "Oem"; the inventory form is null.
 */
#include "qexNVMeOemInfo.h"

Json::Value qexNVMeOemInfo::getVariableData() {
  Json::Value oem(Json::objectValue);
  oem["Slot"] = getSlot();
  oem["PhysicalLocation"] = getPhysicalLocation();
  oem["CapacityBytesDetected"] = Json::UInt64(getCapacityBytesDetected());
  return oem;
}

Json::Value qexNVMeOemInfo::getInventoryData() { return Json::Value(); }
