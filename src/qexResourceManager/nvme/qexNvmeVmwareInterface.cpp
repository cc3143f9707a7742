/*
 * Queries an ESXi host through localcli and esxcli and fills controller records and SMART readings
 * from the answers. populateNvmeInstances supplies adapter names, which the other calls take as
 * they are; commandName strips and checks a name before it enters a command line.
 * fetchNvmeProperties gathers the facts in order, because the location and manufacturer lookups
 * need the PCI address and the vendor ID found earlier. Parsing is left to qexNvmeToolOutput. A
 * fact that cannot be read usually stays empty and is logged, while the rest of the record is
 * still filled.
 */
#include "qexNvmeVmwareInterface.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "PCIeManufacturerResolver.h"
#include "platformCheck.h"
#include "qexCommandRunner.h"
#include "qexCommandText.h"
#include "qexDeviceText.h"
#include "qexHostRoot.h"
#include "qexLog.h"
#include "qexNvmeToolOutput.h"
#include "qexPhysLocFactory.h"
#include "qexStreamReader.h"
#include "qexUtils.h"

namespace {

const char* const kTag = "VMWARE_NVME_INTF";
// An alias listing of more lines than this is not one adapter's.
const size_t kMaxAliasLines = 4096;
// An adapter's alias answer is a few lines.
const size_t kMaxAliasBytes = 64 * 1024;

// The adapter name as it goes into a command line, or "" (logged) when it
// is not a plain identifier.
std::string commandName(const std::string& name) {
  // Listed names may end in a newline, which would otherwise fail the identifier check or split
  // the command.
  std::string bare = qexNvmeToolOutput::withoutLineEnd(name);
  if (qexCommandText::isPlainIdentifier(bare)) return bare;
  QEX_LOG_WARNING(kTag, "Refusing NVMe adapter name %s in a command line", qexDeviceText::forLog(name).c_str());
  return "";
}

std::vector<std::string> runFor(const std::string& prefix, const std::string& name) {
  std::string bare = commandName(name);
  // A refused name runs no command and gives the same empty list as a command without output, so
  // callers handle both alike.
  if (bare.empty()) return {};
  return qexUtils::executeCliCommandAndFetchOutput(prefix + bare);
}

// The size is tested before std::getline, so the list stops at 4096 lines and further text is not
// read.
std::vector<std::string> firstLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (lines.size() < kMaxAliasLines && std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The alias query's answer: this run's output alone. A query file left by
// a query that was cut short (for this adapter or another) is removed
// unread, never taken for part of the answer. False when the query fails.
bool aliasAnswer(const std::string& bare, std::string& text) {
  const std::string path = qexNvmeVmwareInterface::aliasFilePath();
  if (std::remove(path.c_str()) == 0) QEX_LOG_DEBUG(kTag, "Alias file left behind removed unread: %s", path.c_str());
  // Cleared before the run, so a failed query leaves no text from an earlier one with the caller.
  text.clear();
  qexCommandRunner::Result run =
      qexCommandRunner::run("esxcli device alias get -n " + bare, qexCommandRunner::withBound(kMaxAliasBytes));
  if (!run.succeeded()) return false;
  text = run.output;
  return true;
}

}  // namespace

qexNvmeVmwareInterface* qexNvmeVmwareInterface::getInstance() {
  static qexNvmeVmwareInterface instance;
  return &instance;
}

// The single place where this path is built. It is the same for every adapter, which is why
// aliasAnswer cannot tell whose query left the file there.
std::string qexNvmeVmwareInterface::aliasFilePath() {
  return qexHostRoot::path(platformCheck::getDirectoryPath() + "/tmp/nvmeHbaInfo.txt");
}

bool qexNvmeVmwareInterface::populateNvmeInstances(std::vector<std::string>& names) {
  qexCommandRunner::Result run = qexCommandRunner::run("localcli nvme device list | awk '{print $1}'");
  // In a shell pipeline the status is that of the last command, here awk. A failed localcli can
  // therefore still look completed, and the content has to be judged as well, as the return below
  // does.
  if (!run.completed()) {
    QEX_LOG_ERROR(kTag, "%s", "Error occurred in identifying NVMe instances.");
    return false;
  }
  const std::vector<std::string> chunks = qexSplitLines(run.output, 2047);
  std::vector<std::string> found = qexNvmeToolOutput::adapterNames(chunks);
  // Appends to what the caller already had. Success is judged on found and not on names, so older
  // entries cannot make a failed listing look good.
  for (std::string& name : found) names.push_back(name);
  if (names.empty()) QEX_LOG_DEBUG(kTag, "%s", "Found zero NVMe instances");
  // A header without adapters is a valid answer, "none present", and returns true. Without header
  // and names, false tells the caller not to conclude that adapters have gone.
  return !found.empty() || qexNvmeToolOutput::listingHasHeader(chunks);
}

std::vector<std::string> qexNvmeVmwareInterface::deviceFacts(const std::string& name) {
  return runFor("localcli nvme device get -A ", name);
}

void qexNvmeVmwareInterface::fetchNvmeProperties(const std::string& name, NVMeControllerInfo& record) {
  QEX_LOG_DEBUG(kTag, "The deviceName to query NVMe properties : %s", name.c_str());
  // The device is asked once and the answer is used in two forms: the lines for the model number,
  // which may hold blanks, and the joined text for values that end at the first blank.
  std::vector<std::string> lines = deviceFacts(name);
  std::string joined = qexUtils::parseEsxiCommandOutputAsCsv(lines);
  std::string serial, model, firmware, ssvid;
  getNvmeSerialNumber(name, joined, serial);
  getNvmeModelNumber(name, lines, model);
  getNvmeFirmwareVersion(name, joined, firmware);
  getNvmeSubSystemvendorID(name, joined, ssvid);

  std::string pciAddress;
  // Must come before the two lookups below, which take this address. If it is not found they run
  // with an empty one.
  getNvmePCIAddress(name, pciAddress);
  std::string description, physicalLocation, manufacturer;
  int32_t slot = -1;
  getNvmePCIeProperties(pciAddress, description, slot, physicalLocation);
  getNvmeManufacturer(pciAddress, ssvid, manufacturer);
  // Must start at 0, because getNvmeCapacityBytesDetected adds to the value it is given.
  int64_t capacity = 0;
  getNvmeCapacityBytesDetected(name, capacity);

  record.setBasicProperties(model, serial, firmware, manufacturer, capacity);
  record.pciAddress = pciAddress;
  record.description = description;
  record.pcieProperty = slot;
  record.physicalLocation = physicalLocation;
}

void qexNvmeVmwareInterface::getNvmeSerialNumber(const std::string& name, const std::string& joined,
                                                 std::string& serial) {
  // This serial number later ties SMART readings to the stored records, so setSmartInfo extracts
  // it through this same method; a different way of cutting it could break the match.
  serial = qexUtils::getValueByRegexFromLocalcli(joined, ",Serial Number: \\S+");
  if (serial.empty()) QEX_LOG_DEBUG(kTag, "Cound not fetch Serial Number for %s", name.c_str());
}

void qexNvmeVmwareInterface::getNvmeModelNumber(const std::string& name, const std::vector<std::string>& lines,
                                                std::string& model) {
  // The whole value: model numbers hold blanks ("SAMSUNG MZWLJ1T9HBJR-00007").
  model = qexNvmeToolOutput::valueOfKey(lines, "Model Number");
  if (model.empty()) QEX_LOG_DEBUG(kTag, "Cound not fetch Model Number for %s", name.c_str());
}

void qexNvmeVmwareInterface::getNvmeFirmwareVersion(const std::string& name, const std::string& joined,
                                                    std::string& firmware) {
  firmware = qexUtils::getValueByRegexFromLocalcli(joined, ",Firmware Revision: \\S+");
  if (firmware.empty()) QEX_LOG_DEBUG(kTag, "Cound not fetch Firmware Version for %s", name.c_str());
}

void qexNvmeVmwareInterface::getNvmeSubSystemvendorID(const std::string& name, const std::string& joined,
                                                      std::string& ssvid) {
  ssvid = qexNvmeToolOutput::subsystemVendorId(joined);
  if (ssvid.empty()) QEX_LOG_DEBUG(kTag, "Cound not fetch SubSystem VendorID for %s", name.c_str());
}

void qexNvmeVmwareInterface::getNvmeManufacturer(const std::string& pciAddress, std::string& ssvid,
                                                 std::string& manufacturer) {
  PCIeManufacturerResolver().fetchManufacturer(pciAddress, ssvid, manufacturer);
}

void qexNvmeVmwareInterface::getNvmePCIeProperties(const std::string& pciAddress, std::string& description,
                                                   int32_t& slot, std::string& physicalLocation) {
  std::string geoID = qexUtils::getGeoIDStr(pciAddress);
  // The marker text would otherwise end up in the description. With address 0000:3b:00.0 and no ID
  // the result is "PCI 0000:3b:00.0 ", the trailing blank included.
  if (geoID == "NotAvailable") geoID.clear();
  description = "PCI " + pciAddress + " " + geoID;
  physicalLocation = qexPhysLocFactory::getPhysLocInterface()->getPhysLocForPCIDevice(pciAddress);
  // No slot number is looked up here; -1 is what reaches pcieProperty.
  slot = -1;
}

void qexNvmeVmwareInterface::getNvmePCIAddress(const std::string& name, std::string& pciAddress) {
  QEX_LOG_DEBUG(kTag, "HBA name : %s", name.c_str());
  execAliasCmdAndFetchPCIAddr(name, pciAddress);
  if (pciAddress.empty()) QEX_LOG_DEBUG(kTag, "Cound not fetch PCI Address for %s", name.c_str());
}

// Writes pciAddress only when an address was found. A refused name, a failed query or a missing
// header leaves the caller's value as it was, so pass in an empty string to be able to recognise
// failure.
void qexNvmeVmwareInterface::execAliasCmdAndFetchPCIAddr(const std::string& name, std::string& pciAddress) {
  std::string bare = commandName(name);
  if (bare.empty()) return;
  std::string text;
  if (!aliasAnswer(bare, text)) {
    int error = errno;
    QEX_LOG_DEBUG(kTag, "Error occurred in gathering NVMe HBA information for %s, Error : %d, Reason : %s",
                  name.c_str(), error, std::strerror(error));
    return;
  }
  std::vector<std::string> lines = firstLines(text);
  bool headerFound = false;
  std::string address = qexNvmeToolOutput::pciAddressFromAlias(lines, headerFound);
  if (!headerFound) {
    int error = errno;
    QEX_LOG_DEBUG(kTag, "Unable to gather NVMe HBA information for %s, Error : %d, Reason : %s", name.c_str(),
                  error, std::strerror(error));
    return;
  }
  if (!address.empty()) pciAddress = address;
}

int qexNvmeVmwareInterface::getNamespaceListsForThisDevice(const std::string& name,
                                                           std::vector<std::string>& namespaces) {
  std::vector<std::string> lines = runFor("localcli nvme device namespace list -A ", name);
  if (lines.empty()) {
    QEX_LOG_DEBUG(kTag, "No namespaces identified for %s", name.c_str());
    return 0;
  }
  // The count includes lines whose name was missing or refused; the entries in namespaces are the
  // ones that can be queried further.
  int count = qexNvmeToolOutput::namespaceNames(lines, name, namespaces);
  QEX_LOG_DEBUG(kTag, "Device : %s, Number of Namespaces : %d", name.c_str(), count);
  return count;
}

std::vector<std::string> qexNvmeVmwareInterface::fetchNamespaceAttributes(const std::string& device) {
  // The name goes unquoted into a shell pipeline below, so anything outside the permitted
  // characters ends here without a command being run.
  if (!qexNvmeToolOutput::isNamespaceName(device)) return {};
  std::vector<std::string> lines =
      qexUtils::executeCliCommandAndFetchOutput("localcli storage core device capacity list | grep -a " + device);
  // grep is only a coarse filter: it also finds longer names, and a '.' in the name matches any
  // character. The exact match on the first token picks the right line.
  std::vector<std::string> found = qexNvmeToolOutput::capacityTokens(lines, device);
  if (found.empty()) QEX_LOG_DEBUG(kTag, "Could not fetch namespace attributes for %s", device.c_str());
  return found;
}

void qexNvmeVmwareInterface::getNvmeCapacityBytesDetected(const std::string& name, int64_t& capacity) {
  std::vector<std::string> namespaces;
  getNamespaceListsForThisDevice(name, namespaces);
  for (const std::string& device : namespaces) {
    QEX_LOG_DEBUG(kTag, "The namespaceID is %s", device.c_str());
    int64_t bytes = 0;
    // A namespace that cannot be read is left out of the sum, so the total covers the readable
    // ones. Two of 960197124096 bytes each give 1920394248192; if one fails, 960197124096 remains.
    if (qexNvmeToolOutput::namespaceBytes(fetchNamespaceAttributes(device), bytes)) {
      qexNvmeToolOutput::addCapacity(capacity, bytes);
    }
  }
  QEX_LOG_DEBUG(kTag, "The capacityBytesDetected is %lld", static_cast<long long>(capacity));
}

bool qexNvmeVmwareInterface::getNvmeSmartLogInfo(const std::string& name, qexNvmeSmartInfo& reading) {
  std::vector<std::string> lines = runFor("localcli nvme device log smart get -A ", name);
  std::vector<std::string> values;
  if (!qexNvmeToolOutput::smartValues(qexUtils::parseEsxiCommandOutputAsCsv(lines), values)) {
    QEX_LOG_DEBUG(kTag, "SMART log of %s could not be read", qexNvmeToolOutput::withoutLineEnd(name).c_str());
    // Replaces the caller's earlier reading, so old flags cannot pass for current ones. The serial
    // number becomes empty too, and such a reading matches no inventory record.
    reading = qexNvmeSmartInfo();
    return false;
  }
  setSmartInfo(name, values, reading);
  return true;
}

void qexNvmeVmwareInterface::setSmartInfo(const std::string& name, const std::vector<std::string>& values,
                                          qexNvmeSmartInfo& reading) {
  std::string serial;
  // None of the seven SMART values holds the serial number, so it takes a second device query,
  // made only once the log has been read. If that query fails, the flags and status are still
  // filled in, but with an empty serial number that ties them to no record.
  getNvmeSerialNumber(name, qexUtils::parseEsxiCommandOutputAsCsv(deviceFacts(name)), serial);
  qexNvmeToolOutput::setSmartReading(serial, values, reading);
}
