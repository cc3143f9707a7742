// What a MegaRAID controller makes of one storelib event of its volumes,
// itself or its battery: status changes of the live records, numbered
// events and inventory refresh requests. Drive events are in
// qexMegaRAIDControllerDriveEvents.cpp.
#include "qexMegaRAIDController.h"

#include "qexLog.h"
#include "qexMegaRAIDEventRules.h"
#include "qexLogicalDiskExtInfo.h"
#include "qexMegaRAIDConsistencyCheckEventHandler.h"
#include "qexMegaRAIDLogicalDiskConsistencyCheckState.h"
#include "qexStorageNotifier.h"

namespace {
const char* const TAG = "STOR_MR";
using Lock = std::lock_guard<std::recursive_mutex>;
using namespace qexMegaRAIDEventRules;

bool among(uint32_t value, std::initializer_list<uint32_t> list) {
  for (uint32_t v : list)
    if (v == value) return true;
  return false;
}
}  // namespace

void qexMegaRAIDController::analyzeAndGenerateEvent(QEX_SAS_EVENT_DETAIL* event) {
  // Held for the whole analysis, since the branches change the live records and
  // getPhyDiskListForLD expects its caller to hold it.
  Lock guard(controllerMutex);
  const std::string& locale = event->eventLocale;
  // The locale text alone picks the branch; an event with another locale is dropped without a log
  // line.
  if (locale == "LD_EVENT")
    analyzeVolumeEvent(event);
  else if (locale == "PD_EVENT")
    analyzeDriveEvent(event);
  else if (locale == "CTRL_EVENT")
    analyzeControllerEvent(event);
  else if (locale == "BBU_EVENT")
    analyzeBatteryEvent(event);
}

void qexMegaRAIDController::raiseVolumeEvent(int eventID, QEX_SAS_EVENT_DETAIL* event, qexLogicalDiskInfo& volume) {
  // The text goes onto the live volume first, because the record sent with the event is a copy
  // taken below.
  volume.setEventInfoString(getAddEventInfo(event));
  std::vector<qexDiskInfo> drives;
  getPhyDiskListForLD(volume, drives);
  qexLogicalDiskExtInfo record;
  record.logicalDiskInfo = volume;
  record.physicalDiskInfoList = drives;
  qexStorageNotifier::generateEvent(eventID, false, record);
}

void qexMegaRAIDController::raiseControllerEvent(int eventID, bool service, QEX_SAS_EVENT_DETAIL* event) {
  inventory.setEventInfoString(getAddEventInfo(event));
  qexStorageNotifier::generateEvent(eventID, inventory.getPhysicalLocation(), service, inventory);
}

void qexMegaRAIDController::analyzeVolumeEvent(QEX_SAS_EVENT_DETAIL* event) {
  uint32_t code = event->eventCode;
  int32_t cls = event->eventClass;
  // Handled before the lookup, so it takes effect even when logicalDisks holds no volume with this
  // target.
  if (code == 138) {
    qexStorageNotifier::sendInventorytToRMCOnCacheBuild();
    qexStorageNotifier::invalidateInventoryCache();
    return;
  }
  // Volume IDs are kept as text, so the numeric target is turned into decimal digits to compare: 3
  // becomes "3".
  std::string target = std::to_string(static_cast<int>(event->logicalDiskTargetId));
  bool matched = false;
  for (qexLogicalDiskInfo& volume : logicalDisks) {
    if (volume.getLogicalDiskID() != target) continue;
    // Consistency-check codes come first and end the analysis, whatever class the event has; the
    // class rules below see just the codes that the handler turns down.
    if (qexMegaRAIDConsistencyCheckEventHandler::processConsistencyCheckEvents(this, volume, event)) return;
    matched = true;
    // The health before this event. The branches compare against it so that a repeated report does
    // not raise the same event again.
    QEX_RESOURCE_HEALTH health = volume.getEventHealth();
    if (cls == CLASS_INFO) {
      if (code == 139) {
        // The record stays in the list and is just marked; no numbered event is raised here.
        volume.setDeletedEventReceived(true);
        QEX_LOG_DEBUG(TAG, "Invalidate cache as LD has been deleted");
        qexStorageNotifier::invalidateInventoryCache();
        return;
      }
      if (code == 249 && health != QEX_HEALTH_OK) {
        setStatus(volume, QEX_STATE_OPTIMAL, QEX_HEALTH_OK);
        raiseVolumeEvent(683, event, volume);
      } else {
        QEX_LOG_INFO(TAG, "Ignoring event ID %d  INFO event as device is already in OK state", static_cast<int>(code));
      }
    } else if (cls == CLASS_WARNING) {
      // Acts only on a volume in neither warning nor critical health, so a late 250 cannot lift a
      // critical volume back to warning.
      if (code == 250 && health != QEX_HEALTH_CRITICAL && health != QEX_HEALTH_WARNING) {
        setStatus(volume, QEX_STATE_PARTIALLY_DEGRADED, QEX_HEALTH_WARNING);
        raiseVolumeEvent(681, event, volume);
      } else {
        QEX_LOG_INFO(TAG, "Ignoring WARNING event as device is already in BAD state");
      }
    } else if (cls == CLASS_CRITICAL || cls == CLASS_FATAL) {
      // From OK health, 251 sets DEGRADED with warning health and raises 681; a following 252 sets
      // OFFLINE with critical health and raises 681 again. A second 252 is then ignored unless
      // forwardAll() holds.
      if (code == 251 && health != QEX_HEALTH_WARNING && health != QEX_HEALTH_CRITICAL) {
        setStatus(volume, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING);
        raiseVolumeEvent(681, event, volume);
      } else if (code == 252 && health != QEX_HEALTH_CRITICAL) {
        setStatus(volume, QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL);
        raiseVolumeEvent(681, event, volume);
      } else if (forwardAll()) {
        // Reached when the rules above did not apply but forwardAll() wants the event raised. A
        // repeated 251 or 252 keeps the volume's present status; other codes mark it failed.
        if (code != 251 && code != 252) setStatus(volume, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL);
        raiseVolumeEvent(681, event, volume);
      } else {
        QEX_LOG_INFO(TAG, "Ignoring FATAL event as device already in CRITICAL state.");
      }
    }
  }
  // Of the events without a matching volume, just these two codes in the two severe classes are
  // logged; the others end silently.
  if (!matched && (cls == CLASS_CRITICAL || cls == CLASS_FATAL) && (code == 251 || code == 252))
    QEX_LOG_WARNING(TAG, "Ignoring CRITICAL/FATAL event (%d, %d) received for VD[%d] absent in QEX inventory.",
                    static_cast<int>(code), cls, static_cast<int>(event->logicalDiskTargetId));
}

