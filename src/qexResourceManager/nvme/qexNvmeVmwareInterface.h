// NVMe host access on VMware ESXi: everything comes from the text output of
// localcli and esxcli. Holds no data; outside text reaches a command line
// only after its form has been checked. The alias query uses one fixed
// temporary file, so its callers never run two queries at a time.
#ifndef QEX_NVME_VMWARE_INTERFACE_H
#define QEX_NVME_VMWARE_INTERFACE_H

#include <cstdint>
#include <string>
#include <vector>

#include "qexNvmeInterface.h"

class qexNvmeVmwareInterface : public qexNvmeInterface {
 public:
  static qexNvmeVmwareInterface* getInstance();

  bool populateNvmeInstances(std::vector<std::string>& names) override;
  void fetchNvmeProperties(const std::string& name, NVMeControllerInfo& record) override;
  bool getNvmeSmartLogInfo(const std::string& name, qexNvmeSmartInfo& reading) override;
  void getNvmePCIAddress(const std::string& name, std::string& pciAddress) override;

  void getNvmeSerialNumber(const std::string& name, const std::string& joined, std::string& serial);
  void getNvmeModelNumber(const std::string& name, const std::vector<std::string>& lines, std::string& model);
  void getNvmeFirmwareVersion(const std::string& name, const std::string& joined, std::string& firmware);
  void getNvmeSubSystemvendorID(const std::string& name, const std::string& joined, std::string& ssvid);
  void getNvmeManufacturer(const std::string& pciAddress, std::string& ssvid, std::string& manufacturer);
  void getNvmePCIeProperties(const std::string& pciAddress, std::string& description, int32_t& slot,
                             std::string& physicalLocation);
  void execAliasCmdAndFetchPCIAddr(const std::string& name, std::string& pciAddress);
  int getNamespaceListsForThisDevice(const std::string& name, std::vector<std::string>& namespaces);
  std::vector<std::string> fetchNamespaceAttributes(const std::string& device);
  void getNvmeCapacityBytesDetected(const std::string& name, int64_t& capacity);
  void setSmartInfo(const std::string& name, const std::vector<std::string>& values, qexNvmeSmartInfo& reading);

  // Where the alias query writes its output.
  static std::string aliasFilePath();

 private:
  qexNvmeVmwareInterface() = default;
  std::vector<std::string> deviceFacts(const std::string& name);
};

#endif
