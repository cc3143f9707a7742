// PCI identities of one function, looked up in the hardware list file.
#include "qexDeviceText.h"
#include "qexPciIdentityList.h"
#include "qexLog.h"
#include "qexUtils.h"

namespace {

const char kTag[] = "QEX_UTILS";

// The pair (device, vendor) of one look-up, logged: each member that was
// not found, then both. The messages keep the spelling that readers of the
// log search for.
std::pair<std::string, std::string> reported(const std::string& pciAddress, const char* vendorName,
                                             const std::string& vendor, const char* deviceName,
                                             const std::string& device) {
  if (vendor.empty())
    QEX_LOG_DEBUG(kTag, "Cound not fetch %s for %s", vendorName, qexDeviceText::forLog(pciAddress).c_str());
  if (device.empty())
    QEX_LOG_DEBUG(kTag, "Cound not fetch %s for %s", deviceName, qexDeviceText::forLog(pciAddress).c_str());
  QEX_LOG_DEBUG(kTag, "%s = %s, %s = %s", vendorName, vendor.c_str(), deviceName, device.c_str());
  return {device, vendor};
}

}  // namespace

// Both look-ups read the address's identities from one parse of the
// hardware list (what "cat LIST | awk '/ADDRESS/,/^$/' | grep -w
// 'KEY1:\|KEY2:'" and the ",KEY: 0x[A-Za-z0-9]{4}" patterns over its joined
// lines gave). Only the "%04x:%02x:%02x.%x" form is looked up; any other text
// finds nothing.
std::pair<std::string, std::string> qexUtils::get_vendor_device(std::string pciAddress) {
  const qexPciIdentity identity = qexPciIdentityList::lookUp(pciAddress, kTag);
  return reported(pciAddress, "vendorId", identity.vendorId, "deviceId", identity.deviceId);
}

std::pair<std::string, std::string> qexUtils::get_subvendor_subdevice(std::string pciAddress) {
  const qexPciIdentity identity = qexPciIdentityList::lookUp(pciAddress, kTag);
  return reported(pciAddress, "subVendorId", identity.subVendorId, "subDeviceId", identity.subDeviceId);
}
