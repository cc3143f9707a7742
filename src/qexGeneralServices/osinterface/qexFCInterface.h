// Abstract Fibre Channel access, owned by the OS interface.
#ifndef QEX_FC_INTERFACE_H
#define QEX_FC_INTERFACE_H

#include <list>
#include <string>

#include "FCDeviceInfo.h"
#include "qexResourceStatus.h"
#include "qexSubModulesInterface.h"

class qexFCInterface : public qexSubModulesInterface {
 public:
  ~qexFCInterface() override = default;

  // Appends the host name of every adapter that could be opened and read.
  virtual void populateFCInstances(std::list<std::string>& names) = 0;
  // Fills the inventory properties of the adapter of that host name.
  virtual void fetchFCProperties(std::string name, FCDeviceInfo& info) = 0;
  // Sets info.status from the adapter's current port state.
  virtual void discoverFCStatusInfo(std::string name, FCDeviceInfo& info) = 0;
  // "PCI <address> <GeoID>" and the physical location of a PCI function.
  virtual void getFCPCIeProperties(std::string pciAddress, std::string& description, std::string& physicalLocation) = 0;
  virtual void getFCManufacturer(std::string pciAddress, std::string& manufacturer) = 0;
  virtual QEX_RESOURCE_HEALTH getFCDeviceHealthValue(QEX_RESOURCE_STATE state) = 0;
};

#endif
