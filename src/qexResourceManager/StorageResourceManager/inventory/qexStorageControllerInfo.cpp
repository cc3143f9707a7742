/*
 * Builds the event document of a controller record and keeps its list of ports. The getters return
 * copies, so a stored port is changed by reading it, editing the copy and writing it back at the
 * same index. Nothing here takes a lock or reports a bad index.
 */
#include "qexStorageControllerInfo.h"

Json::Value qexStorageControllerInfo::getVariableData() {
  Json::Value data;
  data["Model"] = getModel();
  data["SerialNumber"] = getSerialNumber();
  data["PartNumber"] = getPartNumber();
  data["FirmwareVersion"] = getFirmwareVersion();
  data["Protocol"] = getProtocol();
  data["Manufacturer"] = getManufacturer();
  // The class name is needed: a plain getVariableData() would call this same method again without
  // end.
  data["Oem"] = qexIOControllerPhyLoc::getVariableData();
  Json::Value out;
  out["Type"] = "Controller";
  out["Data"] = data;
  out["EventInfo"] = eventInfoString;
  return out;
}

Json::Value qexStorageControllerInfo::getInventoryData() { return Json::Value(); }

std::vector<qexStorageControllerPortInfo> qexStorageControllerInfo::getControllerPortVector() const {
  return controllerPortList;
}

void qexStorageControllerInfo::setControllerPortVector(std::vector<qexStorageControllerPortInfo> ports) {
  controllerPortList = std::move(ports);
}

qexStorageControllerPortInfo qexStorageControllerInfo::getControllerPort(uint64_t index) const {
  if (index >= controllerPortList.size()) return qexStorageControllerPortInfo();
  return controllerPortList[index];
}

void qexStorageControllerInfo::setControllerPort(uint64_t index, qexStorageControllerPortInfo& port) {
  if (index < controllerPortList.size()) controllerPortList[index] = port;
}

void qexStorageControllerInfo::addControllerPort(qexStorageControllerPortInfo& port) {
  controllerPortList.push_back(port);
}

void qexStorageControllerInfo::clearControllerPortList() { controllerPortList.clear(); }

uint64_t qexStorageControllerInfo::getControllerPortListSize() const { return controllerPortList.size(); }

void qexStorageControllerInfo::deleteControllerPort(uint64_t index) {
  // Later ports move down by one: after index 1 of four is deleted, the port that was at 2 is read
  // at 1. To delete several, start with the highest index.
  if (index < controllerPortList.size()) controllerPortList.erase(controllerPortList.begin() + static_cast<long>(index));
}
