/*
 * Builds the two JSON forms of an enclosure from the same five texts. The event form wraps them in
 * an envelope, while the inventory form keeps them at the top level and adds the status. Both take
 * the variable form of the OEM part.
 */
#include "qexStorageEnclosureInfo.h"

Json::Value qexStorageEnclosureInfo::fiveTexts() {
  Json::Value out;
  out["FirmwareVersion"] = getFirmwareVersion();
  out["Model"] = getModel();
  out["Type"] = getType();
  out["PartNumber"] = getPartNumber();
  out["SerialNumber"] = getSerialNumber();
  return out;
}

Json::Value qexStorageEnclosureInfo::getVariableData() {
  Json::Value data = fiveTexts();
  data["Oem"] = qexStorageEnclosureOEMInfo::getVariableData();
  Json::Value out;
  out["Type"] = "StorageEnclosure";
  out["Data"] = data;
  out["EventInfo"] = "";
  return out;
}

Json::Value qexStorageEnclosureInfo::getInventoryData() {
  Json::Value out = fiveTexts();
  out["Status"] = statusObject(getState(), getHealth());
  out["Oem"] = qexStorageEnclosureOEMInfo::getVariableData();
  return out;
}