void qexMegaRAIDController::analyzeControllerEvent(QEX_SAS_EVENT_DETAIL* event) {
  int32_t cls = event->eventClass;
  QEX_RESOURCE_HEALTH health = inventory.getEventHealth();
  if (cls == CLASS_INFO) {
    // Among informational events only these four codes can bring the controller back to OK; others
    // leave it as it is.
    if (!among(event->eventCode, {12, 452, 505, 511})) return;
    // Unknown health is not OK, so a recovery code still sets the status and raises 397 then.
    if (health == QEX_HEALTH_OK) {
      QEX_LOG_INFO(TAG, "Dropping the event as Device already in OK state.");
      return;
    }
    setStatus(inventory, QEX_STATE_RUNNING, QEX_HEALTH_OK);
    raiseControllerEvent(397, false, event);
    return;
  }
  if (cls != CLASS_CRITICAL && cls != CLASS_FATAL && cls != CLASS_DEAD) return;
  // Once critical, further severe events are dropped unless forwardAll() holds; a controller in
  // warning health still moves on to critical.
  if (health == QEX_HEALTH_CRITICAL && !forwardAll()) {
    QEX_LOG_INFO(TAG, "Dropping the event (%d, %d) as the controller [%s] is already in CRITICAL state.",
                 static_cast<int>(event->eventCode), cls, event->controllerSerialNumber.c_str());
    return;
  }
  // The code plays no part here: a severe class is enough to mark the controller failed.
  setStatus(inventory, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL);
  raiseControllerEvent(398, true, event);
}

void qexMegaRAIDController::analyzeBatteryEvent(QEX_SAS_EVENT_DETAIL* event) {
  uint32_t code = event->eventCode;
  int eventID = 0;
  // Codes change the controller's status unless their group clears this: 146 and 142 both raise
  // 1179, but 142 leaves the status alone.
  bool degrade = true;
  if (among(code, {146, 154, 200, 211, 330})) {
    eventID = 1179;
  } else if (among(code, {142, 253, 307, 378})) {
    eventID = 1179;
    degrade = false;
  } else if (among(code, {150, 161})) {
    eventID = 1181;
  } else if (among(code, {145, 431})) {
    eventID = 1182;
  } else if (code == 386) {
    eventID = 1183;
  } else {
    QEX_LOG_DEBUG(TAG, "Ignoring BBU event (%d: %s) class [%d] received for controller [%s].", static_cast<int>(code),
                  event->description.c_str(), event->eventClass, event->controllerSerialNumber.c_str());
    return;
  }
  QEX_RESOURCE_HEALTH health = inventory.getEventHealth();
  // Lowers the health only from a better or unknown one, so a critical controller is not lifted to
  // warning.
  if (degrade && health != QEX_HEALTH_CRITICAL && health != QEX_HEALTH_WARNING)
    setStatus(inventory, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING);
  // Raised even when the status did not change, unlike the controller events above: two events 150
  // in a row raise 1181 twice.
  raiseControllerEvent(eventID, false, event);
}
