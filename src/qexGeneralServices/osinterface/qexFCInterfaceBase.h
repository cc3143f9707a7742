// The platform-neutral half of the Fibre Channel access: PCI description,
// location, manufacturer and the health of a port state.
#ifndef QEX_FC_INTERFACE_BASE_H
#define QEX_FC_INTERFACE_BASE_H

#include "qexFCInterface.h"

class qexFCInterfaceBase : public qexFCInterface {
 public:
  ~qexFCInterfaceBase() override = default;

  void getFCPCIeProperties(std::string pciAddress, std::string& description, std::string& physicalLocation) override;
  void getFCManufacturer(std::string pciAddress, std::string& manufacturer) override;
  // Online: OK; Offline, Diagnostic mode, Loopback, Bypassed: Warning;
  // Linkdown, Error: Critical; any other state: Unknown.
  QEX_RESOURCE_HEALTH getFCDeviceHealthValue(QEX_RESOURCE_STATE state) override;
};

#endif
