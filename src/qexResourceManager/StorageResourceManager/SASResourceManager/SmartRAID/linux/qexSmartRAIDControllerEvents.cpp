// Event registration of a SmartRAID controller with the storage-core
// library, the check of each incoming event (sequence tag, time stamp,
// events from before the registration) and its dispatch by class, and the
// removal of a controller that has gone.
#include <atomic>
#include <ctime>

#include "qexConfig.h"
#include "qexControllerEventFields.h"
#include "qexLog.h"
#include "qexSmartRAIDController.h"
#include "qexStorageCoreInterface.h"
#include "qexStorageNotifier.h"

namespace {

constexpr const char* kTag = "STOR_SR";
using Lock = std::lock_guard<std::recursive_mutex>;
using namespace qexControllerEventFields;
// Set and cleared as one mask, while the checks for enabled events look at QEX_EVENTS_ENABLED
// alone.
constexpr uint32_t kVendorEventFlags = QEX_EVENTS_CONTROLLER_BY_CLASS | QEX_EVENTS_DRIVES_BY_CLASS | QEX_EVENTS_ENABLED;
constexpr const char* kOnlineText = "The SmartRAID storage controller is online.";
constexpr const char* kOfflineText =
    "The SmartRAID storage controller is offline. This may have been caused by controller driver unload.";

unsigned long addressOf(const void* object) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object)); }

// Signed, so that the offset computed from it can be negative when the controller's clock is
// behind the host's.
int64_t controllerClock(void* cda) {
  return static_cast<int64_t>(qexStorageCoreInterface::getInstance()->SA_GetControllerTime(cda));
}

// The event's stamp as host epoch seconds (local time); false when the stamp
// holds no calendar date or mktime refuses it.
bool stampToEpoch(const _ControllerEvent& e, int64_t& out) {
  // mktime would accept values out of range and roll them over, for example month 13 into January
  // of the next year, so they are refused before it is called.
  if (day(e) == 0 || day(e) > 31 || month(e) == 0 || month(e) > 12 || seconds(e) >= 86400) return false;
  std::tm calendar{};
  // std::tm counts years from 1900 and months from 0.
  calendar.tm_year = year(e) - 1900;
  calendar.tm_mon = month(e) - 1;
  calendar.tm_mday = day(e);
  // The stamp holds seconds since midnight: 3661 gives hour 1, minute 1, second 1.
  calendar.tm_hour = static_cast<int>(seconds(e) / 3600);
  calendar.tm_min = static_cast<int>((seconds(e) % 3600) / 60);
  calendar.tm_sec = static_cast<int>(seconds(e) % 60);
  // A negative value lets mktime work out whether daylight saving time applied on that date.
  calendar.tm_isdst = -1;
  std::time_t t = std::mktime(&calendar);
  if (t == static_cast<std::time_t>(-1)) return false;
  out = static_cast<int64_t>(t);
  return true;
}

}  // namespace

