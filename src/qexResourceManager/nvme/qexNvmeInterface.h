// Abstract host access of the NVMe device class.
#ifndef QEX_NVME_INTERFACE_H
#define QEX_NVME_INTERFACE_H

#include <string>
#include <vector>

#include "NVMeControllerInfo.h"
#include "qexNvmeSmartInfo.h"
#include "qexSubModulesInterface.h"

class qexNvmeInterface : public qexSubModulesInterface {
 public:
  ~qexNvmeInterface() override = default;
  // Appends the adapter instance names (each as listed, line end kept);
  // false when the listing did not work: it printed no adapter and not
  // even its header line (nothing, or only an error). Only a listing that worked says which
  // adapters are there.
  virtual bool populateNvmeInstances(std::vector<std::string>& names) = 0;
  // Every device fact of one adapter.
  virtual void fetchNvmeProperties(const std::string& name, NVMeControllerInfo& record) = 0;
  // One SMART reading; false when the log could not be read (the reading
  // then carries Unknown state and health).
  virtual bool getNvmeSmartLogInfo(const std::string& name, qexNvmeSmartInfo& reading) = 0;
  virtual void getNvmePCIAddress(const std::string& name, std::string& pciAddress) = 0;
};

#endif
