// The SmartRAID controller's change detection (a push of the whole inventory
// when drives or volumes changed) and its drive and volume status events.
#include "qexStorageNotifier.h"
#include "qexLog.h"
#include "qexSmartRAIDController.h"

namespace {

// Compares the controller's current drive and volume lists with the copies kept from the previous
// pass and turns differences into inventory pushes or numbered events. The two push methods look
// at what a drive or volume is (serial number, capacity, RAID level and the like) and ignore its
// status, while the two status methods take one current and one previous record and decide on
// status. The comparison works if the previous list was filled before the current one was rebuilt;
// called with two equal lists, the push methods find nothing.
constexpr const char* kTag = "STOR_SR";

// The text of sixteen F characters counts as no location, like an empty one. Otherwise two drives
// without a location could match each other on that text.
bool locationKnown(const std::string& location) { return !location.empty() && location != "FFFFFFFFFFFFFFFF"; }

// State and health are left out, so a drive that merely fails is not an inventory change, while a
// changed revision is.
bool sameIdentity(const qexDiskInfo& a, const qexDiskInfo& b) {
  return a.getSerialNumber() == b.getSerialNumber() && a.getModel() == b.getModel() &&
         a.getRevision() == b.getRevision() && a.getProtocol() == b.getProtocol() &&
         a.getCapacityBytes() == b.getCapacityBytes() && a.getMediaType() == b.getMediaType() &&
         a.getPartNumber() == b.getPartNumber();
}

// Whether every drive of `walked` with a known place has its counterpart in `other`.
bool allFound(int pass, const std::vector<qexDiskInfo>& walked, const std::vector<qexDiskInfo>& other) {
  QEX_LOG_DEBUG(kTag, "Looking for changes in PD inventory (Pass %d)...", pass);
  for (size_t i = 0; i < walked.size(); i++) {
    const qexDiskInfo& d = walked[i];
    std::string location = d.getPhysicalLocation(), slot = d.getSlot();
    bool useLocation = locationKnown(location), useSlot = slot != "-1";
    // A drive with neither a location nor a slot, such as location "" and slot "-1", cannot be
    // paired with anything. It is skipped instead of counted as missing, which would cause a push
    // at every pass.
    if (!useLocation && !useSlot) {
      QEX_LOG_DEBUG(kTag, "Skipping disk @ index %zu due to invalid location info. [%s, %s]", i, location.c_str(),
                    slot.c_str());
      continue;
    }
    bool found = false;
    // Either place is enough to pair two records, but the identity must agree as well. A different
    // drive in the same bay is therefore not a counterpart.
    for (const qexDiskInfo& e : other)
      if (((useLocation && e.getPhysicalLocation() == location) || (useSlot && e.getSlot() == slot)) &&
          sameIdentity(d, e)) {
        found = true;
        break;
      }
    if (!found) return false;
  }
  return true;
}

}  // namespace

// Each direction sees one kind of change: pass 1 finds drives that have gone, pass 2 finds drives
// that are new. A drive exchanged in its bay shows up in both.
void qexSmartRAIDController::requestInventoryPushToRMCOnPhysicalDiskChange() {
  if (!allFound(1, previousPhysicalDrives, physicalDrives)) qexStorageNotifier::sendInventorytToRMCOnCacheBuild();
  if (!allFound(2, physicalDrives, previousPhysicalDrives)) qexStorageNotifier::sendInventorytToRMCOnCacheBuild();
}

void qexSmartRAIDController::requestInventoryPushToRMCOnLogicalDiskChange() {
  for (const qexLogicalDiskInfo& v : logicalDisks) {
    bool found = false;
    for (const qexLogicalDiskInfo& p : previousLogicalDisks)
      if (p.getDurableName() == v.getDurableName() && p.getCapacityBytes() == v.getCapacityBytes() &&
          p.getRAIDLevel() == v.getRAIDLevel()) {
        found = true;
        break;
      }
    // One new or changed volume is enough for a push, so the search ends here. A volume that keeps
    // its durable name but grows from 100 to 200 bytes has no match and gets here.
    if (!found) {
      qexStorageNotifier::sendInventorytToRMCOnCacheBuild();
      return;
    }
  }
}