// The library may call the event sink on its own thread while it starts or
// stops a queue or registers the sink, and the sink takes this controller's
// mutex: those calls are made without it. What to do is decided under the
// mutex, the call is made outside it, and its outcome recorded under it.
bool qexSmartRAIDController::enableEvents() {
  // Once removal has begun, the events must not be switched on again.
  if (removing.load()) return false;
  void* cda = nullptr;
  int64_t queue = 0;
  {
    Lock guard(controllerMutex);
    SCI_CONTROLLER_METADATA* metadata = getControllerMetadata();
    if (metadata == nullptr) {
      QEX_LOG_WARNING(kTag, "Invalid metadata for SmartRAID controller 0x%016lX.", addressOf(this));
      return false;
    }
    if (eventFlags & QEX_EVENTS_ENABLED) {
      QEX_LOG_DEBUG(kTag, "Events already enabled for controller with CDA 0x%016lX.", addressOf(metadata->cda));
      // A call on a controller whose events are already enabled refreshes the clock offset, so
      // later stamps are judged with the current difference between the clocks. The registration
      // time stays as it was.
      int64_t host = static_cast<int64_t>(std::time(nullptr));
      controllerClockOffset = controllerClock(metadata->cda) - host;
      return true;
    }
    // Another thread is between its two locked sections, with a library call under way. This call
    // gives up instead of waiting, and the caller may try again later.
    if (eventCallPending) return false;
    queue = qexConfig::getInstance()->getMicrochipEventQueueIndex();
    // A large value is only warned about; the queue is still started, with the low byte of the
    // value.
    if (queue > 2)
      QEX_LOG_WARNING(kTag, "QEX configuration parameter MicrochipEventQueueIndex value (%ld) is more than 2.",
                      static_cast<long>(queue));
    cda = metadata->cda;
    // Has to be set before the mutex is released, as it alone keeps a second enable or disable out
    // during the library calls.
    eventCallPending = true;
  }
  qexStorageCoreInterface* sci = qexStorageCoreInterface::getInstance();
  unsigned char started = sci->SA_StartEventQueue(cda, static_cast<unsigned char>(queue & 0xFF));
  // The registration time is taken before the sink is registered, so that an
  // event the library delivers at once is judged against it.
  int64_t registeredAt = static_cast<int64_t>(std::time(nullptr));
  // If the queue did not start, the sink is not registered and the 0 here means nothing, which is
  // why the start result is tested first below.
  unsigned char registered = started == 0 ? sci->SA_RegisterEventSink(cda, smartRAIDEventSink, nullptr) : 0;
  Lock guard(controllerMutex);
  // Cleared ahead of the failure returns; if it stayed set, later enable and disable calls would
  // be turned away. On failure the event flags remain unset, so the next call makes a full new
  // attempt.
  eventCallPending = false;
  if (started != 0) {
    QEX_LOG_DEBUG(kTag, "Failed to start event queue on controller with CDA 0x%016lX @ logIndex %ld. (ret: 0x%02x)",
                  addressOf(cda), static_cast<long>(queue), started);
    return false;
  }
  if (registered != 0) {
    QEX_LOG_DEBUG(kTag, "Failed to register event handler for controller with CDA 0x%016lX. (ret: 0x%02x)",
                  addressOf(cda), registered);
    return false;
  }
  recordRegistration(cda, registeredAt);
  eventFlags |= kVendorEventFlags;
  // Limited to controllers that turned up after the first discovery pass, so those present from
  // the start do not each announce that they came online.
  if (getNewDevice() && !getFoundOnFirstDiscoveryPass()) reportBackOnline();
  return true;
}

// Stores the two values that eventStampBeforeRegistration() relies on. The caller holds the
// controller mutex and passes the time taken before the sink was registered, not the time of this
// call.
void qexSmartRAIDController::recordRegistration(void* cda, int64_t registeredAt) {
  SCI_CONTROLLER_METADATA* metadata = getControllerMetadata();
  eventRegistrationTimestamp = registeredAt;
  int64_t host = static_cast<int64_t>(std::time(nullptr));
  int64_t controllerTime = controllerClock(cda);
  // Controller time minus host time. With the controller at 1000 and the host at 940 the offset is
  // 60, and a stamp of 1030 stands for 970 on the host.
  controllerClockOffset = controllerTime - host;
  QEX_LOG_DEBUG(kTag, "Registered for event notification on controller [%s] @ [%s]. (CT=%lu, ST=%jd, Offset=%jd)",
                metadata ? metadata->serialNumber.c_str() : "", metadata ? metadata->pciLocation.c_str() : "",
                static_cast<unsigned long>(controllerTime), static_cast<intmax_t>(host),
                static_cast<intmax_t>(controllerClockOffset));
}

// Presents the controller, its drives and its volumes as having just been offline and critical, so
// that the status comparison has a change to report. The caller holds the controller mutex.
void qexSmartRAIDController::reportBackOnline() {
  previousInventory = inventory;
  previousInventory.setState(QEX_STATE_OFFLINE);
  previousInventory.setHealth(QEX_HEALTH_CRITICAL);
  inventory.setEventInfoString(kOnlineText);
  qexStorageController::generateEventOnStatusChange();
  for (qexDiskInfo& drive : physicalDrives) {
    // The altered copy serves as the earlier status for this one comparison; the stored list of
    // previous drives is not touched.
    qexDiskInfo copy = drive;
    copy.setState(QEX_STATE_OFFLINE);
    copy.setHealth(QEX_HEALTH_CRITICAL);
    drive.setEventInfoString(kOnlineText);
    generateEventOnStatusChange(&drive, &copy);
  }
  for (qexLogicalDiskInfo& volume : logicalDisks) {
    qexLogicalDiskInfo copy = volume;
    copy.setState(QEX_STATE_OFFLINE);
    copy.setHealth(QEX_HEALTH_CRITICAL);
    volume.setEventInfoString(kOnlineText);
    generateEventOnStatusChange(&volume, &copy);
  }
}

