// Status-change events of a MegaRAID drive or volume from two of its
// records.
#include "qexMegaRAIDController.h"

#include "qexLog.h"
#include "qexResourceStatus.h"
#include "qexStorageNotifier.h"

namespace {
const char* const TAG = "STOR_MR";

// States in neither this group nor downState, such as QEX_STATE_PREDICTIVE_FAILURE, never lead to
// a drive event in this file, whichever side of the change they are on.
bool upState(QEX_RESOURCE_STATE s) {
  return s == QEX_STATE_ONLINE || s == QEX_STATE_REBUILD || s == QEX_STATE_UNCONFIGURED_BAD;
}
bool downState(QEX_RESOURCE_STATE s) { return s == QEX_STATE_OFFLINE || s == QEX_STATE_FAILED; }
// The bound check lets a value outside the name table be logged as "?" instead of reading past its
// end.
const char* stateName(QEX_RESOURCE_STATE s) { return s < QEX_RESOURCE_STATE_COUNT ? qexResourceStateMap[s] : "?"; }
const char* healthName(QEX_RESOURCE_HEALTH h) {
  return h < QEX_RESOURCE_HEALTH_COUNT ? qexResourceHealthMap[h] : "?";
}
}  // namespace

// Compares state only; health is just logged. Returns true exactly when an event was generated.
// Offline to online gives 540 and online to failed gives 538, but online to rebuild stays within
// the up states and gives only log lines.
bool qexMegaRAIDController::generateEventOnStatusChange(qexDiskInfo* current, qexDiskInfo* previous) {
  QEX_RESOURCE_STATE now = current->getState(), before = previous->getState();
  QEX_RESOURCE_HEALTH healthNow = current->getHealth(), healthBefore = previous->getHealth();
  std::string slot = current->getSlot().empty() ? previous->getSlot() : current->getSlot();
  if (now == before) return false;
  // The earlier location is the fallback, so the event can still name a place when the current
  // record has none.
  std::string location = !current->getPhysicalLocation().empty() ? current->getPhysicalLocation()
                                                                  : previous->getPhysicalLocation();
  std::string serial = getInventory().getSerialNumber();
  QEX_LOG_INFO(TAG,
               "Controller [%s] @ [%s]: Physical Drive @ [%s, %s]: Detected disk status change. [CurrState=%s, "
               "PrevState=%s, CurrHealth=%s, PrevHealth=%s]",
               serial.c_str(), pciLocation.c_str(), slot.c_str(), location.c_str(), stateName(now),
               stateName(before), healthName(healthNow), healthName(healthBefore));
  if (downState(before) && upState(now)) {
    qexStorageNotifier::generateEvent(540, location, false, *current);
    return true;
  }
  if (downState(now) && upState(before)) {
    qexStorageNotifier::generateEvent(538, location, true, *current);
    return true;
  }
  QEX_LOG_INFO(TAG, "Controller [%s] @ [%s]: Physical Drive @ [%s, %s]: Event not generated for status change.",
               serial.c_str(), pciLocation.c_str(), slot.c_str(), location.c_str());
  return false;
}

// For a volume the health decides, not the state: a state change with equal health returns false
// without a log line. Warning to OK gives 683 and OK to critical gives 681, while OK to warning is
// only logged. The 683 therefore does not depend on an earlier 681.
bool qexMegaRAIDController::generateEventOnStatusChange(qexLogicalDiskInfo* current, qexLogicalDiskInfo* previous) {
  QEX_RESOURCE_HEALTH now = current->getHealth(), before = previous->getHealth();
  std::string name = current->getDurableName().empty() ? previous->getDurableName() : current->getDurableName();
  if (now == before) return false;
  std::string serial = getInventory().getSerialNumber();
  QEX_LOG_INFO(TAG,
               "Controller [%s] @ [%s]: Logical Disk [%s]: Detected status change. [CurrState=%s, PrevState=%s, "
               "CurrHealth=%s, PrevHealth=%s]",
               serial.c_str(), pciLocation.c_str(), name.c_str(), stateName(current->getState()),
               stateName(previous->getState()), healthName(now), healthName(before));
  if (now == QEX_HEALTH_OK) {
    qexStorageNotifier::generateEvent(683, false, *current);
    return true;
  }
  if (now == QEX_HEALTH_CRITICAL) {
    qexStorageNotifier::generateEvent(681, true, *current);
    return true;
  }
  QEX_LOG_INFO(TAG, "Controller [%s] @ [%s]: Logical Disk [%s]: Event not generated for status change.",
               serial.c_str(), pciLocation.c_str(), name.c_str());
  return false;
}
