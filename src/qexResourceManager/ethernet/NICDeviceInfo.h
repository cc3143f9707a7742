// Record of one Ethernet port: the PCIe device properties, the port's names,
// MAC address and link speed, and its state and health. A plain value: lists
// hold records by copy. The I/O-matrix supplement keys on the four PCI
// identity texts of the PCIe base and sets model and part number.
#ifndef QEX_NIC_DEVICE_INFO_H
#define QEX_NIC_DEVICE_INFO_H

#include <json/json.h>

#include <cstdint>
#include <string>

#include "PCIeDevice.h"

class NICDeviceInfo : public PCIeDevice {
 public:
  // Texts empty, status Unknown/Unknown, speed 0, form factor -1.
  NICDeviceInfo();
  NICDeviceInfo(const NICDeviceInfo&) = default;
  NICDeviceInfo& operator=(const NICDeviceInfo&) = default;
  ~NICDeviceInfo() = default;

  std::string getDeviceClass() override;
  // Sets these seven fields only; model, part number, addresses, location,
  // identities and status keep what they held.
  virtual void setBasicProperties(std::string serial, std::string firmware, std::string maker, std::string mac,
                                  std::string device, std::string interface, int64_t speed);
  virtual std::string getDeviceName();
  virtual std::string getInterfaceName();
  virtual std::string getMACAddress();
  virtual int64_t getSpeedMbps();
  // The port's inventory element without "Status".
  virtual Json::Value getNICDeviceInfoJson();

  std::string deviceName;
  std::string interfaceName;
  std::string MACAddress;
  int64_t speedMbps;
};

#endif
