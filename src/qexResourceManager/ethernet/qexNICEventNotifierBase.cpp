/*
 * Keeps the observers of the Ethernet link-state events and the reference status against which a
 * poller compares each port. A rebuild supplies the set of ports through
 * updateNICDevicesStatusMap; the poller then reads the old status with getNICPrevStatusInfo,
 * reports through notifyRegisteredObservers and stores the new status with
 * updateNICDeviceStatusInfo. One mutex guards both the observer list and the map, except while
 * events are delivered. Observers are held as raw pointers and are not deleted here, so they must
 * stay alive until detached.
 */
#include "qexNICEventNotifierBase.h"

#include <algorithm>

#include "qexDeviceText.h"
#include "qexLog.h"
#include "qexNICStatusNames.h"

namespace {
const char kTag[] = "NIC_EVENT_NOTIFIER_BASE";
}

// Static, so the reference statuses belong to the class and are not tied to one notifier object.
std::map<std::string, qexDeviceStatus> qexNICEventNotifierBase::nicDevicesStatusInfo;

qexObservableStatus qexNICEventNotifierBase::attach(IObserver* observer, qexObservableAspect aspect) {
  const std::string name = getSubjectName();
  QEX_LOG_DEBUG(kTag, "Subject[%s]: Received attach request for observer [%s].", name.c_str(),
                observer->getObserverName().c_str());
  if (aspect != QEX_ASPECT_ETHERNET_POLLING) {
    QEX_LOG_DEBUG(kTag, "Subject[%s]: Observable aspect [%d] not supported.", name.c_str(), static_cast<int>(aspect));
    return QEX_ASPECT_NOT_SUPPORTED;
  }
  std::lock_guard<std::mutex> guard(subjectLock);
  // Dropping an earlier registration first keeps each observer in the list at most once, so
  // attaching twice does not deliver events twice.
  registeredObservers.erase(std::remove(registeredObservers.begin(), registeredObservers.end(), observer),
                            registeredObservers.end());
  // The observer has the final say. If it refuses, it is left unregistered, even when it was in
  // the list before this call. It is called with subjectLock held, and std::mutex is not
  // recursive, so it must not call back into a method here that takes the lock.
  qexObservableStatus status = observer->notifyAttach(this, QEX_ASPECT_ETHERNET_POLLING);
  if (status != QEX_OBSERVER_REGISTERED) {
    QEX_LOG_DEBUG(kTag, "Subject[%s]: Observer [%s] failed notify-attach query with status [%d].", name.c_str(),
                  observer->getObserverName().c_str(), static_cast<int>(status));
    return status;
  }
  registeredObservers.push_back(observer);
  QEX_LOG_DEBUG(kTag, "Subject[%s]: Observer [%s] successfully added to registered observers list.", name.c_str(),
                observer->getObserverName().c_str());
  return QEX_OBSERVER_REGISTERED;
}

void qexNICEventNotifierBase::detach(IObserver* observer) {
  const std::string name = getSubjectName();
  std::lock_guard<std::mutex> guard(subjectLock);
  QEX_LOG_DEBUG(kTag, "Subject[%s]: Received detach request for observer [%s].", name.c_str(),
                observer->getObserverName().c_str());
  auto found = std::find(registeredObservers.begin(), registeredObservers.end(), observer);
  if (found == registeredObservers.end()) {
    QEX_LOG_DEBUG(kTag, "Subject[%s]: Observer [%s] not found in registered observers list!", name.c_str(),
                  observer->getObserverName().c_str());
    return;
  }
  // The entry is removed before the observer is told, so it is already out of the list when
  // notifyDetach runs. That call is also made under subjectLock.
  registeredObservers.erase(found);
  observer->notifyDetach(this, QEX_ASPECT_ETHERNET_POLLING);
  QEX_LOG_DEBUG(kTag, "Subject[%s]: Detached observer [%s].", name.c_str(), observer->getObserverName().c_str());
}

void qexNICEventNotifierBase::detachAllObservers() {
  const std::string name = getSubjectName();
  std::lock_guard<std::mutex> guard(subjectLock);
  QEX_LOG_DEBUG(kTag, "Subject[%s]: Detaching all observers.", name.c_str());
  for (IObserver* observer : registeredObservers) {
    // The shutdown aspect lets an observer tell the end of the subject from a single detach, which
    // passes the polling aspect. The list is cleared only after the loop, as notifyDetach runs
    // while it is being walked.
    observer->notifyDetach(this, QEX_ASPECT_SUBJECT_SHUTDOWN);
    QEX_LOG_DEBUG(kTag, "Subject[%s]: Detached observer [%s].", name.c_str(), observer->getObserverName().c_str());
  }
  registeredObservers.clear();
}

