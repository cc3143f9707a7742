/*
 * Turns the text output of localcli into inventory records and link state for the ESXi network
 * ports. populateNICInstances refreshes the cached rows; fetchNICProperties and
 * discoverNICStatusInfo then look a port up by name among them, so both reflect the list as it was
 * at the last refresh. These three take the mutex themselves and the helpers take none, because a
 * std::mutex must not be locked twice by one thread. A port without a row is no error: it travels
 * on as an empty row whose texts stay empty.
 */
#include "qexNICVmwareInterface.h"

#include <strings.h>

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
#include "qexLog.h"
#include "qexNICDetailsText.h"
#include "qexNICListParser.h"
#include "qexNICVmwareEventNotifier.h"
#include "qexOwnFile.h"
#include "qexUtils.h"

namespace {

const char kTag[] = "NIC_VMWARE_OS_INTF";

void logGatherError() {
  // errno is copied first, since the calls that follow may change it.
  int error = errno;
  QEX_LOG_ERROR(kTag, "Error occurred in gathering network interface information, Errno : %d, Reason : %s", error,
                std::strerror(error));
}

bool sameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// "0x8086" -> "8086"; a text under two characters gives "".
std::string withoutPrefix(const std::string& id, const char* what, const std::string& address) {
  // substr(2) throws on a text shorter than two characters. A text of exactly two, such as "0x",
  // passes and gives "" without a log line.
  if (id.size() < 2) {
    QEX_LOG_DEBUG(kTag, "No %s for %s", what, qexDeviceText::forLog(address).c_str());
    return std::string();
  }
  return id.substr(2);
}

const size_t kMaxDetailsBytes = 1 << 20;  // a port's details beyond this end the query

}  // namespace

qexNICVmwareInterface* qexNICVmwareInterface::getInstance() {
  static qexNICVmwareInterface instance;
  return &instance;
}

std::string qexNICVmwareInterface::listFilePath() { return platformCheck::getDirectoryPath() + "/tmp/qex_niclist.txt"; }

// One path serves all ports, so after a successful write the file holds the text of the port
// queried last.
std::string qexNICVmwareInterface::detailsFilePath() {
  return platformCheck::getDirectoryPath() + "/tmp/qex_nicAddDetails.txt";
}

// Appends to names without clearing it, and the logged count includes what the caller had put
// there. The result of the refresh is not checked: after a failed one the names come from the rows
// kept from before.
void qexNICVmwareInterface::populateNICInstances(std::vector<std::string>& names) {
  std::lock_guard<std::mutex> guard(_nicDetailsLock);
  fetchNICDevicesInterfaceDetails();
  for (const NICInterfacesDetailsStruct& row : _nicInterfacesDetails) names.push_back(row.name);
  QEX_LOG_DEBUG(kTag, "Number of ethernet instances : %d", static_cast<int>(names.size()));
}

int qexNICVmwareInterface::fetchNICDevicesInterfaceDetails() {
  // The list comes back through the runner; a list file of an older
  // version goes.
  std::remove(listFilePath().c_str());
  qexCommandRunner::Result run = qexCommandRunner::run("localcli network nic list");
  if (!run.succeeded()) {
    logGatherError();
    return -1;
  }
  // The list is read as every tool output is: without its NUL bytes, which
  // would otherwise reach the port names and addresses.
  const std::string& text = run.output;
  std::istringstream in(text);
  // Parsing fills a local vector, so the early returns leave the cache untouched.
  std::vector<NICInterfacesDetailsStruct> rows;
  qexNICListParser::Result result = qexNICListParser::parse(in, rows);
  if (result == qexNICListParser::Result::NoHeader) return -1;
  // Reached for a partial read too: the cache is replaced although the call returns -1, and ports
  // after the point where parsing stopped are missing until a later read lists them.
  _nicInterfacesDetails.swap(rows);
  return result == qexNICListParser::Result::Complete ? 0 : -1;
}

void qexNICVmwareInterface::fetchNICInstanceInterfaceDetails(std::string nicName, NICInterfacesDetailsStruct& row) {
  // The match is exact, case included, and the first row with the name wins. The caller gets a
  // copy, which a later refresh cannot change.
  for (const NICInterfacesDetailsStruct& cached : _nicInterfacesDetails) {
    if (cached.name == nicName) {
      row = cached;
      return;
    }
  }
  // Overwrites whatever the caller passed in, so no values of another port survive a miss.
  row = NICInterfacesDetailsStruct();
  QEX_LOG_DEBUG(kTag, "Could not fetch NIC interface details for %s and hence inventory information will be empty",
                nicName.c_str());
}

