// What the GPU resource manager asks of its collector: one inventory pass.
#ifndef IQEX_GPU_DATA_COLLECTOR_H
#define IQEX_GPU_DATA_COLLECTOR_H

#include <vector>

#include "GPUInfo.h"

class IqexGPUDataCollector {
 public:
  virtual void discoverGPUInventory(std::vector<GPUInfo>& list) = 0;

 protected:
  ~IqexGPUDataCollector() = default;
};

#endif
