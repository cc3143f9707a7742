// Reconciles the drives and volumes of the latest discovery with those of
// the one before: carried-over page flags, status refreshes, placeholders
// for drives and volumes that vanished, swapped drives, and the drive events.
#include "qexStorageNotifier.h"
#include "qexLog.h"
#include "qexStorageController.h"

namespace {

// These two texts are used throughout the reconciliation: the log tag, and the location value that
// counts as no location, just like an empty one.
constexpr const char* kTag = "STOR_CTLR";
constexpr const char* kInvalidLocation = "FFFFFFFFFFFFFFFF";

bool validLocation(const qexDiskInfo& d) {
  return !d.getPhysicalLocation().empty() && d.getPhysicalLocation() != kInvalidLocation;
}
bool validSlot(const qexDiskInfo& d) { return d.getSlot() != "-1"; }
// One usable key is enough; a drive with an empty location and slot "-1" has nothing to be matched
// on.
bool locatable(const qexDiskInfo& d) { return validLocation(d) || validSlot(d); }

// Whether candidate c sits where reference r sits.
bool samePlace(const qexDiskInfo& r, const qexDiskInfo& c) {
  // Only r is checked, since equality with a valid value makes c's value valid too. Without the
  // checks, two drives with slot "-1" would count as sharing a place. One equal key suffices: slot
  // "3" on both sides matches even if the locations differ.
  return (validLocation(r) && c.getPhysicalLocation() == r.getPhysicalLocation()) ||
         (validSlot(r) && c.getSlot() == r.getSlot());
}

void setOfflineCritical(qexDiskInfo& d) {
  d.setState(QEX_STATE_OFFLINE);
  d.setHealth(QEX_HEALTH_CRITICAL);
}

std::string serialChangeText(const std::string& now, const std::string& before) {
  return "Detected change in disk serial number (Current serial number: " + now + "; Last known serial number: " +
         before + ").";
}

// An earlier drive p whose place is taken by drive c of this discovery.
void pairDrives(qexStorageController& ctl, qexDiskInfo& c, qexDiskInfo& p, bool events) {
  const bool sameDrive = c.getSerialNumber() == p.getSerialNumber();
  if (sameDrive) {
    // A new record starts with both flags true, so the earlier values are copied in before the
    // status call. A drive with another serial number keeps its own.
    c.setIfSSDWearPageSupported(p.getIfSSDWearPageSupported());
    c.setIfTempPageSupported(p.getIfTempPageSupported());
  } else {
    qexStorageNotifier::sendInventorytToRMCOnCacheBuild();
  }
  ctl.discoverPhysicalDiskStatus(c);
  if (!events) return;
  if (c.getSerialNumber() != p.getSerialNumber()) {
    qexDiskInfo gone = p;
    gone.setEventInfoString(serialChangeText(c.getSerialNumber(), p.getSerialNumber()));
    setOfflineCritical(p);
    ctl.generateEventOnStatusChange(&gone, &p);
  }
  c.setEventInfoString("");
  // After a swap p is already Offline and Critical, so the new drive is compared with that and not
  // with the status of the drive it replaced.
  ctl.generateEventOnStatusChange(&c, &p);
}

// An earlier drive p that this discovery no longer finds: it stays in the
// list as an Offline placeholder.
void keepPlaceholder(qexStorageController& ctl, std::vector<qexDiskInfo>& drives, const qexDiskInfo& p,
                     bool events) {
  qexDiskInfo t = p;
  QEX_LOG_DEBUG(kTag, "%s - %s: Disk detected as offline in the current discovery cycle.", t.getOSSCSILink().c_str(),
                t.getPhysicalLocation().c_str());
  // Read before the flag is set, so a drive missing for three discoveries in a row triggers the
  // inventory push in the first one only.
  const bool newlyMissing = !t.getDeviceMissing();
  t.setDeviceMissing(true);
  setOfflineCritical(t);
  drives.push_back(t);
  if (newlyMissing) qexStorageNotifier::sendInventorytToRMCOnCacheBuild();
  qexDiskInfo before = p;
  if (events) ctl.generateEventOnStatusChange(&drives.back(), &before);
}

// Drive c of this discovery: a drive at a place that was empty before gets
// its status and is reported unless it runs. A drive without location or
// slot is never paired, but still gets its status.
void checkNewDrive(qexStorageController& ctl, qexDiskInfo& c, const std::vector<qexDiskInfo>& previous, size_t j,
                   bool events) {
  if (!locatable(c)) {
    QEX_LOG_DEBUG(kTag, "Skipping disk @ index %zu due to invalid location info. [%s, %s]", j,
                  c.getPhysicalLocation().c_str(), c.getSlot().c_str());
    ctl.discoverPhysicalDiskStatus(c);
    return;
  }
  // Ends the check for drives that pairDrives has handled and for placeholders, whose earlier
  // records are still in previous, so they get no second status call.
  for (const auto& p : previous)
    if (samePlace(c, p)) return;
  ctl.discoverPhysicalDiskStatus(c);
  qexStorageNotifier::sendInventorytToRMCOnCacheBuild();
  if (!events) return;
  qexDiskInfo t = c;
  QEX_LOG_DEBUG(kTag, "%s - %s: Detected new disk at previously-empty location in current discovery cycle.",
                t.getOSSCSILink().c_str(), t.getPhysicalLocation().c_str());
  // An Offline, Critical copy plays the earlier side of the comparison, as the empty place has no
  // record of its own.
  setOfflineCritical(t);
  if (c.getState() != QEX_STATE_RUNNING) ctl.generateEventOnStatusChange(&c, &t);
}

}  // namespace

