// A Fibre Channel adapter of the I/O matrix, filed under its four PCI identifiers.
#ifndef QEX_IO_FC_H
#define QEX_IO_FC_H

#include "qexIODevice.h"

class qexIOFC : public qexIODevice {
 public:
  explicit qexIOFC(std::vector<std::string> columns);

  DeviceType getDeviceType() override;
};

#endif
