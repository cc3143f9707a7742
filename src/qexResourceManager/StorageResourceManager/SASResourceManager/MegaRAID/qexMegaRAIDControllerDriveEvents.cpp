// What a MegaRAID controller makes of one storelib event of its drives:
// status changes of the live drive records, the drive events and, for an
// insertion or a removal, a fresh inventory pushed to the RMC.
#include "qexMegaRAIDController.h"

#include "qexDeviceText.h"
#include "qexLog.h"
#include "qexMegaRAIDEventRules.h"
#include "qexStorageNotifier.h"

namespace {
const char* const TAG = "STOR_MR";
using namespace qexMegaRAIDEventRules;

// Good leads towards event 540, Bad towards event 538, and None ends the handling without an
// event.
enum class Group { Good, Bad, None };

// The state a drive-state code of event 114 gives, and its group.
Group driveStateOf(uint32_t code, QEX_RESOURCE_STATE& state) {
  // Only the low 16 bits are compared, so a code such as 0x00020018 is read as 0x18 and gives
  // QEX_STATE_ONLINE in group Good.
  switch (code & 0xFFFF) {
    case 0x00: case 0x02: case 0x18: case 0x20: case 0x40: state = QEX_STATE_ONLINE; return Group::Good;
    case 0x14: state = QEX_STATE_REBUILD; return Group::Good;
    case 0x01: state = QEX_STATE_UNCONFIGURED_BAD; return Group::Bad;
    case 0x10: state = QEX_STATE_OFFLINE; return Group::Bad;
    case 0x11: state = QEX_STATE_FAILED; return Group::Bad;
    default: state = QEX_STATE_UNKNOWN; return Group::None;
  }
}

// The push is requested before the cache is invalidated, so that the request is already in place
// when the rebuild comes.
void requestPushedRebuild() {
  qexStorageNotifier::sendInventorytToRMCOnCacheBuild();
  qexStorageNotifier::invalidateInventoryCache();
}
}  // namespace

// The info text is put on the drive record before the notifier gets that record. Event 540 stores
// an empty text, so that a drive reported as good does not carry the text of an earlier failure.
void qexMegaRAIDController::raiseDriveEvent(int eventID, bool service, QEX_SAS_EVENT_DETAIL* event,
                                            qexDiskInfo& drive) {
  std::string location = drive.getPhysicalLocation();
  drive.setEventInfoString(eventID == 540 ? "" : getAddEventInfo(event));
  qexStorageNotifier::generateEvent(eventID, location, service, drive);
}

