// Least bodies of the plain host bus adapter's discovery, status,
// synchronisation and polling operations: a controller that claims nothing,
// reports its stored records and raises no events.
#include "qexStorageController.h"

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
}  // namespace

// The out pointer is cleared even though the claim is refused, so a caller cannot pick up a stale
// controller from it.
bool qexStorageController::claimDevice(uint32_t, uint32_t, std::string&, bool, qexStorageController** out) {
  if (out) *out = nullptr;
  return false;
}

bool qexStorageController::isMatchingController(uint32_t chipset, uint32_t board, const char* pci, const char*) {
  // The null test must come before the comparison, which would otherwise read through a null
  // pointer. The last argument plays no part in the match.
  return getChipsetID() == chipset && getBoardID() == board && pci && getPciLocation() == pci;
}

int32_t qexStorageController::discoverInventory(qexStorageControllerInfo& info) {
  Lock guard(controllerMutex);
  // Copied under the lock, so the caller's record does not change when the stored one does.
  info = inventory;
  return 0;
}

int32_t qexStorageController::discoverPhysicalDiskInventory(std::vector<qexDiskInfo>& drives) {
  Lock guard(controllerMutex);
  drives = physicalDrives;
  return 0;
}

bool qexStorageController::enableEvents() {
  if (removing.load()) return false;
  Lock guard(controllerMutex);
  // Sets this one bit and keeps the other flags.
  eventFlags |= QEX_EVENTS_ENABLED;
  return true;
}

void qexStorageController::poll() {}

void qexStorageController::processDeviceRemoval() {
  {
    // The inner block ends the lock before release() runs. Should release() drop the last
    // reference, a guard still in scope would unlock a mutex that had been destroyed with its
    // object. For the same reason no member may be used after release().
    Lock guard(controllerMutex);
    removing.store(true);
  }
  release();
}

void qexStorageController::processDeviceAddition(IqexStorageController*) {}

// -1 means no number, whatever the port index, and matches the default ATA device number of a port
// record.
int32_t qexStorageController::getHostNumberForControllerPort(uint64_t) { return -1; }

int32_t qexStorageController::getATADeviceNumberForControllerPort(uint64_t) { return -1; }

char* qexStorageController::discoverFirmwareVersion() { return nullptr; }

char* qexStorageController::discoverSerialNumber() { return nullptr; }

// Clears the caller's string, so text left from an earlier controller does not survive. The drive
// counterpart, discoverPhysicalDiskManufacturer, leaves its string as it was.
void qexStorageController::discoverManufacturer(std::string& manufacturer) { manufacturer.clear(); }

int32_t qexStorageController::discoverControllerPortStatus(qexStorageControllerPortInfo&) { return 0; }

void qexStorageController::discoverPhysicalDiskManufacturer(qexDiskInfo, std::string&) {}

int32_t qexStorageController::discoverPhysicalDiskStatus(qexDiskInfo&) { return 0; }

int32_t qexStorageController::computeControllerStatus() { return 0; }

std::string qexStorageController::formatControllerEventInfoString(STORAGE_EVENT_INFO_TYPE) { return ""; }

void qexStorageController::synchronizePhysicalDrivesInventory() {
  Lock guard(controllerMutex);
  // Makes the current drive list the baseline for later comparison. A caller that wants the
  // differences must take them before this call, since both lists are equal after it.
  previousPhysicalDrives = physicalDrives;
}

void qexStorageController::synchronizeLogicalDiskInventory() {}

uint64_t qexStorageController::getMaxSupportedControllerPorts() { return 0; }

bool qexStorageController::generateEventOnStatusChange() { return false; }

bool qexStorageController::generateEventOnStatusChange(qexDiskInfo*, qexDiskInfo*) { return false; }
