// PCI identities of one function, looked up in the hardware list file.
#include "qexDeviceText.h"
#include "qexPciIdentityList.h"
#include "qexLog.h"
#include "qexUtils.h"

namespace {

const char kTag[] = "QEX_UTILS";

// Which two identities a look-up answers, and their names in its messages.
struct IdentityPair {
  std::string qexPciIdentity::*vendor;
  std::string qexPciIdentity::*device;
  const char* vendorName;
  const char* deviceName;
};

// The pair (device, vendor) the hardware list gives the address, from its
// parse (what "cat LIST | awk '/ADDRESS/,/^$/' | grep -w 'KEY1:\|KEY2:'"
// and the ",KEY: 0x[A-Za-z0-9]{4}" patterns over its joined lines gave).
// Only the "%04x:%02x:%02x.%x" form is looked up; any other text finds
// nothing.
std::pair<std::string, std::string> lookUp(const std::string& pciAddress, const IdentityPair& pair) {
  const qexPciIdentity identity = qexPciIdentityList::lookUp(pciAddress, kTag);
  const std::string& vendor = identity.*pair.vendor;
  const std::string& device = identity.*pair.device;
  if (vendor.empty())
    QEX_LOG_DEBUG(kTag, "Cound not fetch %s for %s", pair.vendorName, qexDeviceText::forLog(pciAddress).c_str());
  if (device.empty())
    QEX_LOG_DEBUG(kTag, "Cound not fetch %s for %s", pair.deviceName, qexDeviceText::forLog(pciAddress).c_str());
  QEX_LOG_DEBUG(kTag, "%s = %s, %s = %s", pair.vendorName, vendor.c_str(), pair.deviceName, device.c_str());
  return {device, vendor};
}

}  // namespace

std::pair<std::string, std::string> qexUtils::get_vendor_device(std::string pciAddress) {
  static const IdentityPair ids = {&qexPciIdentity::vendorId, &qexPciIdentity::deviceId, "vendorId", "deviceId"};
  return lookUp(pciAddress, ids);
}

std::pair<std::string, std::string> qexUtils::get_subvendor_subdevice(std::string pciAddress) {
  static const IdentityPair ids = {&qexPciIdentity::subVendorId, &qexPciIdentity::subDeviceId, "subVendorId",
                                   "subDeviceId"};
  return lookUp(pciAddress, ids);
}
