/*
 * Checks the shape of a PCI address such as 0000:3b:00.0, which has 12 characters.
 */
#include "qexPhysLocInterface.h"

#include <cstdio>

const std::string qexPhysLocInterface::NotApplicable = "NA";

bool qexPhysLocInterface::isPCIAddressFormatValid(std::string& pciAddress) {
  // The length is tested separately because sscanf ignores text after the last number.
  if (pciAddress.size() != 12) return false;
  unsigned segment, bus, device, function;
  return std::sscanf(pciAddress.c_str(), "%04x:%02x:%02x.%x", &segment, &bus, &device, &function) == 4;
}