// Finds the live record the event belongs to and then chooses a reaction by event class and code.
// The branches compare the drive's event health with the new condition, so a condition already
// reported normally leads to no second event. Code 114 is passed on to changeDriveState and code
// 91 to insertDrive.
void qexMegaRAIDController::analyzeDriveEvent(QEX_SAS_EVENT_DETAIL* event) {
  QEX_LOG_DEBUG(TAG, "Analyzing PD event (0x%x) for controller [%s].", event->eventCode,
                event->controllerSerialNumber.c_str());
  // An index that becomes negative as an int makes the slot invalid. The key then stays empty and
  // the drive can be matched by its serial number only.
  int enclosure = static_cast<int>(event->enclosureIndex);
  int slot = static_cast<int>(event->slotNumber);
  bool validSlot = enclosure >= 0 && slot >= 0;
  char key[50] = "";
  if (validSlot)
    std::snprintf(key, sizeof key, "%d:%d", enclosure, slot);
  else
    QEX_LOG_DEBUG(TAG, "MegaRAID [%s]: Disk slot information from AEN callback (%d:%d) not valid.",
                  pciLocation.c_str(), enclosure, slot);
  // An insertion is handled before the list is checked and searched, because a new drive may have
  // no record yet and may even be the first one in an empty list.
  if (event->eventCode == 91) {
    insertDrive(event, enclosure, slot, validSlot, key);
    return;
  }
  if (physicalDrives.empty()) return;
  qexDiskInfo* drive = nullptr;
  for (qexDiskInfo& d : physicalDrives) {
    // Two empty serial numbers must not count as equal, or an event without a serial number would
    // hit the first record without one. Either the serial number or the slot is enough, and the
    // first record in list order that meets one of them is taken.
    bool bySerial = !d.getSerialNumber().empty() && !event->driveSerialNumber.empty() &&
                    d.getSerialNumber() == event->driveSerialNumber;
    if (bySerial || (validSlot && d.getSlot() == key)) {
      drive = &d;
      break;
    }
  }
  int32_t cls = event->eventClass;
  // Without a record there is nothing to update and no event is raised; the three serious classes
  // at least leave a line in the log.
  if (!drive) {
    if (cls == CLASS_WARNING || cls == CLASS_CRITICAL || cls == CLASS_FATAL)
      QEX_LOG_INFO(TAG, "Ignoring CRITICAL/FATAL/WARNING event (%d, %d) received for PD [%s] @ slot [%d] absent in QEX "
                   "inventory.", static_cast<int>(event->eventCode), cls,
                   qexDeviceText::forLog(event->driveSerialNumber).c_str(), slot);
    return;
  }
  // Read before any branch changes the record, so the comparisons below see the condition from
  // before this event. discoverPhysicalDiskInventory carries the event health over to rebuilt
  // records, which lets the duplicate checks work across a rebuild.
  QEX_RESOURCE_HEALTH health = drive->getEventHealth();
  uint32_t code = event->eventCode;
  // The serial numbers as the log shows them.
  const std::string ctrlSerialText = qexDeviceText::forLog(event->controllerSerialNumber);
  const std::string serialText = qexDeviceText::forLog(event->driveSerialNumber);
  // These pointers stay valid because the two strings they point into live until the method
  // returns.
  const char* ctrlSerial = ctrlSerialText.c_str();
  const char* serial = serialText.c_str();
  if (cls == CLASS_WARNING && code == 96) {
    if (health == QEX_HEALTH_WARNING) {
      QEX_LOG_INFO(TAG, "Ignoring WARNING event as device is already in BAD state");
      return;
    }
    setStatus(*drive, QEX_STATE_PREDICTIVE_FAILURE, QEX_HEALTH_WARNING);
    raiseDriveEvent(539, true, event, *drive);
  } else if ((cls == CLASS_INFO || cls == CLASS_WARNING) && code == 87) {
    QEX_LOG_INFO(TAG, "Error reported on PD [%s] @ slot [%d] for controller [%s].", serial, slot, ctrlSerial);
    // Code 87 and code 96 lead to the same event 539, so whichever comes second finds the warning
    // health and is dropped.
    if (health == QEX_HEALTH_WARNING) {
      QEX_LOG_INFO(TAG, "Ignoring WARNING event as device is already in BAD state");
      return;
    }
    setStatus(*drive, QEX_STATE_PREDICTIVE_FAILURE, QEX_HEALTH_WARNING);
    if (cls == CLASS_INFO)
      QEX_LOG_INFO(TAG, "Reporting predictive failure event on PD [%s] @ slot [%d] for controller [%s].", serial, slot,
                   ctrlSerial);
    else
      QEX_LOG_INFO(TAG, "Reporting predictive failure event on PD [%s] @ slot [%d] for controller [%s]", serial, slot,
                   ctrlSerial);
    raiseDriveEvent(539, true, event, *drive);
  } else if ((cls == CLASS_INFO || cls == CLASS_WARNING) && code == 112) {
    // The offline state is recorded before the health check, so a drive that had already failed is
    // still shown as offline once it is pulled.
    drive->setEventState(QEX_STATE_OFFLINE);
    drive->setState(QEX_STATE_OFFLINE);
    QEX_LOG_INFO(TAG, "QEX has realized that PD has been removed");
    // A drive already critical gets no second 538, but its removal still changes the inventory, so
    // the push is requested on this path too.
    if (health == QEX_HEALTH_CRITICAL) {
      requestPushedRebuild();
      return;
    }
    drive->setEventHealth(QEX_HEALTH_CRITICAL);
    drive->setHealth(QEX_HEALTH_CRITICAL);
    requestPushedRebuild();
    raiseDriveEvent(538, false, event, *drive);
  } else if (cls == CLASS_INFO && code == 114) {
    changeDriveState(event, *drive);
  } else if (cls == CLASS_CRITICAL || cls == CLASS_FATAL) {
    // The event code plays no part in this branch. A critical event with code 112, for example,
    // ends here, since the removal branch takes only the info and warning classes.
    QEX_LOG_DEBUG(TAG, "Critical or fatal PD event (0x%x) on PD [%s].", code, serial);
    // While forwardAll() returns true the duplicate check is off, and a drive that is already
    // critical raises 538 again.
    if (health == QEX_HEALTH_CRITICAL && !forwardAll()) {
      QEX_LOG_INFO(TAG, "Ignoring FATAL event as device already in CRITICAL state.");
      return;
    }
    setStatus(*drive, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL);
    QEX_LOG_DEBUG(TAG, "Raising drive failure event for PD [%s].", serial);
    raiseDriveEvent(538, true, event, *drive);
  }
}

