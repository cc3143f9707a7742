/*
 * Fills the record of a Fibre Channel port and renders it as JSON; setBasicProperties leaves
 * model, part number, description and location alone, so these must be set separately before
 * getFCDeviceInfoJson.
 */
#include "FCDeviceInfo.h"

std::string FCDeviceInfo::getDeviceClass() { return std::string(); }

// Seven strings stand in a row, so swapped arguments compile silently: the node name comes before
// the port name.
void FCDeviceInfo::setBasicProperties(std::string serial, std::string firmware, std::string rom,
                                      std::string maker, std::string nodeName, std::string portName,
                                      std::string name, uint32_t handle, int32_t number, int32_t ports) {
  serialNumber = std::move(serial);
  firmwareVersion = std::move(firmware);
  romVersion = std::move(rom);
  manufacturer = std::move(maker);
  WWNN = std::move(nodeName);
  WWPN = std::move(portName);
  deviceName = std::move(name);
  hbaHandle = handle;
  adapterNumber = number;
  numberOfPorts = ports;
}

Json::Value FCDeviceInfo::getFCDeviceInfoJson() {
  Json::Value element;
  element["Model"] = model;
  element["SerialNumber"] = serialNumber;
  element["PartNumber"] = partNumber;
  element["FirmwareVersion"] = firmwareVersion;
  element["RomVersion"] = getRomVersion();
  element["WWPN"] = getWWPN();
  element["WWNN"] = getWWNN();
  element["Manufacturer"] = manufacturer;
  // Written even when both texts are empty, so readers always find the keys.
  Json::Value oem;
  oem["Description"] = description;
  oem["PhysicalLocation"] = physicalLocation;
  element["Oem"] = oem;
  return element;
}
