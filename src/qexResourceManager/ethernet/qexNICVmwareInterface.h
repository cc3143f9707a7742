// Ethernet access on ESXi: the NIC list of "localcli network nic list",
// cached as rows and re-read at every populateNICInstances, and the firmware
// version of one port from "localcli network nic get". One mutex covers
// every public operation, the commands they run included.
#ifndef QEX_NIC_VMWARE_INTERFACE_H
#define QEX_NIC_VMWARE_INTERFACE_H

#include <mutex>
#include <string>
#include <vector>

#include "NICInterfacesDetailsStruct.h"
#include "qexNICInterfaceBase.h"

class qexNICVmwareInterface : public qexNICInterfaceBase {
 public:
  static qexNICVmwareInterface* getInstance();

  void populateNICInstances(std::vector<std::string>& names) override;
  void fetchNICProperties(std::string nicName, NICDeviceInfo& info) override;
  void discoverNICStatusInfo(std::string nicName, NICDeviceInfo& info) override;
  qexNICEventNotifierBase* getNICEventNotifierInterface() override;

  // Called with the lock held.
  // 0 after a complete read, -1 otherwise. The rows are read aside: a
  // failing command, file or header keeps the last good rows; a short
  // line keeps the rows before it.
  int fetchNICDevicesInterfaceDetails();
  void fetchNICInstanceInterfaceDetails(std::string nicName, NICInterfacesDetailsStruct& row);
  void getNICDeviceName(NICInterfacesDetailsStruct row, std::string& out);
  void getNICMACAddress(NICInterfacesDetailsStruct row, std::string& out);
  void getNICPCIAddress(NICInterfacesDetailsStruct row, std::string& out);
  void getNICFirmwareVersion(NICInterfacesDetailsStruct row, std::string& out);
  void getNICSpeedMbps(NICInterfacesDetailsStruct row, long& out);
  void getNICSerialNumber(NICInterfacesDetailsStruct row, std::string& out);
  void getNICManufacturer(NICInterfacesDetailsStruct row, std::string& out);
  void getNICAdapterCondition(NICInterfacesDetailsStruct row, int& adapterCondition);
  void populatePCIIDs(NICInterfacesDetailsStruct row, NICDeviceInfo& info);

  static std::string listFilePath();
  static std::string detailsFilePath();

 private:
  qexNICVmwareInterface() = default;
  ~qexNICVmwareInterface() override = default;
  qexNICVmwareInterface(const qexNICVmwareInterface&) = delete;
  qexNICVmwareInterface& operator=(const qexNICVmwareInterface&) = delete;

  std::vector<NICInterfacesDetailsStruct> _nicInterfacesDetails;
  std::mutex _nicDetailsLock;
};

#endif
