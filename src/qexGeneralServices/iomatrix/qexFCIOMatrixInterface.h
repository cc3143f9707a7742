// Completes a FCDeviceInfo record from the I/O matrix: model name and part number
// of a known card that is supported on a platform.
#ifndef QEX_FC_IO_MATRIX_INTERFACE_H
#define QEX_FC_IO_MATRIX_INTERFACE_H

#include "FCDeviceInfo.h"
#include "qexIOMatrixInterface.h"

class qexFCIOMatrixInterface : public qexIOMatrixInterface {
 public:
  void supplementAdditionalFCProperties(FCDeviceInfo& record);
};

#endif
