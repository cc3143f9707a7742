/*
 * Fills a port record and turns it into the JSON element of the inventory. The texts are taken by
 * value and moved in; the JSON reads device name, MAC address and speed through the virtual
 * getters, so an override changes the output too.
 */
#include "NICDeviceInfo.h"

#include <utility>

// formFactor belongs to a base class, so it is set in the body and not in the initializer list.
NICDeviceInfo::NICDeviceInfo() : speedMbps(0) { formFactor = -1; }

std::string NICDeviceInfo::getDeviceClass() { return std::string(); }

void NICDeviceInfo::setBasicProperties(std::string serial, std::string firmware, std::string maker, std::string mac,
                                       std::string device, std::string interface, int64_t speed) {
  serialNumber = std::move(serial);
  firmwareVersion = std::move(firmware);
  manufacturer = std::move(maker);
  MACAddress = std::move(mac);
  deviceName = std::move(device);
  interfaceName = std::move(interface);
  speedMbps = speed;
}

std::string NICDeviceInfo::getDeviceName() { return deviceName; }
std::string NICDeviceInfo::getInterfaceName() { return interfaceName; }
std::string NICDeviceInfo::getMACAddress() { return MACAddress; }
int64_t NICDeviceInfo::getSpeedMbps() { return speedMbps; }

Json::Value NICDeviceInfo::getNICDeviceInfoJson() {
  Json::Value element;
  element["Model"] = model;
  element["SerialNumber"] = serialNumber;
  element["PartNumber"] = partNumber;
  element["FirmwareVersion"] = firmwareVersion;
  element["MACAddress"] = getMACAddress();
  element["SpeedMbps"] = Json::Int64(getSpeedMbps());
  element["Manufacturer"] = manufacturer;
  // The interface name and the form factor are left out of the element.
  Json::Value oem;
  oem["DeviceName"] = getDeviceName();
  oem["Description"] = description;
  oem["PhysicalLocation"] = physicalLocation;
  element["Oem"] = oem;
  return element;
}
