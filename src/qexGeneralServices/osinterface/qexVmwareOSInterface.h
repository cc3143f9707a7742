// The OS interface for VMware ESXi: the process's one instance, created
// while the library loads; it owns the Fibre Channel access object, built on
// its first use (its maps run the ESXi tools and it loads the vendor
// libraries: nothing a process that merely links the library should pay).
#ifndef QEX_VMWARE_OS_INTERFACE_H
#define QEX_VMWARE_OS_INTERFACE_H

#include <memory>
#include <mutex>

#include "qexFCVMwareInterface.h"
#include "qexOSInterface.h"

class qexVmwareOSInterface final : public qexOSInterface {
 public:
  // Creates the instance on the first call (during library load).
  static qexVmwareOSInterface* getInstance();

  int populateHardwarePCIDetails() override;
  void Initialize() override;
  void UnInitialize() override;
  std::map<std::string, std::string> getPciIdInfo(std::string pciAddress) override;
  int isExecuteCommandSuccessful(int status) override;
  int executeCommandAndFetchOutput(std::string command, std::vector<std::string>& lines) override;
  qexFCInterface* getFCInterface() override;

  ~qexVmwareOSInterface();

 private:
  qexVmwareOSInterface();
  qexVmwareOSInterface(const qexVmwareOSInterface&) = delete;
  qexVmwareOSInterface& operator=(const qexVmwareOSInterface&) = delete;

  static qexVmwareOSInterface* objInstance;
  std::once_flag fcInterfaceBuilt;
  std::unique_ptr<qexFCInterface> fcInterface;
};

#endif
