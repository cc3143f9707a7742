// Shared part of the Ethernet access: state and health of an adapter
// condition, and the PCIe properties (description, location) of a port.
#ifndef QEX_NIC_INTERFACE_BASE_H
#define QEX_NIC_INTERFACE_BASE_H

#include <string>
#include <vector>

#include "qexNICInterface.h"
#include "qexResourceStatus.h"

class qexNICInterfaceBase : public qexNICInterface {
 public:
  ~qexNICInterfaceBase() override = default;
  void populateNICInstances(std::vector<std::string>&) override {}
  void fetchNICProperties(std::string, NICDeviceInfo&) override {}
  void discoverNICStatusInfo(std::string, NICDeviceInfo&) override {}
  qexNICEventNotifierBase* getNICEventNotifierInterface() override { return nullptr; }

  // 1/2 Online/OK, 3 Offline/Critical, 4 Linkdown/OK, 5 Offline/OK, else Other/Unknown.
  void getNICStateAndHealthValues(int adapterCondition, QEX_RESOURCE_STATE& state, QEX_RESOURCE_HEALTH& health);
  // "PCI <address> <GeoID>" (ending in the blank without a GeoID), form
  // factor -1, and the adapter's physical location.
  void getNICPCIeProperties(std::string pciAddress, std::string& description, int& formFactor,
                            std::string& physicalLocation);
};

#endif
