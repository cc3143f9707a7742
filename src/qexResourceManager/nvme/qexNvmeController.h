// The NVMe collector: lists the adapters ESXi reports, keeps the add-in
// ones and builds one controller record and one drive record for each,
// with the status of its SMART log. A stop request makes a running pass
// give up before its next adapter. Used by one thread at a time, apart
// from the stop request.
#ifndef QEX_NVME_CONTROLLER_H
#define QEX_NVME_CONTROLLER_H

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "IqexNvmeController.h"
#include "NVMeControllerInfo.h"
#include "qexNvmeInterface.h"
#include "qexNvmeIOMatrixInterface.h"
#include "qexNvmeSmartInfo.h"

class qexOSInterface;

class qexNvmeController : public IqexNvmeController {
 public:
  explicit qexNvmeController(qexNvmeInterface& esxi);
  ~qexNvmeController();
  qexNvmeController(const qexNvmeController&) = delete;
  qexNvmeController& operator=(const qexNvmeController&) = delete;

  bool discoverNvmeControllers(std::vector<std::string>& names) override;
  bool discoverControllerInventory(std::vector<qexStorageControllerInfo>& controllers,
                                   const std::vector<std::string>& names) override;
  bool discoverPhysicalDiskInventory(std::vector<qexNVMeDiskInfo>& drives,
                                     const std::vector<std::string>& names) override;

  void getNvmeProperties(const std::string& name, NVMeControllerInfo& record);
  void setControllerProperties(NVMeControllerInfo& record, qexStorageControllerInfo& controller);
  void setPhysicalDiskProperties(NVMeControllerInfo& record, qexNVMeDiskInfo& drive);
  // False when the SMART log could not be read.
  bool fetchNVMeHealthInfo(const std::string& name, qexNvmeSmartInfo& reading);
  void notifyNvmeRMStop();

  size_t adapterCount() const { return adapterMap.size(); }

 private:
  bool isAddInAdapter(const std::string& name);

  std::unique_ptr<qexNvmeIOMatrixInterface> ioMatrixInterface;
  qexOSInterface* osInterface;
  std::map<std::string, std::shared_ptr<NVMeControllerInfo>> adapterMap;
  std::atomic<bool> stopRequested{false};
  qexNvmeInterface& esxi;
};

#endif