size_t qexNICEventNotifierBase::getObserverCount() {
  const std::string name = getSubjectName();
  std::lock_guard<std::mutex> guard(subjectLock);
  size_t count = registeredObservers.size();
  QEX_LOG_DEBUG(kTag, "Subject[%s]: # of registered observers = [%zu].", name.c_str(), count);
  return count;
}

// Makes the map's keys equal to those of devices under one lock, so no reader sees the half-done
// state. An empty devices map therefore removes every entry.
void qexNICEventNotifierBase::updateNICDevicesStatusMap(const std::map<std::string, qexDeviceStatus>& devices) {
  std::lock_guard<std::mutex> guard(subjectLock);
  addNewEntriesToNICDeviceStatusMap(devices);
  removeMissingEntriesFromNICDeviceStatusMap(devices);
}

void qexNICEventNotifierBase::addNewEntriesToNICDeviceStatusMap(const std::map<std::string, qexDeviceStatus>& devices) {
  // insert leaves an existing key untouched. If a port is recorded as Online and a rebuild already
  // sees Linkdown, Online stays as the reference, so the next poll still finds the change and can
  // report it.
  for (const auto& device : devices) nicDevicesStatusInfo.insert(device);
}

void qexNICEventNotifierBase::removeMissingEntriesFromNICDeviceStatusMap(
    const std::map<std::string, qexDeviceStatus>& devices) {
  // Names are collected first because erasing the current element inside the range loop would
  // invalidate its iterator.
  std::vector<std::string> missing;
  for (const auto& entry : nicDevicesStatusInfo) {
    if (devices.find(entry.first) == devices.end()) missing.push_back(entry.first);
  }
  for (const std::string& name : missing) nicDevicesStatusInfo.erase(name);
}

void qexNICEventNotifierBase::updateNICDeviceStatusInfo(std::string interfaceName, NICDeviceInfo record) {
  std::lock_guard<std::mutex> guard(subjectLock);
  auto entry = nicDevicesStatusInfo.find(interfaceName);
  // A port that a rebuild removed while it was being polled must not come back through this path,
  // so an unknown name is ignored.
  if (entry != nicDevicesStatusInfo.end()) entry->second = record.status;
}

bool qexNICEventNotifierBase::getNICPrevStatusInfo(std::string interfaceName, std::string& prevState,
                                                   std::string& prevHealth) {
  std::lock_guard<std::mutex> guard(subjectLock);
  auto entry = nicDevicesStatusInfo.find(interfaceName);
  if (entry == nicDevicesStatusInfo.end()) {
    QEX_LOG_DEBUG(kTag, "Entry for %s is not found in nicDevicesStatusInfo map",
                  qexDeviceText::forLog(interfaceName).c_str());
    return false;
  }
  prevState = qexNICStatusNames::state(entry->second);
  prevHealth = qexNICStatusNames::health(entry->second);
  return true;
}

std::map<std::string, qexDeviceStatus> qexNICEventNotifierBase::recordedStatuses() {
  std::lock_guard<std::mutex> guard(subjectLock);
  return nicDevicesStatusInfo;
}

void qexNICEventNotifierBase::notifyRegisteredObservers(std::string interfaceName, int eventId, bool serviceEvent,
                                                        NICDeviceInfo record) {
  // Filters out callers that have no event to report; observers are not called at all.
  if (eventId <= 0) {
    QEX_LOG_DEBUG(kTag, "Ignoring event generation for %s as there is no valid event ID",
                  qexDeviceText::forLog(interfaceName).c_str());
    return;
  }
  // The list changes only while no polling thread runs (attach before the
  // start, detach after the stop), so it is walked without the lock.
  for (IObserver* observer : registeredObservers) {
    // The call is synchronous: the name and the address of the local record stay valid just until
    // it returns, so an observer must copy what it wants to keep. These arguments are untyped, so
    // a change here needs the same change in notifyChange of the observers.
    observer->notifyChange(this, QEX_ASPECT_ETHERNET_POLLING, std::string(), interfaceName.c_str(), eventId,
                           serviceEvent ? 1 : 0, &record);
  }
}
