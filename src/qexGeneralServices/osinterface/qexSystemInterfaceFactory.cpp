#include "qexSystemInterfaceFactory.h"

#include "qexVmwareOSInterface.h"

namespace {
// Set while the library loads, so the interface exists before main runs.
qexOSInterface* const systemInterface = qexVmwareOSInterface::getInstance();
}  // namespace

qexOSInterface* qexSystemInterfaceFactory::getSystemInterface() {
  // A caller in another unit's load-time initialiser may come first.
  return systemInterface != nullptr ? systemInterface : qexVmwareOSInterface::getInstance();
}