// Returns true when an event was sent. The change of state decides; health is read for the log
// line alone.
bool qexSmartRAIDController::generateEventOnStatusChange(qexDiskInfo* current, qexDiskInfo* previous) {
  QEX_RESOURCE_STATE state = current->getState(), lastState = previous->getState();
  QEX_RESOURCE_HEALTH health = current->getHealth(), lastHealth = previous->getHealth();
  std::string location = current->getPhysicalLocation();
  // The previous record supplies a place that the current one lacks, so that the log and the event
  // can still name the drive's position.
  if (location.empty()) location = previous->getPhysicalLocation();
  std::string slot = current->getSlot();
  if (slot.empty()) slot = previous->getSlot();
  // A change of health with an unchanged state ends here without log or event.
  if (state == lastState) return false;
  std::string serial = getInventory().getSerialNumber();
  QEX_LOG_INFO(kTag,
               "Controller [%s] @ [%s]: Physical Drive @ [%s, %s]: Detected disk status change. [CurrState=%s, "
               "PrevState=%s, CurrHealth=%s, PrevHealth=%s]",
               serial.c_str(), pciLocation.c_str(), slot.c_str(), location.c_str(), qexResourceStateMap[state],
               qexResourceStateMap[lastState], qexResourceHealthMap[health], qexResourceHealthMap[lastHealth]);
  int event = 0;
  bool service = true;
  // The states differ at this point, so this is a return to RUNNING from some other state, UNKNOWN
  // included. It is the one drive event here sent with the service flag off.
  if (state == QEX_STATE_RUNNING) {
    event = 540;
    service = false;
  } else if (state == QEX_STATE_PREDICTIVE_FAILURE) {
    event = 539;
  } else if ((state == QEX_STATE_FAILED && lastState != QEX_STATE_OFFLINE) ||
             (state == QEX_STATE_OFFLINE &&
              (lastState == QEX_STATE_PREDICTIVE_FAILURE || lastState == QEX_STATE_RUNNING))) {
    // FAILED and OFFLINE count as one failure when they follow each other: RUNNING to FAILED gives
    // 538, and a later FAILED to OFFLINE gives nothing. UNKNOWN to OFFLINE gives nothing either,
    // whereas UNKNOWN to FAILED gives 538.
    event = 538;
  } else {
    QEX_LOG_INFO(kTag, "Controller [%s] @ [%s]: Physical Drive @ [%s, %s]: Event not generated for status change.",
                 serial.c_str(), pciLocation.c_str(), slot.c_str(), location.c_str());
    return false;
  }
  qexStorageNotifier::generateEvent(event, location, service, *current);
  return true;
}

// For volumes the change of health decides, not the change of state as for drives. From OK to
// WARNING is logged without an event, and from WARNING to CRITICAL then sends 681.
bool qexSmartRAIDController::generateEventOnStatusChange(qexLogicalDiskInfo* current, qexLogicalDiskInfo* previous) {
  QEX_RESOURCE_STATE state = current->getState(), lastState = previous->getState();
  QEX_RESOURCE_HEALTH health = current->getHealth(), lastHealth = previous->getHealth();
  std::string name = current->getDurableName();
  if (name.empty()) name = previous->getDurableName();
  if (health == lastHealth) return false;
  std::string serial = getInventory().getSerialNumber();
  QEX_LOG_INFO(kTag,
               "Controller [%s] @ [%s]: Logical Disk [%s]: Detected status change. [CurrState=%s, PrevState=%s, "
               "CurrHealth=%s, PrevHealth=%s]",
               serial.c_str(), pciLocation.c_str(), name.c_str(), qexResourceStateMap[state],
               qexResourceStateMap[lastState], qexResourceHealthMap[health], qexResourceHealthMap[lastHealth]);
  if (health == QEX_HEALTH_OK) {
    qexStorageNotifier::generateEvent(683, false, *current);
  } else if (health == QEX_HEALTH_CRITICAL) {
    qexStorageNotifier::generateEvent(681, true, *current);
  } else {
    QEX_LOG_INFO(kTag, "Controller [%s] @ [%s]: Logical Disk [%s]: Event not generated for status change.",
                 serial.c_str(), pciLocation.c_str(), name.c_str());
    return false;
  }
  return true;
}
