// Record of one GPU. The I/O-matrix supplement keys on the four
// PCI identity texts of the PCIe base and sets its model and part number.
#ifndef QEX_GPU_INFO_H
#define QEX_GPU_INFO_H

#include <string>

#include "PCIeDevice.h"

class GPUInfo : public PCIeDevice {
 public:
  GPUInfo() = default;

  std::string getDeviceClass() override;
};

#endif
