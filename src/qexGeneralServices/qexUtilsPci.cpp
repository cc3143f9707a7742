// PCI identities of one function, looked up in the hardware list file.
#include "qexCommandText.h"
#include "qexDeviceText.h"
#include "qexHardwareList.h"
#include "qexPciIdentityList.h"
#include "qexStreamReader.h"
#include "qexLog.h"
#include "qexUtils.h"

namespace {

const char kTag[] = "QEX_UTILS";

// The lines that "cat LIST | awk '/ADDRESS/,/^$/' | grep -w 'KEY1:\|KEY2:'"
// gave (every block from a line holding the address to the next empty line,
// reduced to the identity lines), read in-process from the hardware list and
// joined for the patterns. Only the "%04x:%02x:%02x.%x" form is looked up;
// any other text finds nothing.
bool identityText(const std::string& pciAddress, const char* key1, const char* key2, std::string& joined) {
  if (!qexCommandText::isPciAddress(pciAddress)) {
    QEX_LOG_WARNING(kTag, "Refused PCI address [%s]: not of the form ssss:bb:dd.f.",
                    qexDeviceText::forLog(pciAddress).c_str());
    return false;
  }
  std::string lines = qexPciIdentityList::current()->identityLines(pciAddress, key1, key2);
  joined = qexUtils::parseEsxiCommandOutputAsCsv(qexSplitLines(lines, 2047));
  return true;
}

}  // namespace

std::pair<std::string, std::string> qexUtils::get_vendor_device(std::string pciAddress) {
  std::string vendor, device, joined;
  if (identityText(pciAddress, "Vendor ID:", "Device ID:", joined)) {
    vendor = getValueByRegexFromLocalcli(joined, ",Vendor ID: 0x[A-Za-z0-9]{4}");
    device = getValueByRegexFromLocalcli(joined, ",Device ID: 0x[A-Za-z0-9]{4}");
  }
  if (vendor.empty())
    QEX_LOG_DEBUG(kTag, "Cound not fetch vendorId for %s", qexDeviceText::forLog(pciAddress).c_str());
  if (device.empty())
    QEX_LOG_DEBUG(kTag, "Cound not fetch deviceId for %s", qexDeviceText::forLog(pciAddress).c_str());
  QEX_LOG_DEBUG(kTag, "vendorId = %s, deviceId = %s", vendor.c_str(), device.c_str());
  return {device, vendor};
}

std::pair<std::string, std::string> qexUtils::get_subvendor_subdevice(std::string pciAddress) {
  std::string subVendor, subDevice, joined;
  if (identityText(pciAddress, "SubVendor ID:", "SubDevice ID:", joined)) {
    subVendor = getValueByRegexFromLocalcli(joined, ",SubVendor ID: 0x[A-Za-z0-9]{4}");
    subDevice = getValueByRegexFromLocalcli(joined, ",SubDevice ID: 0x[A-Za-z0-9]{4}");
  }
  if (subVendor.empty())
    QEX_LOG_DEBUG(kTag, "Cound not fetch subVendorId for %s", qexDeviceText::forLog(pciAddress).c_str());
  if (subDevice.empty())
    QEX_LOG_DEBUG(kTag, "Cound not fetch subDeviceId for %s", qexDeviceText::forLog(pciAddress).c_str());
  QEX_LOG_DEBUG(kTag, "subVendorId = %s, subDeviceId = %s", subVendor.c_str(), subDevice.c_str());
  return {subDevice, subVendor};
}
