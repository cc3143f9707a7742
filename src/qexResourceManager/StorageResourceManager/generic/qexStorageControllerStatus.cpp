// Controller status from its ports, the controller event texts, and the
// controller and drive status events.
#include "qexStorageNotifier.h"
#include "qexControllerStatusRule.h"
#include "qexLog.h"
#include "qexStorageController.h"

namespace {

constexpr const char* kTag = "STOR_CTLR";
constexpr const char* kInvalidLocation = "FFFFFFFFFFFFFFFF";
constexpr int kEventControllerOk = 397;
constexpr int kEventControllerCritical = 398;
constexpr int kEventDriveFailed = 538;
constexpr int kEventDrivePredictive = 539;
constexpr int kEventDriveRunning = 540;

// Sixteen F characters count as no location, just like an empty string.
bool validLocation(const std::string& location) { return !location.empty() && location != kInvalidLocation; }

std::string name(int state) { return qexStatusInfo::stateName(state); }
std::string healthName(int health) { return qexStatusInfo::healthName(health); }

// The controller event of a health change: 397 back to OK, 398 on becoming
// Critical; a change through Warning raises it only when the last event
// raised was the other one (or none).
int controllerEvent(int prev, int cur, int32_t last) {
  // Example: OK to Critical gives 398 and last becomes 1. Critical to Warning gives 0 and leaves
  // last alone. From there, a return to Critical gives 0 because 398 was the last event, while a
  // move to OK gives 397.
  if (prev == QEX_HEALTH_CRITICAL && cur == QEX_HEALTH_OK) return kEventControllerOk;
  if (prev == QEX_HEALTH_OK && cur == QEX_HEALTH_CRITICAL) return kEventControllerCritical;
  if (prev == QEX_HEALTH_WARNING && cur == QEX_HEALTH_CRITICAL && last != 1) return kEventControllerCritical;
  if (prev == QEX_HEALTH_WARNING && cur == QEX_HEALTH_OK && last != 0) return kEventControllerOk;
  return 0;
}

}  // namespace

// Works out state, health and text from a copy of the inventory and locks only to store them.
// Callers such as processDeviceRemoval already hold controllerMutex, which works because the mutex
// is recursive.
int32_t qexStorageController::computeControllerStatus() {
  qexStorageControllerInfo record = getInventory();
  std::vector<uint8_t> states;
  for (const auto& port : record.getControllerPortVector()) states.push_back(port.getState());
  qexControllerStatusRule::Status s = qexControllerStatusRule::fromPortStates(states);
  std::string text = formatControllerEventInfoString(static_cast<STORAGE_EVENT_INFO_TYPE>(s.text));
  std::lock_guard<std::recursive_mutex> guard(controllerMutex);
  inventory.setState(static_cast<QEX_RESOURCE_STATE>(s.state));
  inventory.setHealth(static_cast<QEX_RESOURCE_HEALTH>(s.health));
  inventory.setEventInfoString(text);
  return 0;
}

std::string qexStorageController::formatControllerEventInfoString(STORAGE_EVENT_INFO_TYPE type) {
  // The port count is fetched for the critical text only; other types pass 0.
  size_t ports = type == STORAGE_EVENT_INFO_CRITICAL ? getInventory().getControllerPortListSize() : 0;
  return qexControllerStatusRule::eventText(static_cast<qexControllerStatusRule::TextType>(type), ports);
}

uint64_t qexStorageController::getMaxSupportedControllerPorts() { return 0; }

