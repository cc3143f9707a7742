// The adapter name and PCI-address maps of the Fibre Channel access, built
// once from "esxcli device alias" and "localcli storage san fc list".
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platformCheck.h"
#include "qexCommandText.h"
#include "qexDeviceText.h"
#include "qexFCMapText.h"
#include "qexFCVMwareInterface.h"
#include "qexLog.h"
#include "qexStreamReader.h"
#include "qexUtils.h"

namespace {

const char kTag[] = "FC_VMWARE_INTERFACE";
const size_t kMaxFileBytes = 1 << 20;  // tool output beyond this is not read

std::string errorText() { return qexUtils::getErrorDescription(errno); }

std::string tempFile(const char* name) { return platformCheck::getDirectoryPath() + "/tmp/" + name; }

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The file's lines; false when it cannot be opened or read. The text grows
// with what the file holds, up to the bound.
bool readLines(const std::string& path, std::vector<std::string>& lines) {
  std::string text;
  if (!qexReadFileText(path, text, kMaxFileBytes)) return false;
  lines = qexFCMapText::splitLines(text);
  return true;
}

}  // namespace

int32_t qexFCVMwareInterface::initializeFCMaps() {
  if (!populateFCInfoMap()) return -1;
  return populateFCNameMap() ? 0 : -1;
}

bool qexFCVMwareInterface::populateFCInfoMap() {
  bool built = populateFCGeoIDMap();
  if (!built) QEX_LOG_DEBUG(kTag, "%s", "Could not populate FC GeoID Map, hence PCI Address for FC cards will be invalid");
  return built;
}

bool qexFCVMwareInterface::populateFCGeoIDMap() {
  std::string file = tempFile("fcHbaInfo.txt");
  std::vector<std::string> lines;
  std::remove(file.c_str());  // the list is appended to: nothing a killed run left may be read again
  if (!run("esxcli device alias list >> " + qexCommandText::shellWord(file)) || !readLines(file, lines)) {
    int error = errno;
    QEX_LOG_DEBUG(kTag, "Error occured in gathering FC HBA lists, Error : %d, Reason : %s", error, errorText().c_str());
    std::remove(file.c_str());
    return false;
  }
  std::vector<std::string> aliases;
  if (!qexFCMapText::parseAliasList(lines, aliases)) {
    int error = errno;
    QEX_LOG_DEBUG(kTag, "Unable to find out lists of FC devices, Error : %d, Reason : %s", error, errorText().c_str());
    std::remove(file.c_str());
    return false;
  }
  for (const std::string& alias : aliases) addAliasAddress(alias, file);
  std::remove(file.c_str());
  return true;
}

void qexFCVMwareInterface::addAliasAddress(const std::string& alias, const std::string& file) {
  QEX_LOG_DEBUG(kTag, "FC HBA name : %s", qexDeviceText::forLog(alias).c_str());
  if (!qexCommandText::isPlainIdentifier(alias)) {
    QEX_LOG_WARNING(kTag, "FC HBA alias [%s] refused: not a plain adapter name", qexDeviceText::forLog(alias).c_str());
    return;
  }
  std::string command = "esxcli device alias get -n " + alias + " > " + qexCommandText::shellWord(file);
  QEX_LOG_DEBUG(kTag, "The command to be executed is %s", command.c_str());
  std::vector<std::string> lines;
  if (!run(command) || !readLines(file, lines)) {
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
  _fcGeoIDMap[alias] = std::make_pair(pciAddress, alias);
}

bool qexFCVMwareInterface::populateFCNameMap() {
  std::string file = tempFile("fc_name.txt");
  std::vector<std::string> lines;
  std::string command =
      "localcli storage san fc list | grep -a -e 'Adapter: ' -e 'Node Name:'>> " + qexCommandText::shellWord(file);
  std::remove(file.c_str());  // appended to, as the alias list
  if (!run(command) || !readLines(file, lines)) {
    int error = errno;
    QEX_LOG_ERROR(kTag, "Error occurred in gathering localcli storage SAN information, Error : %d, Reason : %s", error,
                  errorText().c_str());
    std::remove(file.c_str());
    return false;
  }
  auto known = [this](const std::string& adapter) { return fcHBAFoundInHardwarePciList(adapter); };
  if (!qexFCMapText::parseSanList(lines, known, _fcNameMap))
    QEX_LOG_DEBUG(kTag, "%s", "Unable to find localcli storage SAN information.");
  std::remove(file.c_str());
  return true;
}

bool qexFCVMwareInterface::fcHBAFoundInHardwarePciList(std::string name) {
  return !_fcGeoIDMap.empty() && _fcGeoIDMap.count(name) == 1;
}

void qexFCVMwareInterface::getFCPCIAddress(std::string name, std::string& pciAddress) {
  auto it = _fcGeoIDMap.find(name);
  if (it != _fcGeoIDMap.end()) pciAddress = it->second.first;
}

std::string qexFCVMwareInterface::getFCOsDevicename(std::string wwn) {
  auto it = _fcNameMap.find(wwn);
  return it == _fcNameMap.end() ? "NotAvailable" : it->second;
}
