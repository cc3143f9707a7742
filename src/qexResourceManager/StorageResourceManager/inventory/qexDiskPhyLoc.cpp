/*
 * Renders a drive's location for events; the slot reads "-1" until one is set.
 */
#include "qexDiskPhyLoc.h"

Json::Value qexDiskPhyLoc::getVariableData() {
  Json::Value out;
  out["Slot"] = getSlot();
  out["PhysicalLocation"] = getPhysicalLocation();
  return out;
}

Json::Value qexDiskPhyLoc::getInventoryData() { return Json::Value(); }
