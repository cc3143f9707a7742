#include "qexPCIVendors.h"

namespace {

struct VendorEntry {
  const char* id;
  const char* name;
};

// Generated at build time from the PCI ID database, in ascending key order.
const VendorEntry kVendors[] = {
#include "qexPCIVendors.inc"
};

std::map<std::string, std::string> buildVendorMap() {
  std::map<std::string, std::string> vendors;
  for (const VendorEntry& entry : kVendors) vendors.emplace_hint(vendors.end(), entry.id, entry.name);
  return vendors;
}

}  // namespace

const std::map<std::string, std::string> qexPCIVendorsMap = buildVendorMap();