void qexNICVmwareInterface::fetchNICProperties(std::string nicName, NICDeviceInfo& info) {
  QEX_LOG_DEBUG(kTag, "The deviceName to query NIC properties : %s", qexDeviceText::forLog(nicName).c_str());
  std::lock_guard<std::mutex> guard(_nicDetailsLock);
  NICInterfacesDetailsStruct row;
  fetchNICInstanceInterfaceDetails(nicName, row);
  std::string deviceName, mac, pciAddress, firmware, serial, maker, description, location;
  long speed = 0;
  int formFactor = -1;
  // The order matters in one place: getNICPCIAddress has to run before getNICPCIeProperties, which
  // takes the address as its key. The state and health are not set here; discoverNICStatusInfo
  // does that.
  getNICDeviceName(row, deviceName);
  getNICMACAddress(row, mac);
  getNICPCIAddress(row, pciAddress);
  getNICFirmwareVersion(row, firmware);
  getNICSpeedMbps(row, speed);
  getNICSerialNumber(row, serial);
  getNICManufacturer(row, maker);
  getNICPCIeProperties(pciAddress, description, formFactor, location);
  populatePCIIDs(row, info);
  // After a cache miss deviceName is empty here, while nicName still carries the name that was
  // asked for.
  info.setBasicProperties(serial, firmware, maker, mac, deviceName, nicName, speed);
  info.pciAddress = pciAddress;
  info.description = description;
  info.formFactor = -1;
  info.physicalLocation = location;
}

void qexNICVmwareInterface::getNICDeviceName(NICInterfacesDetailsStruct row, std::string& out) {
  out = row.name;
  if (out.empty())
    QEX_LOG_DEBUG(kTag, "Unable to fetch DeviceName for %s", qexDeviceText::forLog(row.pciDevice).c_str());
}

void qexNICVmwareInterface::getNICMACAddress(NICInterfacesDetailsStruct row, std::string& out) {
  out = row.macAddress;
  if (out.empty()) QEX_LOG_DEBUG(kTag, "Unable to fetch MACAddress for %s", qexDeviceText::forLog(row.name).c_str());
}

void qexNICVmwareInterface::getNICPCIAddress(NICInterfacesDetailsStruct row, std::string& out) {
  out = row.pciDevice;
  if (out.empty()) QEX_LOG_DEBUG(kTag, "Unable to fetch PCI Address for %s", qexDeviceText::forLog(row.name).c_str());
}

void qexNICVmwareInterface::getNICFirmwareVersion(NICInterfacesDetailsStruct row, std::string& out) {
  // Cleared first, so each path that finds no version leaves an empty text and not the caller's
  // old one.
  out.clear();
  // The name goes into a root shell's command line: only a plain port name
  // may; anything else gets no command (the details file would also still
  // hold another port's text).
  if (!qexCommandText::isPlainIdentifier(row.name)) {
    // An empty name is what a cache miss leaves behind, so it gets the debug line only and no
    // warning.
    if (!row.name.empty()) QEX_LOG_WARNING(kTag, "Refused port name [%s]: no firmware query for it.",
                                        qexDeviceText::forLog(row.name).c_str());
    QEX_LOG_DEBUG(kTag, "Unable to fetch Firmware version for %s", qexDeviceText::forLog(row.name).c_str());
    return;
  }
  // One command per port; its output is read here, not by another process.
  bool found = false;
  qexCommandRunner::Result run =
      qexCommandRunner::run("localcli network nic get -n " + row.name, qexCommandRunner::withBound(kMaxDetailsBytes));
  if (run.completed()) {
    // The details file is the daemon's own: written new, never through a
    // link planted at its place.
    const int written = qexOwnFile::writeNew(detailsFilePath(), run.output);
    // A failed write costs only the file: the version is parsed from the output in memory, so the
    // query goes on.
    if (written != 0)
      QEX_LOG_DEBUG(kTag, "Unable to write %s: %s", detailsFilePath().c_str(), qexOwnFile::reasonText(written).c_str());
    std::string lines = qexNICDetailsText::firmwareLines(run.output);
    found = !lines.empty() && qexNICDetailsText::firmwareVersion(lines, out);
  }
  if (!found) QEX_LOG_DEBUG(kTag, "%s", "Error occurred in identifying fw version.");
  if (out.empty())
    QEX_LOG_DEBUG(kTag, "Unable to fetch Firmware version for %s", qexDeviceText::forLog(row.name).c_str());
}