// Returns true when events are off afterwards, including when they were off already. False means
// that removal has begun, metadata is absent, another library call is pending or the queue could
// not be stopped.
bool qexSmartRAIDController::disableEvents() {
  // Needed only for the log text below; the library stops the queue by the controller's handle.
  int64_t queue = qexConfig::getInstance()->getMicrochipEventQueueIndex();
  if (removing.load()) return false;
  void* cda = nullptr;
  {
    Lock guard(controllerMutex);
    if ((eventFlags & QEX_EVENTS_ENABLED) == 0) {
      QEX_LOG_DEBUG(kTag, "Events already disabled for controller at [%s].", pciLocation.c_str());
      return true;
    }
    SCI_CONTROLLER_METADATA* metadata = getControllerMetadata();
    if (metadata == nullptr) {
      QEX_LOG_WARNING(kTag, "Invalid metadata for SmartRAID controller 0x%016lX at [%s].", addressOf(this),
                      pciLocation.c_str());
      return false;
    }
    if (eventCallPending) return false;
    cda = metadata->cda;
    eventCallPending = true;
  }
  unsigned char ret = qexStorageCoreInterface::getInstance()->SA_StopEventQueue(cda);
  Lock guard(controllerMutex);
  eventCallPending = false;
  // The flags stay set after a failed stop, so the controller still counts as enabled and the call
  // can be repeated.
  if (ret != 0) {
    QEX_LOG_DEBUG(kTag, "Failed to stop event queue on controller with CDA 0x%016lX @ logIndex %ld. (ret: 0x%02x)",
                  addressOf(cda), static_cast<long>(queue), ret);
    return false;
  }
  eventFlags &= ~kVendorEventFlags;
  return true;
}

// Takes the controller out of service once and gives up one reference to it. A caller that uses
// the object afterwards must hold a reference of its own.
void qexSmartRAIDController::processDeviceRemoval() {
  bool eventsWereEnabled = false;
  {
    Lock guard(controllerMutex);
    if (removing.load()) return;
    // Noted now because disableEvents() clears the flag, and markOffline() must still know whether
    // anyone was to be told.
    eventsWereEnabled = (eventFlags & QEX_EVENTS_ENABLED) != 0;
  }
  // Has to come before removing is set, since disableEvents() returns at once when it finds that
  // flag and the queue would keep running.
  disableEvents();  // stops the queue without the controller mutex held
  {
    Lock guard(controllerMutex);
    // The mutex was free during the stop, so a second thread may have passed the first check as
    // well. Only the one that sets the flag goes on, which keeps the offline events and the
    // release from happening twice.
    if (removing.load()) return;
    removing.store(true);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    markOffline(eventsWereEnabled);
  }
  // Outside the locked block on purpose: if this drops the last reference, a guard still in scope
  // would unlock a mutex that went away with the object.
  release();
}

// Each part is handled in the same order: keep the old values, set the new ones, then compare. The
// inventory becomes offline even when events were disabled; only the notifications are left out.
void qexSmartRAIDController::markOffline(bool eventsWereEnabled) {
  previousInventory = inventory;
  inventory.setState(QEX_STATE_OFFLINE);
  inventory.setHealth(QEX_HEALTH_CRITICAL);
  inventory.setEventInfoString(kOfflineText);
  if (eventsWereEnabled) qexStorageController::generateEventOnStatusChange();
  // Copying the whole list gives both vectors the same size, so one index serves both in the loop.
  previousPhysicalDrives = physicalDrives;
  for (size_t i = 0; i < physicalDrives.size(); i++) {
    qexDiskInfo& drive = physicalDrives[i];
    drive.setState(QEX_STATE_OFFLINE);
    drive.setHealth(QEX_HEALTH_CRITICAL);
    drive.setEventInfoString(kOfflineText);
    if (eventsWereEnabled) generateEventOnStatusChange(&drive, &previousPhysicalDrives[i]);
    // The drive's offline status now becomes the previous one, so a later comparison does not
    // report the same change again.
    previousPhysicalDrives[i] = drive;
  }
  previousLogicalDisks = logicalDisks;
  for (size_t i = 0; i < logicalDisks.size(); i++) {
    qexLogicalDiskInfo& volume = logicalDisks[i];
    volume.setState(QEX_STATE_OFFLINE);
    volume.setHealth(QEX_HEALTH_CRITICAL);
    volume.setEventInfoString(kOfflineText);
    if (eventsWereEnabled) generateEventOnStatusChange(&volume, &previousLogicalDisks[i]);
    previousLogicalDisks[i] = volume;
  }
}

