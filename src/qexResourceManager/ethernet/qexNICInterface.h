// Abstract Ethernet access: port names, the properties and the status of
// one port, and the link-state notifier.
#ifndef QEX_NIC_INTERFACE_H
#define QEX_NIC_INTERFACE_H

#include <string>
#include <vector>

#include "NICDeviceInfo.h"
#include "qexSubModulesInterface.h"

class qexNICEventNotifierBase;

class qexNICInterface : public qexSubModulesInterface {
 public:
  ~qexNICInterface() override = default;
  // Refreshes the port list and appends every port's name to names.
  virtual void populateNICInstances(std::vector<std::string>& names) = 0;
  virtual void fetchNICProperties(std::string nicName, NICDeviceInfo& info) = 0;
  virtual void discoverNICStatusInfo(std::string nicName, NICDeviceInfo& info) = 0;
  virtual qexNICEventNotifierBase* getNICEventNotifierInterface() = 0;
};

#endif
