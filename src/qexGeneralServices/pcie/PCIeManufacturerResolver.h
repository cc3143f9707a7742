// Finds the maker of a PCIe device: the server's maker (SMBIOS) for an
// on-board device, the PCI subsystem vendor's name for an add-in card.
// Stateless; callers create a temporary.
#ifndef QEX_PCIE_MANUFACTURER_RESOLVER_H
#define QEX_PCIE_MANUFACTURER_RESOLVER_H

#include <string>

class PCIeManufacturerResolver {
 public:
  // subVendorId: a non-empty value is the lookup key as given; an empty one
  // is filled from the hardware list. manufacturer is left as it was when
  // no rule applies.
  void fetchManufacturer(std::string pciAddress, std::string& subVendorId, std::string& manufacturer);
  void fetchManufacturerFromSmbios(std::string& manufacturer);
  void fetchManufacturerFromOS(std::string pciAddress, std::string& subVendorId, std::string& manufacturer);
  // The "SubVendor ID" value of the address's block in the hardware list.
  void getSubvendorID(std::string pciAddress, std::string& subVendorId);
};

#endif
