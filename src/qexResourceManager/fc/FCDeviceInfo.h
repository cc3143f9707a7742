// Record of one Fibre Channel adapter port. The I/O-matrix supplement keys on the four
// PCI identity texts of the PCIe base and sets its model and part number.
#ifndef QEX_FC_DEVICE_INFO_H
#define QEX_FC_DEVICE_INFO_H

#include <string>

#include "PCIeDevice.h"

class FCDeviceInfo : public PCIeDevice {
 public:
  FCDeviceInfo() = default;

  std::string getDeviceClass() override;
};

#endif
