// The process's one reading of mdadm's platform details: mdadm is looked
// for once, run once (again after it could not be started), and its version
// table is kept for the life of the process. Used on the SAS resource
// manager's thread only.
#ifndef QEX_MDADM_PLATFORM_VERSION_H
#define QEX_MDADM_PLATFORM_VERSION_H

#include <string>

namespace qexMdadmPlatformVersion {

// The firmware version mdadm reports for the controller at that PCI
// address; "" when mdadm is missing, could not be run or names no such
// controller.
std::string find(const std::string& pciLocation);

}  // namespace qexMdadmPlatformVersion

#endif
