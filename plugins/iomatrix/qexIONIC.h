// An Ethernet adapter of the I/O matrix, filed under its four PCI identifiers.
#ifndef QEX_IO_NIC_H
#define QEX_IO_NIC_H

#include "qexIODevice.h"

class qexIONIC : public qexIODevice {
 public:
  explicit qexIONIC(std::vector<std::string> columns);

  DeviceType getDeviceType() override;
};

#endif
