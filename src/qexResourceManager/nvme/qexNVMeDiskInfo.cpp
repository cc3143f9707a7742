/*
 * Builds the JSON document of a drive event from the record's fields; the inventory form is a null
 * JSON value.
 */
#include "qexNVMeDiskInfo.h"

Json::Value qexNVMeDiskInfo::getVariableData() {
  Json::Value data(Json::objectValue);
  data["SerialNumber"] = getSerialNumber();
  data["PartNumber"] = getPartNumber();
  data["Model"] = getModel();
  data["CapacityBytes"] = Json::Int64(getCapacityBytes());
  data["Protocol"] = getProtocol();
  data["MediaType"] = getMediaType();
  data["Revision"] = getRevision();
  data["Manufacturer"] = getManufacturer();
  // The class qualifier picks the OEM base's version; an unqualified call would be this override
  // again and recurse without end.
  data["Oem"] = qexNVMeOemInfo::getVariableData();
  Json::Value event(Json::objectValue);
  event["Type"] = "Drive";
  event["Data"] = data;
  event["EventInfo"] = getEventInfoString();
  return event;
}

Json::Value qexNVMeDiskInfo::getInventoryData() { return Json::Value(); }
