/*
 * Renders a controller's location and description for events; its inventory form is a JSON null.
 */
#include "qexIOControllerPhyLoc.h"

Json::Value qexIOControllerPhyLoc::getVariableData() {
  Json::Value out;
  out["PhysicalLocation"] = getPhysicalLocation();
  out["Description"] = getDescription();
  return out;
}

Json::Value qexIOControllerPhyLoc::getInventoryData() { return Json::Value(); }
