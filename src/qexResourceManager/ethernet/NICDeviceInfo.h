// Record of one Ethernet port. The I/O-matrix supplement keys on the four
// PCI identity texts of the PCIe base and sets its model and part number.
#ifndef QEX_NIC_DEVICE_INFO_H
#define QEX_NIC_DEVICE_INFO_H

#include <string>

#include "PCIeDevice.h"

class NICDeviceInfo : public PCIeDevice {
 public:
  NICDeviceInfo() = default;

  std::string getDeviceClass() override;
};

#endif