// Stores the new state first, even if no event follows, and then lets the group and the earlier
// event health decide. With newState 0x11, a drive whose event health is QEX_HEALTH_OK goes on to
// event 538, while one already critical only has its state updated.
void qexMegaRAIDController::changeDriveState(QEX_SAS_EVENT_DETAIL* event, qexDiskInfo& drive) {
  QEX_LOG_INFO(TAG, "QEX has realized that PD status has been changed New status: %d", static_cast<int>(event->newState));
  QEX_RESOURCE_STATE state = QEX_STATE_UNKNOWN;
  Group group = driveStateOf(event->newState, state);
  drive.setEventState(state);
  drive.setState(state);
  QEX_RESOURCE_HEALTH health = drive.getEventHealth();
  switch (group) {
    // A code outside the table, such as 0x03, has set the state to QEX_STATE_UNKNOWN by now, but
    // the health is left as it was.
    case Group::None:
      QEX_LOG_INFO(TAG, "State variable not recognized by QEX SAS RM. Skipping the event");
      return;
    case Group::Good:
      if (health == QEX_HEALTH_OK) {
        QEX_LOG_INFO(TAG, "Skipping the event as fru is already OK");
        return;
      }
      drive.setEventHealth(QEX_HEALTH_OK);
      drive.setHealth(QEX_HEALTH_OK);
      QEX_LOG_DEBUG(TAG, "Raising drive OK event.");
      raiseDriveEvent(540, false, event, drive);
      return;
    case Group::Bad:
      if (health == QEX_HEALTH_CRITICAL) {
        QEX_LOG_INFO(TAG, "Skipping the event as fru is already BAD state");
        return;
      }
      // Every bad code is passed on as QEX_STATE_FAILED here, including 0x01 and 0x10, for which
      // driveStateOf gave a different state.
      setStatus(drive, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL);
      QEX_LOG_DEBUG(TAG, "Raising drive failure event.");
      raiseDriveEvent(538, true, event, drive);
      return;
  }
}

// Builds a record for the new drive from the controller's storelib records, puts it into
// physicalDrives and reports it. The event is raised from the local copy, so it does not depend on
// where the record ends up in the list.
void qexMegaRAIDController::insertDrive(QEX_SAS_EVENT_DETAIL* event, int enclosure, int slot, bool validSlot,
                                        const std::string& key) {
  qexDiskInfo added;
  std::vector<qexStoreLibInterface::PD_INFO> records =
      qexStoreLibInterface::getInstance().getPDInventoryForCtrl(controllerId);
  qexStoreLibInterface::PD_INFO* found = nullptr;
  // The drive is looked up by enclosure and slot, not by serial number. The casts turn -1 into
  // 0xFFFFFFFF, so an invalid index can match only a record that holds that same value.
  for (qexStoreLibInterface::PD_INFO& pd : records)
    if (pd.enclosureDeviceId == static_cast<uint32_t>(enclosure) && pd.slotNumber == static_cast<uint32_t>(slot)) {
      found = &pd;
      break;
    }
  // Leaving here changes nothing: the list stays as it is and neither an event nor a push is
  // requested.
  if (!found) {
    QEX_LOG_WARNING(TAG, "Unable to fetch inventory of newly inserted drive [Slot %d]; No drive event will be generated.",
                    slot);
    return;
  }
  discoverPhysicalDiskAttributes(added, *found);
  QEX_LOG_INFO(TAG, "QEX has realized that PD has been inserted to existing  location");
  int eventID = 540;
  // A drive that is already critical when inserted is reported with 538 and a sentence naming its
  // state, instead of the 540 of a usable drive.
  if (added.getHealth() == QEX_HEALTH_CRITICAL) {
    QEX_RESOURCE_STATE state = added.getState();
    // The range check keeps a state outside the enumeration from indexing past the end of the name
    // table.
    std::string sentence = std::string("Drive is in ") +
                           (state < QEX_RESOURCE_STATE_COUNT ? qexResourceStateMap[state] : "Unknown") + " state";
    added.setEventInfoString(getAddEventInfo(event, sentence));
    eventID = 538;
  } else {
    added.setEventInfoString("");
    QEX_LOG_DEBUG(TAG, "Raising drive inserted event.");
  }
  std::string location = added.getPhysicalLocation();
  bool replaced = false;
  // A record with the same slot text is overwritten, so a swapped drive takes the place of its
  // predecessor. With an invalid slot the key is empty and says nothing about the place, so the
  // record is appended.
  if (validSlot)
    for (qexDiskInfo& d : physicalDrives)
      if (d.getSlot() == key) {
        d = added;
        replaced = true;
        break;
      }
  if (!replaced) physicalDrives.push_back(added);
  qexStorageNotifier::generateEvent(eventID, location, false, added);
  requestPushedRebuild();
}
