/*
 * Polls ports on a background thread and turns differences from a recorded status into observer
 * calls. The inventory side feeds fcDevicesStatusInfo through updateFCDevicesStatusMap, and each
 * poll reads that map, compares, and writes back the new status when an event is due. The name
 * list fcInstances decides which ports are queried, while the map decides which of them can raise
 * events. subjectLock guards the map and the changes to the observer list, and it is released
 * before observers hear of a port change.
 */
#include "qexFCEventNotifier.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "qexFCIOMatrixInterface.h"
#include "qexLog.h"
#include "qexSystemInterfaceFactory.h"

namespace {

const char kTag[] = "FC_EVENT_NOTIFIER";
const std::chrono::milliseconds kPollPause(10000);

// The bound check keeps a state beyond the table from indexing past its end; such a value is shown
// with the name of entry 0.
const char* stateName(QEX_RESOURCE_STATE state) {
  return state < QEX_RESOURCE_STATE_COUNT ? qexResourceStateMap[state] : qexResourceStateMap[0];
}
const char* healthName(QEX_RESOURCE_HEALTH health) {
  return health < QEX_RESOURCE_HEALTH_COUNT ? qexResourceHealthMap[health] : qexResourceHealthMap[0];
}

}  // namespace

qexFCEventNotifier* qexFCEventNotifier::getInstance() {
  static qexFCEventNotifier instance;
  return &instance;
}

qexFCEventNotifier::qexFCEventNotifier() {
  QEX_LOG_DEBUG(kTag, "Subject[%s]: created.", subjectName.c_str());
}

// The thread is stopped before the observers are detached, because a running poll walks the
// observer list and could otherwise call into it while it is being emptied.
qexFCEventNotifier::~qexFCEventNotifier() {
  stopMonitoring();
  detachAllObservers();
  QEX_LOG_DEBUG(kTag, "Subject[%s]: destroyed.", subjectName.c_str());
}

// The observer is asked for its consent through notifyAttach while subjectLock is held. The mutex
// is not recursive, so an observer must not call attach, detach or getObserverCount from inside
// that callback.
qexObservableStatus qexFCEventNotifier::attach(IObserver* observer, qexObservableAspect aspect) {
  QEX_LOG_DEBUG(kTag, "Subject[%s]: Received attach request for observer [%s].", subjectName.c_str(),
                observer->getObserverName().c_str());
  if (aspect != QEX_ASPECT_FC_POLLING) {
    QEX_LOG_DEBUG(kTag, "Subject[%s]: Observable aspect [%d] not supported.", subjectName.c_str(), aspect);
    return QEX_ASPECT_NOT_SUPPORTED;
  }
  std::lock_guard<std::mutex> lock(subjectLock);
  // Removing the pointer first keeps an observer that attaches twice in the list once, so it gets
  // one call per change. It also means that a registered observer which refuses a repeated attach
  // ends up unregistered.
  registeredObservers.remove(observer);
  qexObservableStatus status = observer->notifyAttach(this, QEX_ASPECT_FC_POLLING);
  if (status != QEX_OBSERVER_REGISTERED) {
    QEX_LOG_DEBUG(kTag, "Subject[%s]: Observer [%s] failed notify-attach query with status [%d].",
                  subjectName.c_str(), observer->getObserverName().c_str(), status);
    return status;
  }
  registeredObservers.push_back(observer);
  QEX_LOG_DEBUG(kTag, "Subject[%s]: Observer [%s] successfully added to registered observers list.",
                subjectName.c_str(), observer->getObserverName().c_str());
  return QEX_OBSERVER_REGISTERED;
}

void qexFCEventNotifier::detach(IObserver* observer) {
  std::lock_guard<std::mutex> lock(subjectLock);
  QEX_LOG_DEBUG(kTag, "Subject[%s]: Received detach request for observer [%s].", subjectName.c_str(),
                observer->getObserverName().c_str());
  auto it = std::find(registeredObservers.begin(), registeredObservers.end(), observer);
  if (it == registeredObservers.end()) {
    QEX_LOG_DEBUG(kTag, "Subject[%s]: Observer [%s] not found in registered observers list!", subjectName.c_str(),
                  observer->getObserverName().c_str());
    return;
  }
  // The entry leaves the list before the observer is told. An observer that was never registered
  // gets no notifyDetach call.
  registeredObservers.erase(it);
  observer->notifyDetach(this, QEX_ASPECT_FC_POLLING);
  QEX_LOG_DEBUG(kTag, "Subject[%s]: Detached observer [%s].", subjectName.c_str(), observer->getObserverName().c_str());
}