// Returns true only when an event was raised, which pollPorts uses to decide on invalidating the
// cache. The previous record is left to the caller to update.
bool qexStorageController::generateEventOnStatusChange() {
  std::lock_guard<std::recursive_mutex> guard(controllerMutex);
  const int cur = inventory.getHealth(), prev = previousInventory.getHealth();
  const std::string location = previousInventory.getPhysicalLocation();
  // Health alone triggers the event; a state change with equal health is ignored. Both records
  // must hold the same valid location, so a baseline that was never filled, or that describes
  // another place, raises nothing.
  if (cur == prev || !validLocation(location) || location != inventory.getPhysicalLocation() ||
      previousInventory.getState() == QEX_STATE_UNKNOWN)
    return false;
  const std::string cs = name(inventory.getState()), ps = name(previousInventory.getState());
  const std::string ch = healthName(cur), ph = healthName(prev);
  QEX_LOG_INFO(kTag, "%s: Detected controller status change. [CurrState=%s, PrevState=%s, CurrHealth=%s, PrevHealth=%s]",
               location.c_str(), cs.c_str(), ps.c_str(), ch.c_str(), ph.c_str());
  int event = controllerEvent(prev, cur, lastControllerStatusEvent);
  if (event == 0) {
    QEX_LOG_INFO(kTag, "%s: Event not generated for controller status change. [CurrState=%s, PrevState=%s, CurrHealth=%s, PrevHealth=%s]",
                 location.c_str(), cs.c_str(), ps.c_str(), ch.c_str(), ph.c_str());
    return false;
  }
  // 0 stands for the OK event and 1 for the critical one, the values controllerEvent tests. It
  // changes only when an event is raised, so passing through Warning does not erase the memory.
  lastControllerStatusEvent = event == kEventControllerOk ? 0 : 1;
  qexStorageNotifier::generateEvent(event, location, event == kEventControllerCritical, inventory);
  return true;
}

// Takes no lock itself; the callers in the polling code hold controllerMutex.
bool qexStorageController::generateEventOnStatusChange(qexDiskInfo* current, qexDiskInfo* previous) {
  const int ps = previous->getState(), ph = previous->getHealth();
  const int cs = current->getState(), chh = current->getHealth();
  const std::string oldLoc = previous->getPhysicalLocation(), newLoc = current->getPhysicalLocation();
  std::string drive = previous->getOSSCSILink();
  if (drive.empty()) drive = current->getOSSCSILink();
  // For drives the state decides: a change of health alone raises no event.
  if (cs == ps) return false;
  std::string location;
  // The new location overrides the old when both are valid. The old one still serves for a drive
  // whose current record has lost its location.
  if (validLocation(oldLoc)) location = oldLoc;
  if (validLocation(newLoc)) location = newLoc;
  const std::string csn = name(cs), psn = name(ps), chn = healthName(chh), phn = healthName(ph);
  if (location.empty()) {
    QEX_LOG_DEBUG(kTag, "%s: Invalid physical location detected. [OldLoc=%s, NewLoc=%s, CurrState=%s, PrevState=%s, CurrHealth=%s, PrevHealth=%s]",
                  drive.c_str(), oldLoc.c_str(), newLoc.c_str(), csn.c_str(), psn.c_str(), chn.c_str(), phn.c_str());
    return false;
  }
  QEX_LOG_INFO(kTag, "%s: %s - Detected disk status change. [CurrState=%s, PrevState=%s, CurrHealth=%s, PrevHealth=%s]",
               drive.c_str(), oldLoc.c_str(), csn.c_str(), psn.c_str(), chn.c_str(), phn.c_str());
  // Offline counts as a failure only when the drive was working before: Running to Offline gives
  // 538, whereas Failed to Offline gives 0. Failed gives 538 from any other state.
  int event = 0;
  if (cs == QEX_STATE_RUNNING) {
    // Clears the text in the caller's record before it is passed to generateEvent, so a recovered
    // drive does not carry its old failure text.
    current->setEventInfoString("");
    event = kEventDriveRunning;
  } else if (cs == QEX_STATE_PREDICTIVE_FAILURE) {
    event = kEventDrivePredictive;
  } else if (cs == QEX_STATE_FAILED ||
             (cs == QEX_STATE_OFFLINE && (ps == QEX_STATE_PREDICTIVE_FAILURE || ps == QEX_STATE_RUNNING))) {
    event = kEventDriveFailed;
  }
  if (event == 0) {
    QEX_LOG_INFO(kTag, "%s: Event not generated for disk status change.", drive.c_str());
    return false;
  }
  // The third argument is true for the failed and predictive events and false for a drive that is
  // running again.
  qexStorageNotifier::generateEvent(event, location, event != kEventDriveRunning, *current);
  return true;
}
