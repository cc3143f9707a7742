// Properties every PCIe device record has: the base of the NVMe, Ethernet,
// Fibre Channel and GPU device records. Records are held and destroyed as
// their concrete class (there is deliberately no virtual destructor).
#ifndef QEX_PCIE_DEVICE_H
#define QEX_PCIE_DEVICE_H

#include <cstdint>
#include <string>

#include "qexDeviceStatus.h"

class PCIeDevice {
 public:
  virtual std::string getDeviceClass() = 0;

  std::string serialNumber;
  std::string firmwareVersion;
  std::string manufacturer;
  std::string model;
  std::string partNumber;
  std::string pciAddress;
  std::string description;
  std::string physicalLocation;
  int32_t formFactor;  // filled by whoever resolves it
  // Number taken from the device class's PCIe-properties lookup; -1 when none.
  int64_t pcieProperty = -1;
  std::string vendorID;
  std::string deviceID;
  std::string subVendorID;
  std::string subDeviceID;
  qexDeviceStatus status;

 protected:
  PCIeDevice() = default;
  PCIeDevice(const PCIeDevice&) = default;
  PCIeDevice& operator=(const PCIeDevice&) = default;
  virtual ~PCIeDevice() = default;
};

#endif