void qexFCEventNotifier::detachAllObservers() {
  std::lock_guard<std::mutex> lock(subjectLock);
  QEX_LOG_DEBUG(kTag, "Subject[%s]: Detaching all observers.", subjectName.c_str());
  for (IObserver* observer : registeredObservers) {
    // The shutdown aspect lets an observer tell the end of the subject from a single detach, which
    // passes the polling aspect. The list is cleared only after the loop, so the iteration stays
    // valid.
    observer->notifyDetach(this, QEX_ASPECT_SUBJECT_SHUTDOWN);
    QEX_LOG_DEBUG(kTag, "Subject[%s]: Detached observer [%s].", subjectName.c_str(),
                  observer->getObserverName().c_str());
  }
  registeredObservers.clear();
}

size_t qexFCEventNotifier::getObserverCount() {
  std::lock_guard<std::mutex> lock(subjectLock);
  size_t count = registeredObservers.size();
  QEX_LOG_DEBUG(kTag, "Subject[%s]: # of registered observers = [%zu].", subjectName.c_str(), count);
  return count;
}

// Both steps run under one lock, so a poll sees the map either before or after the whole update.
// The two helpers take no lock themselves and must be called with subjectLock held.
void qexFCEventNotifier::updateFCDevicesStatusMap(const std::map<std::string, qexDeviceStatus>& devices) {
  std::lock_guard<std::mutex> lock(subjectLock);
  addNewEntriesToFCDeviceStatusMap(devices);
  removeMissingEntriesFromFCDeviceStatusMap(devices);
}

void qexFCEventNotifier::addNewEntriesToFCDeviceStatusMap(const std::map<std::string, qexDeviceStatus>& devices) {
  // insert leaves an existing key alone, which preserves changes not yet reported. If Linkdown is
  // recorded and the inventory already says Online, Linkdown stays, and the next poll that reads
  // Online still raises 1391.
  for (const auto& device : devices) fcDevicesStatusInfo.insert(device);
}

void qexFCEventNotifier::removeMissingEntriesFromFCDeviceStatusMap(
    const std::map<std::string, qexDeviceStatus>& devices) {
  // Names are collected first and erased afterwards, because erasing the current entry inside the
  // range loop would invalidate its iterator. An empty input map clears the whole record.
  std::vector<std::string> missing;
  for (const auto& entry : fcDevicesStatusInfo)
    if (devices.count(entry.first) == 0) missing.push_back(entry.first);
  for (const std::string& name : missing) fcDevicesStatusInfo.erase(name);
}

void qexFCEventNotifier::updateFCDeviceStatusInfo(std::string instanceName, FCDeviceInfo record) {
  std::lock_guard<std::mutex> lock(subjectLock);
  auto it = fcDevicesStatusInfo.find(instanceName);
  // An instance that left the map in the meantime is not put back; only updateFCDevicesStatusMap
  // adds entries.
  if (it != fcDevicesStatusInfo.end()) it->second = record.status;
}

int qexFCEventNotifier::startMonitoring() {
  QEX_LOG_DEBUG(kTag, "%s", "Creating a polling thread");
  // A second start while the thread runs is a success and creates no second poller.
  if (pollingThread.running()) return 0;
  std::string error;
  if (!pollingThread.start([this] { startPolling(); }, error)) {
    QEX_LOG_ERROR(kTag, "%s",
                  "Unable to start the Polling service for FibreChannel devices, hence FC events cannot be monitored");
    return -1;
  }
  return 0;
}

int qexFCEventNotifier::stopMonitoring() {
  pollingThread.stop();
  QEX_LOG_DEBUG(kTag, "%s", "Signalled for stop");
  return 0;
}

void qexFCEventNotifier::startPolling() {
  // The names are fetched once, on the polling thread, and reused for later rounds, so the
  // discovery call does not delay startMonitoring.
  if (fcInstances.empty())
    qexSystemInterfaceFactory::getSystemInterface()->getFCInterface()->populateFCInstances(fcInstances);
  while (!pollingThread.stopRequested()) {
    for (const std::string& name : fcInstances) {
      // Checking again before each port lets a stop take effect after the current query instead of
      // after the whole round.
      if (pollingThread.stopRequested()) break;
      pollAnalyzeAndNotifyObserver(QEX_ASPECT_FC_POLLING, name);
    }
    pollingThread.sleepFor(kPollPause);
  }
  QEX_LOG_DEBUG(kTag, "%s", "Got QEX stop signal. Shutting down polling thread");
}

