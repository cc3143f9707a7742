// The adapter name and PCI-address maps of the Fibre Channel access, built
// once from "esxcli device alias" and "localcli storage san fc list".
#include <cerrno>
#include <cstdio>

#include "platformCheck.h"
#include "qexCommandRunner.h"
#include "qexCommandText.h"
#include "qexDeviceText.h"
#include "qexFCMapText.h"
#include "qexFCVMwareInterface.h"
#include "qexLog.h"
#include "qexUtils.h"

namespace {

const char kTag[] = "FC_VMWARE_INTERFACE";
const size_t kMaxOutputBytes = 1 << 20;  // a tool giving more is ended

std::string errorText() { return qexUtils::getErrorDescription(errno); }

std::string tempFile(const char* name) { return platformCheck::getDirectoryPath() + "/tmp/" + name; }

// Runs command and gives its output's lines; false when it did not exit 0
// (errno tells why a run that did not complete failed). The output is read
// within the bound.
bool runLines(const std::string& command, std::vector<std::string>& lines) {
  qexCommandRunner::Result run = qexCommandRunner::run(command, qexCommandRunner::withBound(kMaxOutputBytes));
  if (!run.succeeded()) return false;
  lines = qexFCMapText::splitLines(run.output);
  return true;
}

// The maps' outputs come back through the runner; the files older versions
// wrote them to are removed where they stand.
void removeLeftover(const char* name) { std::remove(tempFile(name).c_str()); }

}  // namespace

int32_t qexFCVMwareInterface::initializeFCMaps() {
  // The alias map has to come first, because the name map accepts only adapters found in it. A
  // failure of either gives -1, which keeps the constructor from loading the HBA library.
  if (!populateFCInfoMap()) return -1;
  return populateFCNameMap() ? 0 : -1;
}

bool qexFCVMwareInterface::populateFCInfoMap() {
  bool built = populateFCGeoIDMap();
  if (!built) QEX_LOG_DEBUG(kTag, "%s", "Could not populate FC GeoID Map, hence PCI Address for FC cards will be invalid");
  return built;
}

bool qexFCVMwareInterface::populateFCGeoIDMap() {
  removeLeftover("fcHbaInfo.txt");
  std::vector<std::string> lines;
  if (!runLines("esxcli device alias list", lines)) {
    int error = errno;
    QEX_LOG_DEBUG(kTag, "Error occured in gathering FC HBA lists, Error : %d, Reason : %s", error, errorText().c_str());
    return false;
  }
  std::vector<std::string> aliases;
  if (!qexFCMapText::parseAliasList(lines, aliases)) {
    int error = errno;
    QEX_LOG_DEBUG(kTag, "Unable to find out lists of FC devices, Error : %d, Reason : %s", error, errorText().c_str());
    return false;
  }
  // Runs one more command per alias. An alias that fails is logged and skipped, so this can return
  // true with some or all addresses absent.
  for (const std::string& alias : aliases) addAliasAddress(alias);
  return true;
}

void qexFCVMwareInterface::addAliasAddress(const std::string& alias) {
  QEX_LOG_DEBUG(kTag, "FC HBA name : %s", qexDeviceText::forLog(alias).c_str());
  // The alias comes from tool output and is spliced into the command line below, so anything but a
  // plain identifier stops here. Until this check passes it is logged only through forLog.
  if (!qexCommandText::isPlainIdentifier(alias)) {
    QEX_LOG_WARNING(kTag, "FC HBA alias [%s] refused: not a plain adapter name", qexDeviceText::forLog(alias).c_str());
    return;
  }
  std::string command = "esxcli device alias get -n " + alias;
  QEX_LOG_DEBUG(kTag, "The command to be executed is %s", command.c_str());
  std::vector<std::string> lines;
  if (!runLines(command, lines)) {
    int error = errno;
    QEX_LOG_DEBUG(kTag, "Error occurred in gathering FC HBA information for %s, Error : %d, Reason : %s",
                  alias.c_str(), error, errorText().c_str());
    return;
  }
  std::string pciAddress;
  if (!qexFCMapText::parseAliasGet(lines, pciAddress)) {
    int error = errno;
    QEX_LOG_DEBUG(kTag, "Unable to gather FC HBA information for %s, Error : %d, Reason : %s", alias.c_str(), error,
                  errorText().c_str());
    return;
  }
  if (pciAddress.empty()) {
    QEX_LOG_DEBUG(kTag, "No PCI address in the details of FC HBA %s", alias.c_str());
    return;
  }
  // The address is the first half of the pair, which getFCPCIAddress reads; a repeated alias
  // replaces its earlier entry.
  _fcGeoIDMap[alias] = std::make_pair(pciAddress, alias);
}

bool qexFCVMwareInterface::populateFCNameMap() {
  removeLeftover("fc_name.txt");
  std::vector<std::string> lines;
  // grep exits with 1 when no line matches, so a host whose SAN list names no adapter takes the
  // failure branch below, not the empty-list one.
  if (!runLines("localcli storage san fc list | grep -a -e 'Adapter: ' -e 'Node Name:'", lines)) {
    int error = errno;
    QEX_LOG_ERROR(kTag, "Error occurred in gathering localcli storage SAN information, Error : %d, Reason : %s", error,
                  errorText().c_str());
    return false;
  }
  // Consulted for each pair while parseSanList runs; it reads the alias map, which is complete by
  // then.
  auto known = [this](const std::string& adapter) { return fcHBAFoundInHardwarePciList(adapter); };
  // An unexpected first line is only logged and the result is still true: the library gets loaded,
  // and adapters without a mapped name are listed under their HBA API names.
  if (!qexFCMapText::parseSanList(lines, known, _fcNameMap))
    QEX_LOG_DEBUG(kTag, "%s", "Unable to find localcli storage SAN information.");
  return true;
}

bool qexFCVMwareInterface::fcHBAFoundInHardwarePciList(std::string name) {
  return !_fcGeoIDMap.empty() && _fcGeoIDMap.count(name) == 1;
}

// An unknown name leaves pciAddress untouched, so callers pass in an empty string to recognise a
// miss.
void qexFCVMwareInterface::getFCPCIAddress(std::string name, std::string& pciAddress) {
  auto it = _fcGeoIDMap.find(name);
  if (it != _fcGeoIDMap.end()) pciAddress = it->second.first;
}

std::string qexFCVMwareInterface::getFCOsDevicename(std::string wwn) {
  auto it = _fcNameMap.find(wwn);
  // getFCHbaData compares against this same text to detect a missing host name, so the two
  // spellings must stay equal.
  return it == _fcNameMap.end() ? "NotAvailable" : it->second;
}
