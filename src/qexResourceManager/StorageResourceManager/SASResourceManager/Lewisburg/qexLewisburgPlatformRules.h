// What the server's platform family fixes for the chipset's SATA RAID
// controller: how many of its ports are wired, and which bay a drive sits
// in from its port's offset to the first port.
#ifndef QEX_LEWISBURG_PLATFORM_RULES_H
#define QEX_LEWISBURG_PLATFORM_RULES_H

#include <cstddef>
#include <string>

namespace qexLewisburgPlatformRules {

// 8, 4 or 4 on the three known families; 0 (unknown) on any other.
size_t maxControllerPorts(const std::string& family);

// The bay of the drive at that port offset; -1 on an unknown family.
int slotFromOffset(const std::string& family, int offset);

}  // namespace qexLewisburgPlatformRules

#endif
