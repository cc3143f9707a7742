// Fibre Channel access on ESXi: the HBA API wrapper enumerates, opens and
// reads the adapters; maps built once from the ESXi tools give each adapter
// the host's name for it (vmhba2) and its PCI address.
//
// Built on its first use (by the OS interface). Enumeration, property
// fetch and status query each hold the access lock for their whole run.
// Every handle the enumeration opens is closed once: by the fetch that reads
// its record, by the next enumeration that discards the record, or by the
// destructor.
#ifndef QEX_FC_VMWARE_INTERFACE_H
#define QEX_FC_VMWARE_INTERFACE_H

#include <list>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fcHBAProperties.h"
#include "qexFCInterfaceBase.h"

class qexFCVMwareInterface : public qexFCInterfaceBase {
 public:
  qexFCVMwareInterface();
  ~qexFCVMwareInterface() override;

  qexFCVMwareInterface(const qexFCVMwareInterface&) = delete;
  qexFCVMwareInterface& operator=(const qexFCVMwareInterface&) = delete;

  void populateFCInstances(std::list<std::string>& names) override;
  void fetchFCProperties(std::string name, FCDeviceInfo& info) override;
  void discoverFCStatusInfo(std::string name, FCDeviceInfo& info) override;

  bool loadFCLibrary();
  bool unloadFCLibrary();
  bool openAdapter(FC::fcHBAProperties& record);
  void closeAdapter(uint32_t handle);
  // 0 when the attributes were read and the record listed, else -1.
  int32_t getFCHbaData(FC::fcHBAProperties& record);
  void getFCInstanceDetails(std::string name, FC::fcHBAProperties& record);
  static QEX_RESOURCE_STATE getFCDeviceStateValue(int32_t portState);
  static std::string wwnToString(const uint8_t* wwn);
  void populatePCIIDs(std::string pciAddress, FCDeviceInfo& info);

  // The maps (built once by the constructor).
  int32_t initializeFCMaps();
  std::string getFCOsDevicename(std::string wwn);
  void getFCPCIAddress(std::string name, std::string& pciAddress);
  bool fcHBAFoundInHardwarePciList(std::string name);
  bool populateFCNameMap();
  bool populateFCGeoIDMap();
  bool populateFCInfoMap();

 private:
  // Closes the handles still open in the adapter list.
  void closeListedHandles();
  // Marks the listed record of that handle closed.
  void forgetHandle(uint32_t handle);
  // The PCI address of one alias, read from "esxcli device alias get".
  void addAliasAddress(const std::string& alias);

  std::vector<FC::fcHBAProperties> _fcHBAList;
  std::map<std::string, std::string> _fcNameMap;
  std::map<std::string, std::pair<std::string, std::string>> _fcGeoIDMap;
  bool _isFCLibraryLoaded = false;
  std::mutex _fcInterfaceLock;
};

#endif
