/*
 * Looks a GPU record up by its PCI identity as recorded, without changing the letter case.
 */
#include "qexGPUIOMatrixInterface.h"

static const char* const kTag = "QEX_GPU_IO_MATRIX_INTERFACE";

void qexGPUIOMatrixInterface::supplementAdditionalGPUProperties(GPUInfo& record) {
  supplementModelAndPartNumber(record, pciIdentityKey(record), kTag,
                               "Could not fetch the IO Properties for GPU instance from IO Matrix module.");
}
