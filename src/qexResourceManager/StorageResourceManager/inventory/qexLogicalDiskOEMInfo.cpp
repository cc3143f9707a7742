/*
 * Renders the volume's OEM fields; qexLogicalDiskInfo builds its "Oem" object separately, so a new
 * key has to be added there too.
 */
#include "qexLogicalDiskOEMInfo.h"

Json::Value qexLogicalDiskOEMInfo::getVariableData() {
  Json::Value out;
  out["DeviceName"] = getDeviceName();
  out["HostControllerPhysicalLocation"] = getHostControllerPhysicalLocation();
  return out;
}

Json::Value qexLogicalDiskOEMInfo::getInventoryData() { return Json::Value(); }
