// What the GPU collector needs of a GPU vendor's management library: start
// it, list the GPUs as instance texts, fill one record per instance.
#ifndef QEX_GPU_VENDOR_INTERFACE_H
#define QEX_GPU_VENDOR_INTERFACE_H

#include <string>
#include <vector>

#include "GPUInfo.h"

class qexGPUVendorInterface {
 public:
  virtual ~qexGPUVendorInterface() = default;
  // Appends one instance text per GPU; never clears the list.
  virtual void populateGPUInstances(std::vector<std::string>& instances) = 0;
  // False only when the library has no device for the instance (record untouched).
  virtual bool fetchGPUProperties(std::string instance, GPUInfo& info) = 0;
  virtual bool discoverGPUStatusInfo(std::string instance, GPUInfo& info) = 0;
  // True once the library is open and initialised.
  virtual bool initVendorLibrary() = 0;
};

#endif
