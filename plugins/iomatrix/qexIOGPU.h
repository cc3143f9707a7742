// A GPU of the I/O matrix, filed under its four PCI identifiers.
#ifndef QEX_IO_GPU_H
#define QEX_IO_GPU_H

#include "qexIODevice.h"

class qexIOGPU : public qexIODevice {
 public:
  explicit qexIOGPU(std::vector<std::string> columns);

  DeviceType getDeviceType() override;
};

#endif
