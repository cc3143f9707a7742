/*
 * Maps the family string, by exact match, to a port count and a bay number.
 */
#include "qexLewisburgPlatformRules.h"

namespace qexLewisburgPlatformRules {

size_t maxControllerPorts(const std::string& family) {
  if (family == "PLATFORMID00001") return 8;
  if (family == "PLATFORMID00002" || family == "PLATFORMID00003") return 4;
  return 0;
}

int slotFromOffset(const std::string& family, int offset) {
  // Bays count from 1 here: offset 0 is bay 1, but bay 0 below.
  if (family == "PLATFORMID00001") return offset + 1;
  if (family == "PLATFORMID00002" || family == "PLATFORMID00003") return offset;
  return -1;
}

}  // namespace qexLewisburgPlatformRules
