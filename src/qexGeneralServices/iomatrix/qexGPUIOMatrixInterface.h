// Completes a GPUInfo record from the I/O matrix: model name and part number
// of a known card that is supported on a platform.
#ifndef QEX_GPU_IO_MATRIX_INTERFACE_H
#define QEX_GPU_IO_MATRIX_INTERFACE_H

#include "GPUInfo.h"
#include "qexIOMatrixInterface.h"

class qexGPUIOMatrixInterface : public qexIOMatrixInterface {
 public:
  void supplementAdditionalGPUProperties(GPUInfo& record);
};

#endif