// Stores the parsed speed in out. A negative number is logged and still stored as it is, so a
// caller can meet a value below zero.
void qexNICVmwareInterface::getNICSpeedMbps(NICInterfacesDetailsStruct row, long& out) {
  int64_t speed = 0;
  if (!qexNICDetailsText::speedMbps(row.speed, speed)) {
    QEX_LOG_DEBUG(kTag, "Speed [%s] of %s is no 32-bit number: 0 stored", qexDeviceText::forLog(row.speed).c_str(),
                  qexDeviceText::forLog(row.name).c_str());
  } else if (speed < 0) {
    QEX_LOG_DEBUG(kTag, "Error occurred in identifying the speed for %s", qexDeviceText::forLog(row.name).c_str());
  }
  out = static_cast<long>(speed);
}

// No serial number is queried on this platform; clearing makes the result empty even when the
// caller reuses a string.
void qexNICVmwareInterface::getNICSerialNumber(NICInterfacesDetailsStruct, std::string& out) { out.clear(); }

// The resolver works from the PCI address and fills two texts; only the last one is handed on.
void qexNICVmwareInterface::getNICManufacturer(NICInterfacesDetailsStruct row, std::string& out) {
  std::string subVendor;
  PCIeManufacturerResolver().fetchManufacturer(row.pciDevice, subVendor, out);
}

// Folds the two status texts into one code, ignoring case. With the port enabled, link "Down"
// gives 4, "Unknown" gives 3 and anything else 1; otherwise "Down" gives 5 and anything else 6. So
// admin "Up" with link "Down" is 4, and the empty row of a cache miss, being neither up nor down,
// ends as 6.
void qexNICVmwareInterface::getNICAdapterCondition(NICInterfacesDetailsStruct row, int& adapterCondition) {
  QEX_LOG_DEBUG(kTag, "Getting adapter status for %s", qexDeviceText::forLog(row.name).c_str());
  const bool adminUp = sameText(row.adminStatus, "up");
  const bool linkDown = sameText(row.linkStatus, "down");
  const bool linkUnknown = sameText(row.linkStatus, "unknown");
  if (adminUp) {
    adapterCondition = linkDown ? 4 : (linkUnknown ? 3 : 1);
  } else {
    adapterCondition = linkDown ? 5 : 6;
  }
}

void qexNICVmwareInterface::populatePCIIDs(NICInterfacesDetailsStruct row, NICDeviceInfo& info) {
  // Both helpers return the device ID in first and the vendor ID in second, the reverse of what
  // the order in their names suggests.
  std::pair<std::string, std::string> deviceVendor = qexUtils::get_vendor_device(row.pciDevice);
  std::pair<std::string, std::string> subDeviceVendor = qexUtils::get_subvendor_subdevice(row.pciDevice);
  info.vendorID = withoutPrefix(deviceVendor.second, "vendor ID", row.pciDevice);
  info.deviceID = withoutPrefix(deviceVendor.first, "device ID", row.pciDevice);
  info.subVendorID = withoutPrefix(subDeviceVendor.second, "subsystem vendor ID", row.pciDevice);
  info.subDeviceID = withoutPrefix(subDeviceVendor.first, "subsystem device ID", row.pciDevice);
}

// Works from the cached row alone and runs no command, so a changed link shows only after the next
// populateNICInstances.
void qexNICVmwareInterface::discoverNICStatusInfo(std::string nicName, NICDeviceInfo& info) {
  int adapterCondition = 0;
  std::lock_guard<std::mutex> guard(_nicDetailsLock);
  NICInterfacesDetailsStruct row;
  fetchNICInstanceInterfaceDetails(nicName, row);
  getNICAdapterCondition(row, adapterCondition);
  // These defaults are what the record gets if the mapping leaves a condition code unset.
  QEX_RESOURCE_STATE state = QEX_STATE_OTHER;
  QEX_RESOURCE_HEALTH health = QEX_HEALTH_UNKNOWN;
  getNICStateAndHealthValues(adapterCondition, state, health);
  info.status.state = state;
  info.status.health = health;
}

// The notifier is a process-wide instance; the caller does not own the pointer.
qexNICEventNotifierBase* qexNICVmwareInterface::getNICEventNotifierInterface() {
  return qexNICVmwareEventNotifier::getInstance();
}
