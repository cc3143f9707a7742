/*
 * Polls the link status of the Ethernet ports on its own thread and turns changes into event ids
 * for the attached observers. Each pass reads a port's current status, compares its names with the
 * recorded ones, converts the new status to an adapter condition and picks the events from that
 * condition and the old status. The new status is then recorded as the next reference. Ports
 * without a recorded status stay silent, so the inventory has to supply one before events can
 * arise.
 */
#include "qexNICVmwareEventNotifier.h"

#include <strings.h>

#include "qexDeviceText.h"
#include "qexLog.h"
#include "qexNICStatusNames.h"
#include "qexNICVmwareInterface.h"

namespace {

const char kTag[] = "NIC_VMWARE_EVENT_NOTIFIER";

// Ignores case, unlike the exact comparison that decides whether a status has changed.
bool same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

// Before C++17 a static constexpr member needs this definition as soon as it is bound to a
// reference.
constexpr std::chrono::seconds qexNICVmwareEventNotifier::kPollPeriod;

qexNICVmwareEventNotifier* qexNICVmwareEventNotifier::getInstance() {
  static qexNICVmwareEventNotifier instance;
  return &instance;
}

qexNICVmwareEventNotifier::qexNICVmwareEventNotifier() : subjectName("qexNICVmwareEventNotifier") {
  QEX_LOG_DEBUG(kTag, "Subject[%s]: created.", subjectName.c_str());
}

qexNICVmwareEventNotifier::~qexNICVmwareEventNotifier() {
  // The thread is stopped first because it walks the observer list without the lock. Detaching
  // happens here and not in the base destructor, since it calls the virtual getSubjectName, whose
  // override and text exist only until this object is gone.
  pollingThread.stop();
  detachAllObservers();
  QEX_LOG_DEBUG(kTag, "Subject[%s]: destroyed.", subjectName.c_str());
}

std::string qexNICVmwareEventNotifier::getSubjectName() { return subjectName; }

int qexNICVmwareEventNotifier::startMonitoring() {
  QEX_LOG_DEBUG(kTag, "%s", "Creating a producer thread");
  std::string error;
  // Observers should be attached before this call, as the new thread may deliver events at once.
  if (!pollingThread.start([this] { startPolling(); }, error)) {
    QEX_LOG_ERROR(kTag, "Unable to start the Polling service for the ethernet instances: %s", error.c_str());
    return -1;
  }
  return 0;
}

int qexNICVmwareEventNotifier::stopMonitoring() {
  pollingThread.stop();
  QEX_LOG_DEBUG(kTag, "%s", "Signalled for stop");
  return 0;
}

void qexNICVmwareEventNotifier::startPolling() {
  // populateNICInstances appends, so filling the list only when it is empty avoids duplicate names
  // if monitoring is started again.
  if (nicInstances.empty()) qexNICVmwareInterface::getInstance()->populateNICInstances(nicInstances);
  while (!pollingThread.stopRequested()) {
    for (const std::string& name : nicInstances) {
      // Checked between ports as well, so that a stop need not wait for the rest of the pass.
      if (pollingThread.stopRequested()) break;
      analyzePollingNotification(static_cast<qexObservableAspect>(0), name);
    }
    pollingThread.sleepFor(kPollPeriod);
  }
  QEX_LOG_DEBUG(kTag, "%s", "Got QEX stop signal. Shutting down polling thread");
}

void qexNICVmwareEventNotifier::analyzePollingNotification(qexObservableAspect, std::string interfaceName) {
  NICDeviceInfo record;
  qexNICVmwareInterface::getInstance()->discoverNICStatusInfo(interfaceName, record);
  const std::string currState = qexNICStatusNames::state(record.status);
  const std::string currHealth = qexNICStatusNames::health(record.status);
  QEX_LOG_DEBUG(kTag, "DeviceName : %s, currState and currHealth are %s and %s",
                qexDeviceText::forLog(interfaceName).c_str(), currState.c_str(), currHealth.c_str());
  std::string prevState, prevHealth;
  // A port the inventory has not given a reference status yet is left
  // alone until a rebuild does: comparing it with nothing would raise its
  // event again at every pass.
  if (!getNICPrevStatusInfo(interfaceName, prevState, prevHealth)) return;
  QEX_LOG_DEBUG(kTag, "prevState and prevHealth are %s and %s", prevState.c_str(), prevHealth.c_str());
  if (currState == prevState && currHealth == prevHealth) return;
  int condition = -1;
  computeNICPortAdapterCondition(currState, currHealth, condition);
  // A status without a condition, such as Other/Unknown, raises no event but is still recorded
  // below. Recording after each change keeps the next pass from reporting the same one again.
  if (condition >= 0) analyzeNICEventGeneration(interfaceName, condition, prevState, prevHealth, record);
  updateNICDeviceStatusInfo(interfaceName, record);
}

void qexNICVmwareEventNotifier::computeNICPortAdapterCondition(std::string state, std::string health,
                                                               int& adapterCondition) {
  adapterCondition = -1;
  // Health matters only for Offline: Critical gives 3 and OK gives 5, while other health values
  // leave -1. Linkdown and Online give 4 and 1 whatever the health is.
  if (same(state, "Linkdown")) {
    adapterCondition = 4;
  } else if (same(state, "Online")) {
    adapterCondition = 1;
  } else if (same(state, "Offline")) {
    if (same(health, "Critical")) adapterCondition = 3;
    if (same(health, "OK")) adapterCondition = 5;
  }
  QEX_LOG_DEBUG(kTag, "The adapterStatus is %d", adapterCondition);
}

void qexNICVmwareEventNotifier::analyzeNICEventGeneration(std::string interfaceName, int adapterCondition,
                                                          std::string prevState, std::string prevHealth,
                                                          NICDeviceInfo record) {
  const char* name = interfaceName.c_str();
  // Offline with health OK is treated as a port switched off on purpose, so leaving that status
  // for Online or Linkdown raises no event.
  const bool wasAdminDown = same(prevState, "Offline") && same(prevHealth, "OK");
  switch (adapterCondition) {
    case 1:
      if (wasAdminDown) {
        QEX_LOG_DEBUG(kTag, "Ignore generating event for %s as it is an administrative operation", name);
      } else if (same(prevState, "Offline") && same(prevHealth, "Critical")) {
        // Recovery from Offline/Critical raises two events, 680 and then 1390. A port returning
        // from Linkdown/OK takes the last branch and raises 1390 alone.
        notifyRegisteredObservers(interfaceName, 680, false, record);
        notifyRegisteredObservers(interfaceName, 1390, false, record);
      } else if (same(prevState, "Other") && same(prevHealth, "Unknown")) {
        QEX_LOG_DEBUG(kTag, "Ignore generating event for %s as the adapter condition does not impact the NIC port",
                      name);
      } else {
        notifyRegisteredObservers(interfaceName, 1390, false, record);
      }
      break;
    case 3:
      notifyRegisteredObservers(interfaceName, 678, false, record);
      break;
    case 4:
      // Online/OK to Linkdown/OK gives condition 4 and raises 1384. Coming from a status that is
      // neither Online nor Offline/OK, nothing is raised or logged.
      if (same(prevState, "Online")) {
        notifyRegisteredObservers(interfaceName, 1384, false, record);
      } else if (wasAdminDown) {
        QEX_LOG_DEBUG(kTag, "Ignore generating event for %s as it is an administrative operation", name);
      }
      break;
    // Condition 5 ends up here, so switching a port off is logged without an event.
    default:
      QEX_LOG_DEBUG(kTag, "No valid adapter condition(Value : %d)met to generate Ethernet event and hence ignoring",
                    adapterCondition);
      break;
  }
}
