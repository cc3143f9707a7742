// Hands out the host-OS interface: always the ESXi one.
#ifndef QEX_SYSTEM_INTERFACE_FACTORY_H
#define QEX_SYSTEM_INTERFACE_FACTORY_H

#include "qexOSInterface.h"

class qexSystemInterfaceFactory {
 public:
  qexSystemInterfaceFactory() = delete;
  // The same pointer on every call; never null once the library is loaded.
  static qexOSInterface* getSystemInterface();
};

#endif