// Queries one port and raises at most one event for it. The full properties are fetched only once
// an event is certain, so a quiet poll costs just the status query.
void qexFCEventNotifier::pollAnalyzeAndNotifyObserver(qexObservableAspect, std::string instanceName) {
  FCDeviceInfo record;
  int eventId = 0;
  bool serviceEvent = false;
  QEX_RESOURCE_STATE previousState = QEX_STATE_UNKNOWN;
  QEX_RESOURCE_HEALTH previousHealth = QEX_HEALTH_UNKNOWN;
  qexFCInterface* access = qexSystemInterfaceFactory::getSystemInterface()->getFCInterface();
  access->discoverFCStatusInfo(instanceName, record);
  QEX_LOG_DEBUG(kTag, "DeviceName : %s, currState and currHealth are %s and %s", instanceName.c_str(),
                stateName(record.status.state), healthName(record.status.health));
  if (!getFCPrevStatusInfo(instanceName, previousState, previousHealth)) {
    // Only instances the inventory has fed in are watched: one without a
    // recorded status would raise its event again at every poll.
    QEX_LOG_DEBUG(kTag, "No recorded status for FC device %s; nothing to compare", instanceName.c_str());
    return;
  }
  QEX_LOG_DEBUG(kTag, "prevState and prevHealth are %s and %s", stateName(previousState), healthName(previousHealth));
  // A difference in health alone also passes this test, and the event number then follows from the
  // current state: a port that stays Offline while its health changes raises 385 again.
  if (record.status.state == previousState && record.status.health == previousHealth) return;
  // A state without an event returns before the record is updated, so the last reported status
  // stays the reference. Online, then Unknown, then Online with the same health raises nothing,
  // because the recorded state was Online throughout.
  if (!identifyEventInfo(record.status.state, previousState, eventId, serviceEvent)) return;
  QEX_LOG_DEBUG(kTag, "Valid Event ID %d found for FC device %s", eventId, instanceName.c_str());
  access->fetchFCProperties(instanceName, record);
  qexFCIOMatrixInterface().supplementAdditionalFCProperties(record);
  // The new status is recorded before the observers are called, so the next poll compares against
  // it and the same change is not reported twice.
  updateFCDeviceStatusInfo(instanceName, record);
  // The list is walked without subjectLock, which is why attaching and detaching must stay outside
  // the monitoring period. The pointers refer to locals of this call, so an observer must copy
  // what it wants to keep. The casts give the arguments exactly the types the receiver reads.
  for (IObserver* observer : registeredObservers)
    observer->notifyChange(this, QEX_ASPECT_FC_POLLING, std::string(), &instanceName, eventId,
                           static_cast<int>(serviceEvent), static_cast<const FCDeviceInfo*>(&record));
}

// Copies both values out under the lock, so the caller compares a state and a health that belong
// together.
bool qexFCEventNotifier::getFCPrevStatusInfo(std::string instanceName, QEX_RESOURCE_STATE& state,
                                             QEX_RESOURCE_HEALTH& health) {
  std::lock_guard<std::mutex> lock(subjectLock);
  auto it = fcDevicesStatusInfo.find(instanceName);
  if (it == fcDevicesStatusInfo.end()) return false;
  state = it->second.state;
  health = it->second.health;
  return true;
}

// Chooses the event from the current state; the previous one matters only for Online. serviceEvent
// is written only for Error and Linkdown, so the caller must pass it in as false.
bool qexFCEventNotifier::identifyEventInfo(QEX_RESOURCE_STATE current, QEX_RESOURCE_STATE previous, int& eventId,
                                           bool& serviceEvent) {
  switch (current) {
    case QEX_STATE_ERROR: eventId = 388; serviceEvent = true; return true;
    case QEX_STATE_LINKDOWN: eventId = 386; serviceEvent = true; return true;
    case QEX_STATE_OFFLINE: eventId = 385; return true;
    // Coming back from Linkdown gives 1391, while Offline to Online or Error to Online gives 384.
    case QEX_STATE_ONLINE: eventId = previous == QEX_STATE_LINKDOWN ? 1391 : 384; return true;
    default: eventId = 0; return false;
  }
}
