// Completes a NICDeviceInfo record from the I/O matrix: model name and part number
// of a known card that is supported on a platform.
#ifndef QEX_NIC_IO_MATRIX_INTERFACE_H
#define QEX_NIC_IO_MATRIX_INTERFACE_H

#include "NICDeviceInfo.h"
#include "qexIOMatrixInterface.h"

class qexNICIOMatrixInterface : public qexIOMatrixInterface {
 public:
  void supplementAdditionalNICProperties(NICDeviceInfo& record);
};

#endif
