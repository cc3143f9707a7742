// PCI identities of one function, looked up in the hardware list file.
#include "qexCommandText.h"
#include "qexDeviceText.h"
#include "qexHardwareList.h"
#include "qexLog.h"
#include "qexUtils.h"

namespace {

const char kTag[] = "QEX_UTILS";

// Runs cat | awk | grep over the hardware list: every block from a line
// holding the address to the next empty line, reduced to the identity lines
// by grepTail, joined for the patterns. The address becomes part of an awk
// program run by a root shell, so only the "%04x:%02x:%02x.%x" form passes;
// any other text finds nothing.
bool identityText(const std::string& pciAddress, const char* grepTail, std::string& joined) {
  if (!qexCommandText::isPciAddress(pciAddress)) {
    QEX_LOG_WARNING(kTag, "Refused PCI address [%s]: not of the form ssss:bb:dd.f.",
                    qexDeviceText::forLog(pciAddress).c_str());
    return false;
  }
  std::string command = "cat " + qexCommandText::shellWord(qexHardwareListPath()) + " | awk '/" + pciAddress + grepTail;
  joined = qexUtils::parseEsxiCommandOutputAsCsv(qexUtils::executeCliCommandAndFetchOutput(command));
  return true;
}

}  // namespace

std::pair<std::string, std::string> qexUtils::get_vendor_device(std::string pciAddress) {
  std::string vendor, device, joined;
  if (identityText(pciAddress, "/,/^$/' | grep -a -w 'Vendor ID:\\|Device ID:'", joined)) {
    vendor = getValueByRegexFromLocalcli(joined, ",Vendor ID: 0x[A-Za-z0-9]{4}");
    device = getValueByRegexFromLocalcli(joined, ",Device ID: 0x[A-Za-z0-9]{4}");
  }
  if (vendor.empty()) QEX_LOG_DEBUG(kTag, "Cound not fetch vendorId for %s", pciAddress.c_str());
  if (device.empty()) QEX_LOG_DEBUG(kTag, "Cound not fetch deviceId for %s", pciAddress.c_str());
  QEX_LOG_DEBUG(kTag, "vendorId = %s, deviceId = %s", vendor.c_str(), device.c_str());
  return {device, vendor};
}

std::pair<std::string, std::string> qexUtils::get_subvendor_subdevice(std::string pciAddress) {
  std::string subVendor, subDevice, joined;
  if (identityText(pciAddress, "/,/^$/' | grep -a -w 'SubVendor ID:\\|SubDevice ID:'", joined)) {
    subVendor = getValueByRegexFromLocalcli(joined, ",SubVendor ID: 0x[A-Za-z0-9]{4}");
    subDevice = getValueByRegexFromLocalcli(joined, ",SubDevice ID: 0x[A-Za-z0-9]{4}");
  }
  if (subVendor.empty()) QEX_LOG_DEBUG(kTag, "Cound not fetch subVendorId for %s", pciAddress.c_str());
  if (subDevice.empty()) QEX_LOG_DEBUG(kTag, "Cound not fetch subDeviceId for %s", pciAddress.c_str());
  QEX_LOG_DEBUG(kTag, "subVendorId = %s, subDeviceId = %s", subVendor.c_str(), subDevice.c_str());
  return {subDevice, subVendor};
}
