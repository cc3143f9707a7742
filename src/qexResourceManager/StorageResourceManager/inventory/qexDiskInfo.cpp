/*
 * Builds the drive's event document around the plain drive object, which volume events also use
 * for their member drives.
 */
#include "qexDiskInfo.h"

Json::Value qexDiskInfo::getPDVarData() {
  Json::Value data;
  data["SerialNumber"] = getSerialNumber();
  data["PartNumber"] = getPartNumber();
  data["Model"] = getModel();
  data["CapacityBytes"] = Json::Value(static_cast<Json::UInt64>(getCapacityBytes()));
  data["Protocol"] = getProtocol();
  data["MediaType"] = getMediaType();
  data["Revision"] = getRevision();
  data["Manufacturer"] = getManufacturer();
  // The qualified call picks the location part; an unqualified one would reach this class's own
  // override and recurse without end.
  data["Oem"] = qexDiskPhyLoc::getVariableData();
  return data;
}

Json::Value qexDiskInfo::getVariableData() {
  Json::Value out;
  out["Type"] = "Drive";
  out["Data"] = getPDVarData();
  out["EventInfo"] = eventInfoString;
  return out;
}

Json::Value qexDiskInfo::getInventoryData() { return Json::Value(); }
