// Between cache builds: the poll of ports and drives, the first report of a
// controller found while the daemon runs, removal, and the hand-over from an
// old controller object to its replacement.
#include <algorithm>

#include "qexStorageNotifier.h"
#include "qexLog.h"
#include "qexStorageController.h"

namespace {

constexpr const char* kTag = "STOR_CTLR";
constexpr const char* kRemovedText = "Unable to determine the transport protocol of the disk drive.";
using Lock = std::lock_guard<std::recursive_mutex>;

// Only state and health count; a port that differs in other fields is treated as unchanged.
bool sameStatus(const qexStatusInfo& a, const qexStatusInfo& b) {
  return a.getState() == b.getState() && a.getHealth() == b.getHealth();
}

void setOfflineCritical(qexStatusInfo& record) {
  record.setState(QEX_STATE_OFFLINE);
  record.setHealth(QEX_HEALTH_CRITICAL);
}

// Ports are compared with the records of the last discovery; only a port
// whose status differs from them is stored. Indices that only one of the
// two records holds are left alone.
void pollPorts(qexStorageController& c, qexStorageControllerInfo& inventory,
               qexStorageControllerInfo& previousInventory) {
  bool changed = false;
  // The smallest of the three sizes keeps the index valid in each list: with 4, 4 and 2 entries,
  // only ports 0 and 1 are polled.
  uint64_t count = std::min({c.getPortListSize(), inventory.getControllerPortListSize(),
                             previousInventory.getControllerPortListSize()});
  for (uint64_t i = 0; i < count; i++) {
    // Both are copies, so the fresh status reaches the inventory only through setControllerPort
    // below.
    qexStorageControllerPortInfo now = inventory.getControllerPort(i);
    qexStorageControllerPortInfo before = previousInventory.getControllerPort(i);
    c.discoverControllerPortStatus(now);
    if (sameStatus(now, before)) continue;
    QEX_LOG_INFO(kTag, "%s: Detected port status change. [%s, %s, %s, %s]", c.getPort(i).c_str(),
                 qexStatusInfo::stateName(now.getState()).c_str(), qexStatusInfo::stateName(before.getState()).c_str(),
                 qexStatusInfo::healthName(now.getHealth()).c_str(),
                 qexStatusInfo::healthName(before.getHealth()).c_str());
    inventory.setControllerPort(i, now);
    changed = true;
  }
  if (!changed) return;
  // The order matters: the controller status is derived from the stored ports, then compared with
  // previousInventory, and only then does the baseline move. Copying it earlier would make both
  // sides equal and suppress the event.
  c.computeControllerStatus();
  if (c.generateEventOnStatusChange()) qexStorageNotifier::invalidateInventoryCache();
  previousInventory = inventory;
}

void pollDrives(qexStorageController& c, std::vector<qexDiskInfo>& physicalDrives,
                std::vector<qexDiskInfo>& previousPhysicalDrives) {
  size_t count = std::min(physicalDrives.size(), previousPhysicalDrives.size());
  for (size_t i = 0; i < count; i++) {
    c.discoverPhysicalDiskStatus(physicalDrives[i]);
    if (c.generateEventOnStatusChange(&physicalDrives[i], &previousPhysicalDrives[i]))
      qexStorageNotifier::invalidateInventoryCache();
    // Moves the baseline after the comparison, so one change is reported once.
    previousPhysicalDrives[i] = physicalDrives[i];
  }
}

}  // namespace

void qexStorageController::poll() {
  if (removing.load()) return;
  uint32_t flags;
  {
    // Takes a snapshot of the flags. The port and drive polls each lock again, which leaves other
    // threads a gap between the two.
    Lock guard(controllerMutex);
    flags = eventFlags;
  }
  if (!(flags & QEX_EVENTS_ENABLED)) return;
  if (!(flags & QEX_EVENTS_CONTROLLER_BY_CLASS)) {
    Lock guard(controllerMutex);
    pollPorts(*this, inventory, previousInventory);
  }
  if (!(flags & QEX_EVENTS_DRIVES_BY_CLASS)) {
    Lock guard(controllerMutex);
    pollDrives(*this, physicalDrives, previousPhysicalDrives);
  }
}

// Returns false only for a controller under removal.
bool qexStorageController::enableEvents() {
  if (removing.load()) return false;
  Lock guard(controllerMutex);
  eventFlags |= QEX_EVENTS_ENABLED;
  if (!getNewDevice() || getFoundOnFirstDiscoveryPass()) return true;
  // Found while the daemon runs: report it and its drives as come online.
  setOfflineCritical(previousInventory);
  // With the baseline forced to Critical, an OK controller yields event 397, while one in Warning
  // yields none.
  generateEventOnStatusChange();
  previousInventory = inventory;
  size_t count = std::min(physicalDrives.size(), previousPhysicalDrives.size());
  for (size_t i = 0; i < count; i++) {
    // A drive now Running is seen as Offline to Running and yields event 540. The copy two lines
    // below then discards the forced baseline.
    setOfflineCritical(previousPhysicalDrives[i]);
    generateEventOnStatusChange(&physicalDrives[i], &previousPhysicalDrives[i]);
    previousPhysicalDrives[i] = physicalDrives[i];
  }
  return true;
}

void qexStorageController::processDeviceRemoval() {
  QEX_LOG_DEBUG(kTag, "Controller @ [%s] removal processing started.", getPciLocation().c_str());
  {
    Lock guard(controllerMutex);
    // Set first, so that later calls of poll and enableEvents turn back at their opening test.
    removing.store(true);
    std::vector<qexStorageControllerPortInfo> ports = inventory.getControllerPortVector();
    for (auto& port : ports) setOfflineCritical(port);
    inventory.setControllerPortVector(ports);
    computeControllerStatus();
    // The mask 5 keeps two bits, and the test passes when QEX_EVENTS_ENABLED is the only one of
    // them set. The drive test below does the same with 6.
    if ((eventFlags & 5) == QEX_EVENTS_ENABLED) generateEventOnStatusChange();
    previousInventory = inventory;
    size_t count = std::min(physicalDrives.size(), previousPhysicalDrives.size());
    for (size_t i = 0; i < count; i++) {
      qexDiskInfo& drive = physicalDrives[i];
      // A drive already marked missing keeps its record and raises no second event.
      if (drive.getDeviceMissing()) continue;
      drive.setEventInfoString(kRemovedText);
      setOfflineCritical(drive);
      if ((eventFlags & 6) == QEX_EVENTS_ENABLED) generateEventOnStatusChange(&drive, &previousPhysicalDrives[i]);
      previousPhysicalDrives[i] = drive;
    }
  }
  // Outside the locked block because this may drop the last reference, and the guard would then
  // unlock a mutex that no longer exists.
  release();
}

void qexStorageController::processDeviceAddition(IqexStorageController* replaced) {
  auto* other = dynamic_cast<qexStorageController*>(replaced);
  // Nothing is copied for a new device, where replaced is null, or for an object of another type.
  if (other == nullptr || other == this) return;
  Lock mine(controllerMutex);
  Lock theirs(other->controllerMutex);
  // Current and previous records both come over, so the next comparison runs against what was last
  // known of the old object, and a return from Offline shows up as a change.
  inventory = other->inventory;
  physicalDrives = other->physicalDrives;
  previousInventory = other->previousInventory;
  previousPhysicalDrives = other->previousPhysicalDrives;
  eventFlags = other->eventFlags;
}
