// PCI identities of one function, looked up in the hardware list file.
#include "qexCommandText.h"
#include "qexDeviceText.h"
#include "qexHardwareList.h"
#include "qexPciIdentityList.h"
#include "qexLog.h"
#include "qexUtils.h"

namespace {

const char kTag[] = "QEX_UTILS";

// The identities the hardware list gives the address, from its parse (what
// "cat LIST | awk '/ADDRESS/,/^$/' | grep -w 'KEY1:\|KEY2:'" and the
// ",KEY: 0x[A-Za-z0-9]{4}" patterns over its joined lines gave). Only the
// "%04x:%02x:%02x.%x" form is looked up; any other text finds nothing.
bool identityOf(const std::string& pciAddress, qexPciIdentity& identity) {
  if (!qexCommandText::isPciAddress(pciAddress)) {
    QEX_LOG_WARNING(kTag, "Refused PCI address [%s]: not of the form ssss:bb:dd.f.",
                    qexDeviceText::forLog(pciAddress).c_str());
    return false;
  }
  identity = qexPciIdentityList::current()->identity(pciAddress);
  return true;
}

}  // namespace

std::pair<std::string, std::string> qexUtils::get_vendor_device(std::string pciAddress) {
  std::string vendor, device;
  qexPciIdentity identity;
  if (identityOf(pciAddress, identity)) {
    vendor = identity.vendorId;
    device = identity.deviceId;
  }
  if (vendor.empty())
    QEX_LOG_DEBUG(kTag, "Cound not fetch vendorId for %s", qexDeviceText::forLog(pciAddress).c_str());
  if (device.empty())
    QEX_LOG_DEBUG(kTag, "Cound not fetch deviceId for %s", qexDeviceText::forLog(pciAddress).c_str());
  QEX_LOG_DEBUG(kTag, "vendorId = %s, deviceId = %s", vendor.c_str(), device.c_str());
  return {device, vendor};
}

std::pair<std::string, std::string> qexUtils::get_subvendor_subdevice(std::string pciAddress) {
  std::string subVendor, subDevice;
  qexPciIdentity identity;
  if (identityOf(pciAddress, identity)) {
    subVendor = identity.subVendorId;
    subDevice = identity.subDeviceId;
  }
  if (subVendor.empty())
    QEX_LOG_DEBUG(kTag, "Cound not fetch subVendorId for %s", qexDeviceText::forLog(pciAddress).c_str());
  if (subDevice.empty())
    QEX_LOG_DEBUG(kTag, "Cound not fetch subDeviceId for %s", qexDeviceText::forLog(pciAddress).c_str());
  QEX_LOG_DEBUG(kTag, "subVendorId = %s, subDeviceId = %s", subVendor.c_str(), subDevice.c_str());
  return {subDevice, subVendor};
}
