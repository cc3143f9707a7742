/*
 * Names the manufacturer of a PCI device, choosing the source by form factor: 0 asks the platform
 * for its card manufacturer, while 1 and 2 go through the subsystem vendor ID and the vendor
 * table. A caller may supply that ID or pass it empty to have it looked up and handed back.
 * Failures are only logged at debug level, so callers judge the result by whether the name is
 * empty.
 */
#include "PCIeManufacturerResolver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platformCheck.h"
#include "qexDeviceText.h"
#include "qexStreamReader.h"
#include "qexPciIdentityList.h"
#include "qexLog.h"
#include "qexPCIVendors.h"
#include "qexPhysLocFactory.h"
#include "qexUtils.h"

namespace {

const char kTag[] = "MFR";

// Matches the ID as exact text, so it has to be spelled as the table's keys are; an unlisted ID
// gives "".
std::string vendorName(const std::string& vendorId) {
  auto found = qexPCIVendorsMap.find(vendorId);
  return found == qexPCIVendorsMap.end() ? "" : found->second;
}

}  // namespace

void PCIeManufacturerResolver::fetchManufacturer(std::string pciAddress, std::string& subVendorId,
                                                 std::string& manufacturer) {
  bool callerGaveId = !subVendorId.empty();
  PCIDeviceFormFactor form = qexPhysLocFactory::getPhysLocInterface()->getPCIDeviceFormFactor(pciAddress);
  if (form.status != 0) {
    QEX_LOG_DEBUG(kTag, "Unable to determine form factor for PCI device @ [%s]! (%d, %d)",
                  qexDeviceText::forLog(pciAddress).c_str(), form.status, form.formFactor);
    // Returns with both output strings as the caller passed them.
    return;
  }
  if (form.formFactor == 0) {
    fetchManufacturerFromSmbios(manufacturer);
    if (manufacturer.empty()) QEX_LOG_DEBUG(kTag, "Unable to fetch manufacturer name for OnBoard cards");
    return;
  }
  if (form.formFactor != 1 && form.formFactor != 2) {
    QEX_LOG_DEBUG(kTag,
                  "Unable to fetch manufacturer name for PCI device : %s as it is neither OnBoard nor Add-in device "
                  "(%d)",
                  pciAddress.c_str(), form.formFactor);
    return;
  }
  // A supplied ID is used as it stands: the "0x" removal happens only on the looked-up path.
  if (callerGaveId)
    manufacturer = vendorName(subVendorId);
  else
    fetchManufacturerFromOS(pciAddress, subVendorId, manufacturer);
  if (manufacturer.empty()) {
    QEX_LOG_DEBUG(kTag,
                  "Unable to fetch manufacturer name for PCI Subsystem Vendor ID : 0x%s as there is no mapping vendor "
                  "information.",
                  subVendorId.c_str());
  }
}

void PCIeManufacturerResolver::fetchManufacturerFromSmbios(std::string& manufacturer) {
  manufacturer = platformCheck::getCardManufacturer();
}

void PCIeManufacturerResolver::fetchManufacturerFromOS(std::string pciAddress, std::string& subVendorId,
                                                       std::string& manufacturer) {
  std::string id;
  getSubvendorID(pciAddress, id);
  if (!id.empty()) {
    // "0x10df" has 6 characters and becomes "10df"; a plain "10df" is kept whole.
    bool prefixed = id.size() == 6 && id[0] == '0' && (id[1] == 'x' || id[1] == 'X');
    subVendorId = prefixed ? id.substr(2) : id;
  }
  // Without an ID the manufacturer is left untouched, and the caller logs the miss if it is empty.
  if (subVendorId.empty()) return;
  manufacturer = vendorName(subVendorId);
}

void PCIeManufacturerResolver::getSubvendorID(std::string pciAddress, std::string& subVendorId) {
  // The third field of the "SubVendor ID" line in the address's block of
  // the hardware list. Only an address of the "%04x:%02x:%02x.%x" form is
  // looked up: it picks the device's block out of the list, and other text
  // could pick another device's lines.
  std::string text = qexPciIdentityList::lookUp(pciAddress, kTag).subVendorColumn;
  // With no line to read, subVendorId keeps its old value, which is why fetchManufacturerFromOS
  // passes a new empty string.
  for (const std::string& line : qexSplitLines(text)) qexUtils::trimLeadingTrailingSpaces(line, subVendorId);
}
