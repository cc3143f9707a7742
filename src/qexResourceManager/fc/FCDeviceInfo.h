// Record of one Fibre Channel adapter port: the PCIe properties, the host's
// name for the port, option ROM version, world wide names, the HBA API facts
// of its adapter and the port's state and health. The I/O-matrix supplement
// keys on the four PCI identity texts and sets model and part number.
#ifndef QEX_FC_DEVICE_INFO_H
#define QEX_FC_DEVICE_INFO_H

#include <json/json.h>

#include <cstdint>
#include <string>

#include "PCIeDevice.h"

class FCDeviceInfo : public PCIeDevice {
 public:
  FCDeviceInfo() { formFactor = -1; }

  std::string getDeviceClass() override;
  virtual void setBasicProperties(std::string serialNumber, std::string firmwareVersion, std::string romVersion,
                                  std::string manufacturer, std::string WWNN, std::string WWPN,
                                  std::string deviceName, uint32_t hbaHandle, int32_t adapterNumber,
                                  int32_t numberOfPorts);
  // The port's inventory element, without "Status".
  virtual Json::Value getFCDeviceInfoJson();

  std::string getDeviceName() const { return deviceName; }
  std::string getRomVersion() const { return romVersion; }
  std::string getWWNN() const { return WWNN; }
  std::string getWWPN() const { return WWPN; }
  int32_t getAdapterNumber() const { return adapterNumber; }
  uint32_t getHbaHandle() const { return hbaHandle; }
  int32_t getNumberOfPorts() const { return numberOfPorts; }

  std::string deviceName;
  std::string romVersion;
  std::string WWNN;
  std::string WWPN;
  int32_t adapterNumber = 0;
  uint32_t hbaHandle = 0;
  int32_t numberOfPorts = 0;
};

#endif
