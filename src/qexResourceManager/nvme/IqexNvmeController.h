// The NVMe collector's interface: adapter listing and the two record passes.
#ifndef IQEX_NVME_CONTROLLER_H
#define IQEX_NVME_CONTROLLER_H

#include <string>
#include <vector>

#include "qexNVMeDiskInfo.h"
#include "qexStorageControllerInfo.h"

class IqexNvmeController {
 public:
  // False when the adapter listing could not be read at all.
  virtual bool discoverNvmeControllers(std::vector<std::string>& names) = 0;
  virtual bool discoverControllerInventory(std::vector<qexStorageControllerInfo>& controllers,
                                           const std::vector<std::string>& names) = 0;
  virtual bool discoverPhysicalDiskInventory(std::vector<qexNVMeDiskInfo>& drives,
                                             const std::vector<std::string>& names) = 0;

 protected:
  ~IqexNvmeController() = default;
};

#endif
