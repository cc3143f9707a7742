/*
 * Expands a volume's event document by replacing its drive names with full drive objects.
 */
#include "qexLogicalDiskExtInfo.h"

Json::Value qexLogicalDiskExtInfo::getVariableData() {
  Json::Value out = logicalDiskInfo.getVariableData();
  Json::Value& data = out["Data"];
  // Removed first so that names and objects never mix in one array; without member drives the key
  // stays absent.
  data.removeMember("Drives");
  for (qexDiskInfo& drive : physicalDiskInfoList) data["Drives"].append(drive.getPDVarData());
  return out;
}

Json::Value qexLogicalDiskExtInfo::getInventoryData() { return Json::Value(); }