// Returns true for an event to be skipped. Metadata must not be null, as the log line reads it.
bool qexSmartRAIDController::eventStampBeforeRegistration(_ControllerEvent* event, SCI_CONTROLLER_METADATA* metadata) {
  const _ControllerEvent& e = *event;
  int64_t stamp = 0;
  if (!stampToEpoch(e, stamp)) {
    QEX_LOG_DEBUG(kTag, "Unable to convert event timestamp [%04u-%02u-%02u (%u)] to calendar time.", year(e),
                  month(e), day(e), seconds(e));
    // An event whose time cannot be told is treated as current, so it is handled and not lost.
    return false;
  }
  // Subtracting the offset turns the stamp into host time. With offset 3600 and registration at
  // 10000, a stamp of 13599 becomes 9999 and is skipped, while 13600 becomes 10000 and is kept.
  if (stamp - controllerClockOffset >= eventRegistrationTimestamp) return false;
  QEX_LOG_DEBUG(kTag,
                "Skipping pre-registration event [CC=%u, SCC=%u, DC=%u, (%s)] on controller [%s] @ [%s] that occurred "
                "at [%jd]. (reg=%jd, offset=%jd)",
                classCode(e), subclassCode(e), detailCode(e), messageForLog(e).c_str(), metadata->serialNumber.c_str(),
                metadata->pciLocation.c_str(), static_cast<intmax_t>(stamp),
                static_cast<intmax_t>(eventRegistrationTimestamp), static_cast<intmax_t>(controllerClockOffset));
  return true;
}

// Holds the mutex until the class handler returns, so the handlers can change the inventory
// without locking it themselves.
void qexSmartRAIDController::analyzeAndGenerateEvent(_ControllerEvent* event) {
  Lock guard(controllerMutex);
  const _ControllerEvent& e = *event;
  uint32_t current = tag(e);
  // The first event has no predecessor to compare with. The sum is cut to 32 bits, so tag 0 is the
  // proper successor of 4294967295. A gap is only logged; the event itself is still handled.
  if (getFirstEventReceived() && current != static_cast<uint32_t>(getLastEventTag() + 1u))
    QEX_LOG_WARNING(kTag,
                    "QEX missed one or more events from StorageCore library on firmware queue [%ld]. Check if there "
                    "are other clients listening for events on the same queue. (Current tag: [%u]; Last known tag: "
                    "[%u])",
                    static_cast<long>(qexConfig::getInstance()->getMicrochipEventQueueIndex()), current,
                    getLastEventTag());
  // Recorded before the checks that may drop the event, or a skipped event would look like a
  // missed one when the next arrives.
  setFirstEventReceived(true);
  setLastEventTag(current);
  SCI_CONTROLLER_METADATA* metadata = getControllerMetadata();
  if (metadata == nullptr) {
    QEX_LOG_WARNING(kTag,
                    "Invalid metadata for SmartRAID controller [0x%lX] when processing event [0x%016lX]: (CC=%u, "
                    "SCC=%u, DC=%u, [%s])",
                    addressOf(this), addressOf(event), classCode(e), subclassCode(e), detailCode(e),
                    messageForLog(e).c_str());
    return;
  }
  // Year 0 marks an event without a usable date. Only the firmware error 12/0/0 is let through,
  // and it bypasses the registration check, having no time to compare.
  if (year(e) == 0) {
    if (classCode(e) != 12 || subclassCode(e) != 0 || detailCode(e) != 0) {
      QEX_LOG_DEBUG(kTag, "Skipping event [CC=%u, SCC=%u, DC=%u, (%s)] with invalid timestamp on controller [%s] @ [%s].",
                    classCode(e), subclassCode(e), detailCode(e), messageForLog(e).c_str(),
                    metadata->serialNumber.c_str(), metadata->pciLocation.c_str());
      return;
    }
  } else if (eventStampBeforeRegistration(event, metadata)) {
    return;
  }
  // Metadata is known to be present from here on, and the handlers use it without testing it
  // again.
  switch (classCode(e)) {
    case 1: return processDeviceRemovalAndInsertionEvent(event, metadata);
    case 2: return processHardwareErrorEvent(event, metadata);
    case 3: return processEnvironmentEvent(event, metadata);
    case 4: return processPhysicalDriveEvent(event, metadata);
    case 5: return processLogicalDriveEvent(event, metadata);
    case 12: return processControllerFirmwareErrorEvent(event, metadata);
    default:
      QEX_LOG_DEBUG(kTag, "Ignoring other class event [CC=%u, SCC=%u, DC=%u, (%s)] on controller [%s] @ [%s].",
                    classCode(e), subclassCode(e), detailCode(e), messageForLog(e).c_str(),
                    metadata->serialNumber.c_str(), metadata->pciLocation.c_str());
  }
}