// Works in two passes under the controller lock: the first gives each locatable earlier drive a
// partner or a placeholder, the second looks for drives at places that were empty. The lock is
// recursive, so a method called from here may take it again on the same thread.
void qexStorageController::synchronizePhysicalDrivesInventory() {
  std::lock_guard<std::recursive_mutex> guard(controllerMutex);
  // Only the bits with values 2 and 4 are compared; other bits of eventFlags have no influence.
  const bool events = (eventFlags & 6) == QEX_EVENTS_ENABLED;
  // Taken before placeholders are appended, so the search covers real finds only. With 3 drives
  // found and 1 vanished the list grows to 4, but later searches still stop at index 2.
  const size_t found = physicalDrives.size();
  for (size_t i = 0; i < previousPhysicalDrives.size(); i++) {
    qexDiskInfo& p = previousPhysicalDrives[i];
    if (!locatable(p)) {
      QEX_LOG_DEBUG(kTag, "Skipping prev disk @ index %zu due to invalid location info. [%s, %s]", i,
                    p.getPhysicalLocation().c_str(), p.getSlot().c_str());
      continue;
    }
    size_t j = 0;
    while (j < found && !samePlace(p, physicalDrives[j])) j++;
    if (j < found)
      pairDrives(*this, physicalDrives[j], p, events);
    else
      keepPlaceholder(*this, physicalDrives, p, events);
  }
  for (size_t j = 0; j < physicalDrives.size(); j++)
    checkNewDrive(*this, physicalDrives[j], previousPhysicalDrives, j, events);
  // Has to come last: done earlier, the second pass would find each locatable drive in the earlier
  // list and report none as new. Placeholders are copied too, which keeps them alive into the next
  // discovery.
  previousPhysicalDrives = physicalDrives;
}

// Matches volumes by durable name alone and raises no events itself. Unlike a vanished drive, a
// vanished volume keeps its state and health; only its missing flag changes.
void qexStorageController::synchronizeLogicalDiskInventory() {
  std::lock_guard<std::recursive_mutex> guard(controllerMutex);
  const std::string sn = inventory.getSerialNumber();
  QEX_LOG_DEBUG(kTag, "Controller [SN %s]: Inside synchronizeLogicalDiskInventory", sn.c_str());
  for (auto& p : previousLogicalDisks) {
    const std::string name = p.getDurableName();
    if (name.empty()) {
      QEX_LOG_DEBUG(kTag, "Controller [SN %s]: Found a logical disk with empty durable name. [LogicalDiskID = %s]",
                    sn.c_str(), p.getLogicalDiskID().c_str());
      continue;
    }
    QEX_LOG_DEBUG(kTag, "Controller [SN %s]: Looking for LD [%s] in latest inventory.", sn.c_str(), name.c_str());
    bool there = false;
    // The scan includes placeholders added in earlier rounds, so a name that occurs twice among
    // the earlier volumes is re-added once.
    for (const auto& v : logicalDisks) there = there || v.getDurableName() == name;
    if (there) {
      QEX_LOG_DEBUG(kTag, "Controller [SN %s]: Found LD [%s] in latest inventory.", sn.c_str(), name.c_str());
    } else if (p.getDeletedEventReceived()) {
      QEX_LOG_DEBUG(kTag, "Controller [SN %s]: Omitting LD [%s] that has received deleted-event. (Device %s)", sn.c_str(),
                    name.c_str(), p.getDeviceMissing() ? "missing" : "not missing");
    } else if (!p.getDeviceMissing()) {
      QEX_LOG_DEBUG(kTag, "Controller [SN %s]: Added placeholder for LD [%s] in latest inventory.", sn.c_str(), name.c_str());
      // Set before the copy is made, so both the earlier record and the placeholder carry the
      // flag.
      p.setDeviceMissing(true);
      logicalDisks.push_back(p);
    } else {
      QEX_LOG_DEBUG(kTag, "Controller [SN %s]: Re-added missing LD [%s] to latest inventory.", sn.c_str(), name.c_str());
      logicalDisks.push_back(p);
    }
  }
}
