// Discovery of the host's Ethernet ports, as the resource manager uses it.
#ifndef QEX_I_NIC_DEVICE_MANAGER_H
#define QEX_I_NIC_DEVICE_MANAGER_H

#include <string>
#include <vector>

#include "NICDeviceInfo.h"

class IqexNICDeviceManager {
 public:
  virtual void discoverEthernetCards(std::vector<std::string>& names) = 0;
  virtual bool discoverEthernetCardsInventory(std::vector<NICDeviceInfo>& records,
                                              const std::vector<std::string>& names) = 0;

 protected:
  IqexNICDeviceManager() = default;
  ~IqexNICDeviceManager() = default;
};

#endif
