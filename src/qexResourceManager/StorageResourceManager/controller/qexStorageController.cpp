// The base controller's own operations: identity, port list, copies of the
// records, event switches and the trivial defaults. Discovery, status,
// synchronisation and polling live in files of their own.
#include "qexStorageController.h"

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
}  // namespace

// The vector is neither filled nor cleared, yet the result is 0, so a caller that reuses a vector
// must empty it first. The enclosure version below behaves the same way.
int32_t qexStorageController::discoverLogicalDiskInventory(std::vector<qexLogicalDiskInfo>&) { return 0; }

int32_t qexStorageController::discoverStorageEnclosureInventory(std::vector<qexStorageEnclosureInfo>&) { return 0; }

bool qexStorageController::isEventsEnabled() { return true; }

bool qexStorageController::disableEvents() {
  // Tested before the lock, so during removal the caller is turned away with the flags unchanged
  // and without waiting for controllerMutex.
  if (removing.load()) return false;
  Lock guard(controllerMutex);
  // Clears the enabled bit alone and keeps the two by-class bits: flags of 7 become 3.
  eventFlags &= ~QEX_EVENTS_ENABLED;
  return true;
}

uint32_t qexStorageController::getChipsetID() { return chipsetID; }

uint32_t qexStorageController::getBoardID() { return boardID; }

std::string qexStorageController::getPciLocation() { return pciLocation; }

std::vector<std::string> qexStorageController::getPortVector() { return portList; }

// The by-value argument is already this method's own copy, so moving it spares a second one.
void qexStorageController::setPortVector(std::vector<std::string> ports) { portList = std::move(ports); }

std::string qexStorageController::getPort(uint64_t index) {
  return index < portList.size() ? portList[index] : std::string();
}

void qexStorageController::setPort(uint64_t index, std::string& port) {
  if (index < portList.size()) portList[index] = port;
}

void qexStorageController::addPort(std::string& port) { portList.push_back(port); }

void qexStorageController::clearPortList() { portList.clear(); }

uint64_t qexStorageController::getPortListSize() { return portList.size(); }

void qexStorageController::deletePort(uint64_t index) {
  // Later ports move down one place: after deleting index 0 of three ports, the former port 1 is
  // port 0. A loop that deletes while counting upwards would skip entries.
  if (index < portList.size()) portList.erase(portList.begin() + static_cast<long>(index));
}

uint8_t qexStorageController::getFamilyFlags() { return familyFlags; }

bool qexStorageController::getNewDevice() { return newDevice; }

void qexStorageController::setNewDevice(bool value) { newDevice = value; }

bool qexStorageController::getFoundOnFirstDiscoveryPass() { return foundOnFirstDiscoveryPass; }

void qexStorageController::getInventory(qexStorageControllerInfo& info) {
  // Held for the whole copy, so the caller cannot get a half-written record from an update made
  // under the same mutex. As the mutex is recursive, code that already holds it may call this too.
  Lock guard(controllerMutex);
  info = inventory;
}

qexStorageControllerInfo qexStorageController::getInventory() {
  Lock guard(controllerMutex);
  return inventory;
}

void qexStorageController::getPhysicalDrivesInventory(std::vector<qexDiskInfo>& drives) {
  Lock guard(controllerMutex);
  // Assignment replaces whatever the caller's vector held, so no clearing is needed beforehand.
  drives = physicalDrives;
}

std::vector<qexDiskInfo> qexStorageController::getPhysicalDrivesInventory() {
  Lock guard(controllerMutex);
  // The result is built before the guard is destroyed, so the copy is complete when the mutex is
  // released.
  return physicalDrives;
}

void qexStorageController::getLogicalDiskInventory(std::vector<qexLogicalDiskInfo>& volumes) {
  Lock guard(controllerMutex);
  volumes = logicalDisks;
}

std::vector<qexLogicalDiskInfo> qexStorageController::getLogicalDiskInventory() {
  Lock guard(controllerMutex);
  return logicalDisks;
}

void qexStorageController::getStorageEnclosureInventory(std::vector<qexStorageEnclosureInfo>& enclosures) {
  Lock guard(controllerMutex);
  enclosures = storageEnclosures;
}

std::vector<qexStorageEnclosureInfo> qexStorageController::getStorageEnclosureInventory() {
  Lock guard(controllerMutex);
  return storageEnclosures;
}

// Returns -1 for any drive and leaves its record untouched; a class that can find slots has to
// override this.
int32_t qexStorageController::discoverPhysicalDiskSlotNumber(qexDiskInfo&) { return -1; }

bool qexStorageController::validatePhysicalDisk(qexDiskInfo&) { return true; }

// Adds nothing, so getLogicalDeviceName finds only what other code has put into deviceNameMap.
void qexStorageController::populateDeviceNameMap() {}

std::string qexStorageController::getLogicalDeviceName(std::string key) {
  // Uses find because operator[] would insert an empty entry for every unknown key.
  auto it = deviceNameMap.find(key);
  return it == deviceNameMap.end() ? std::string() : it->second;
}
