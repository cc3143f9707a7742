/*
 * Keeps the Ethernet inventory fresh in one loop: startInventory waits for the interval or a stop,
 * cacheBuild rediscovers the ports and turns the records into JSON, and the event manager is then
 * wired to the notifier. Readers get the JSON under mlock, or the copy saved at the build's start
 * while a build runs. The loop announces its end through condSignal, which stopResourceManagerJob
 * waits for. Apart from the loop, a simulated port can be made into a test event.
 */
#include "NICResourceManager.h"

#include <thread>

#include "qexConfig.h"
#include "qexEvent.h"
#include "qexEventHandler.h"
#include "qexIntervalClamp.h"
#include "qexJsonAggregator.h"
#include "qexLog.h"
#include "qexNICIOMatrixInterface.h"
#include "qexNICStatusNames.h"
#include "qexNICVmwareInterface.h"
#include "qexUtils.h"

namespace {

const char kTag[] = "NIC_RM";

// Fixed MAC address of the simulated test port.
const char kTestPortMAC[] = "00:1B:21:3A:4F:5C";

std::string testPortDescription() {
  const std::string family = qexUtils::getPlatformFamily();
  if (family == "PLATFORMID00001") return "PCI 0000:c3:00.0 r001u01p0i00";
  if (family == "PLATFORMID00002" || family == "PLATFORMID00003") return "PCI 0000:c3:00.0 r001i01s00";
  return std::string();
}

}  // namespace

// cacheBuild takes prevInventoryLock while it holds mlock, so code that needs both must keep that
// order. Being static, these locks and flags are shared by all instances, also one built for a
// test event, while the JSON lists belong to each instance.
std::mutex NICResourceManager::mlock;
std::mutex NICResourceManager::prevInventoryLock;
std::mutex NICResourceManager::rm_cmutex;
std::condition_variable NICResourceManager::rm_cond;
std::mutex NICResourceManager::rmstop_cmutex;
std::condition_variable NICResourceManager::rmstop_cond;
bool NICResourceManager::condSignal = false;
bool NICResourceManager::stopNIC = false;
bool NICResourceManager::refreshCache = true;
NICResourceManager::Clock::time_point NICResourceManager::lastRefreshTime{};
std::atomic<bool> NICResourceManager::_cacheBuildInProgress{false};
std::vector<NICDeviceInfo> NICResourceManager::_NICInfo;

NICResourceManager* NICResourceManager::getInstance() {
  static NICResourceManager instance;
  return &instance;
}

NICResourceManager::NICResourceManager(std::chrono::milliseconds livenessPause)
    : nicInventoryManager(qexNICInventoryManager::getInstance()), livenessPause(livenessPause) {}

NICResourceManager::~NICResourceManager() { delete nicEventManager.exchange(nullptr); }

void NICResourceManager::init() {
  QEX_LOG_DEBUG(kTag, "%s", "Initializing NICRM");
  if (_NICInfo.empty()) startInventory();
}

void NICResourceManager::startInventory() {
  QEX_LOG_DEBUG(kTag, "%s", "Entry startInventory");
  int64_t seconds = qexConfig::getInstance()->getrefreshInterval("EthernetDevices");
  if (seconds <= 0) seconds = kDefaultRefreshSeconds;
  const std::chrono::seconds interval(qexInterval::clampSeconds(seconds));
  std::unique_lock<std::mutex> lock(rm_cmutex);
  for (;;) {
    // refreshCache starts out true, so the first pass skips the wait and builds at once.
    if (!stopNIC && !refreshCache) {
      const Clock::time_point t0 = Clock::now();
      if (rm_cond.wait_until(lock, t0 + interval) == std::cv_status::timeout) {
        // After a rebuild at 100 s and a wait begun at 101 s with an interval of 30 s, 131 - 100 =
        // 31 reaches 30 and a refresh is due. A rebuild stamped later than t0 gives less than 30,
        // and the loop waits once more.
        if (t0 + interval - lastRefreshTime >= interval) refreshCache = true;
      } else {
        QEX_LOG_DEBUG(kTag, "%s", " in cond wait timeout.");
      }
    }
    // The flags are read under the lock that their writers hold.
    const bool stop = stopNIC;
    const bool refresh = refreshCache && !stop;
    // Cleared under the lock before the build, so a request set while the build runs is kept for
    // the next pass.
    if (refresh) refreshCache = false;
    // Released for the build so that a stop can be flagged meanwhile; the build is not cut short,
    // and the loop sees the flag on its next pass.
    lock.unlock();
    if (stop) break;
    if (refresh) {
      QEX_LOG_DEBUG(kTag, "%s", "Refreshing Ethernet cache");
      cacheBuild();
      initializeAndUpdateEventMonitorThread();
    }
    lock.lock();
  }
  // The teardown precedes condSignal, so stopResourceManagerJob does not return while this thread
  // still works on the event manager.
  nicDataCollector.notifyNICRMStop();
  unInitializeEventMonitorThread();
  std::lock_guard<std::mutex> guard(rmstop_cmutex);
  condSignal = true;
  rmstop_cond.notify_one();
}

void NICResourceManager::cacheBuild() {
  QEX_LOG_DEBUG(kTag, "%s", "Building NIC Cache");
  {
    std::unique_lock<std::mutex> build(mlock);
    _cacheBuildInProgress.store(true);
    // Saved before anything is cleared: readers are served this copy until the flag falls.
    backupInventory();
    _NICInfo.clear();
    // A failed discovery keeps the old JSON and lastRefreshTime and leaves a requested push
    // pending for the next build that succeeds, yet the manager counts as ready. The flag must
    // fall on this path too, or readers would go on getting the previous copy.
    if (getInventory() < 0) {
      _cacheBuildInProgress.store(false);
      inventoryReady.store(true);
      return;
    }
    createJsonStringUsingJsonCpp();
    _cacheBuildInProgress.store(false);
    lastRefreshTime = Clock::now();
  }
  inventoryReady.store(true);
  if (pushRequested.load()) {
    QEX_LOG_DEBUG(kTag, "%s", "NICRM requesting cache push");
    // mlock is free by now, so an inventory read made during the push can get the new list.
    qexJsonAggregator::getInstance()->sendInventory(true);
    pushRequested.store(false);
  }
  QEX_LOG_DEBUG(kTag, "%s", "Exiting CacheBuild");
}

void NICResourceManager::backupInventory() {
  std::lock_guard<std::mutex> guard(prevInventoryLock);
  prevNICInventory = NICInventory;
}

int NICResourceManager::getInventory() {
  std::vector<std::string> names;
  std::vector<NICDeviceInfo> records;
  nicDataCollector.discoverEthernetCards(names);
  if (!nicDataCollector.discoverEthernetCardsInventory(records, names)) return -1;
  nicInventoryManager->saveInventory(records);
  nicInventoryManager->getInventory(_NICInfo);
  return 0;
}

void NICResourceManager::createJsonStringUsingJsonCpp() {
  // With no records, the JSON of the last build that had some stays in place.
  if (_NICInfo.empty()) return;
  NICInventory.clear();
  for (size_t i = 0; i < _NICInfo.size(); ++i) {
    NICDeviceInfo record = _NICInfo[i];
    Json::Value element = record.getNICDeviceInfoJson();
    Json::Value status;
    status["State"] = qexNICStatusNames::state(record.status);
    status["Health"] = qexNICStatusNames::health(record.status);
    element["Status"] = status;
    CoreLogging::Logger* logger = CoreLogging::Logger::getInstance();
    if (logger->getDebugLoglevel() == 1 || logger->getLoglevel() <= 1) {
      Json::StreamWriterBuilder writer;
      writer["indentation"] = "";
      QEX_LOG_DEBUG(kTag, "Printing Ethernet Instance %zu:    %s", i, Json::writeString(writer, element).c_str());
    }
    NICInventory.push_back(element);
  }
}

int NICResourceManager::getInventoryJsonObject(std::vector<Json::Value>& inventory) {
  std::unique_lock<std::mutex> build(mlock, std::defer_lock);
  // A reader does not wait for a build. The flag is tested first; a build that has locked mlock
  // but not yet raised the flag shows only in the failed try_lock.
  if (_cacheBuildInProgress.load() || !build.try_lock()) {
    QEX_LOG_DEBUG(kTag, "%s", "Cache build is in progress. Returning previous copy of inventory.");
    if (build.owns_lock()) build.unlock();
    std::lock_guard<std::mutex> guard(prevInventoryLock);
    inventory = prevNICInventory;
    return 1;
  }
  inventory = NICInventory;
  return 0;
}

bool NICResourceManager::isInventoryReady(int iteration) {
  const bool ready = inventoryReady.load();
  QEX_LOG_INFO(kTag, "NIC resource status %d", ready ? 1 : 0);
  if (iteration == 8 && !ready) pushRequested.store(true);
  return ready;
}

bool NICResourceManager::isRunning() {
  // A check passes only with no build running, a non-empty JSON list, an event manager and started
  // monitoring, so a host whose monitoring never started does not pass. Each check drops the lock
  // at its end, which leaves builds free to run during the pauses.
  return livenessPause.isRunning([this](int retry) {
    size_t size = 0;
    bool building = false;
    {
      std::lock_guard<std::mutex> build(mlock);
      building = _cacheBuildInProgress.load();
      size = NICInventory.size();
      if (!building && size > 0 && nicEventManager.load() != nullptr && eventMonitorStarted.load()) return true;
    }
    QEX_LOG_WARNING(kTag, "_cacheBuildInProgress = %d,NICInventory.size() =%zu, retryCount = %d", building ? 1 : 0,
                    size, retry);
    return false;
  });
}

void NICResourceManager::initializeAndUpdateEventMonitorThread() {
  qexNICEventNotifierBase* notifier = qexNICVmwareInterface::getInstance()->getNICEventNotifierInterface();
  // The notifier gets the reference statuses before it may poll at all.
  if (notifier != nullptr) notifier->updateNICDevicesStatusMap(nicDataCollector.getNICDeviceStatusInfoMap());
  // The event manager is made once, by the first refresh that finds ports; later refreshes, even
  // after a refused registration, stop here.
  if (nicEventManager.load() != nullptr || _NICInfo.empty()) return;
  nicEventManager.store(new qexNICEventManager);
  // registerEventObserver throws the status itself when the attach is refused; uncaught, it would
  // unwind startInventory and end the refresh loop.
  try {
    registerEventObserver(notifier);
  } catch (qexObservableStatus status) {
    QEX_LOG_WARNING(kTag, "Event monitoring left off: registration refused (status: %d)", static_cast<int>(status));
  }
}

void NICResourceManager::registerEventObserver(qexNICEventNotifierBase* notifier) {
  QEX_LOG_DEBUG(kTag, "%s", "Inside registerEventObserver");
  if (notifier == nullptr) {
    QEX_LOG_WARNING(kTag, "%s", "Unable to start Event monitoring service for NIC cards");
    return;
  }
  qexNICEventManager* observer = nicEventManager.load();
  qexObservableStatus status = notifier->attach(observer, QEX_ASPECT_ETHERNET_POLLING);
  const std::string observerName = observer->getObserverName();
  const std::string subjectName = notifier->getSubjectName();
  QEX_LOG_DEBUG(kTag, "Register observer [%s] in construction with subject [%s].", observerName.c_str(),
                subjectName.c_str());
  if (status != QEX_OBSERVER_REGISTERED) {
    QEX_LOG_WARNING(kTag, "Failed to register observer [%s] with subject [%s] during construction. (status: %d)",
                    observerName.c_str(), subjectName.c_str(), static_cast<int>(status));
    throw status;
  }
  QEX_LOG_DEBUG(kTag, "Observer[%s]: created.", observerName.c_str());
  if (notifier->startMonitoring() == 0) {
    eventMonitorStarted.store(true);
  } else {
    QEX_LOG_WARNING(kTag, "%s", "Event monitoring service not started");
  }
}

void NICResourceManager::unRegisterEventObserver() {
  QEX_LOG_DEBUG(kTag, "%s", "Inside unRegisterEventObserver");
  qexNICEventNotifierBase* notifier = qexNICVmwareInterface::getInstance()->getNICEventNotifierInterface();
  if (notifier == nullptr) {
    QEX_LOG_WARNING(kTag, "%s", "Unable to stop Event monitoring service for NIC cards");
    return;
  }
  // A failed stop leaves the observer attached and eventMonitorStarted as it was; while that is
  // true, unInitializeEventMonitorThread keeps the event manager alive.
  if (notifier->stopMonitoring() != 0) return;
  eventMonitorStarted.store(false);
  qexNICEventManager* observer = nicEventManager.load();
  const std::string observerName = observer->getObserverName();
  QEX_LOG_DEBUG(kTag, "Attempting de-registration of observer [%s] from subject [%s] during cleanup.",
                observerName.c_str(), notifier->getSubjectName().c_str());
  notifier->detach(observer);
  QEX_LOG_DEBUG(kTag, "Observer[%s]: destroyed.", observerName.c_str());
}

void NICResourceManager::unInitializeEventMonitorThread() {
  if (nicEventManager.load() == nullptr) {
    QEX_LOG_DEBUG(kTag, "%s", "Event Manager was not initialized before, so skipping the un-Initialization");
    return;
  }
  unRegisterEventObserver();
  // An observer that a still-running notifier may call is never deleted.
  if (eventMonitorStarted.load()) {
    QEX_LOG_WARNING(kTag, "%s", "Polling thread still running: the event manager is kept");
    return;
  }
  // The pointer is swapped out before the delete, so isRunning and hasEventManager see null and
  // not a freed object.
  delete nicEventManager.exchange(nullptr);
}

// Ends the loop and blocks until it has finished. On the loop's own thread it would wait for
// itself, and before the loop has started it waits until one has run and ended. No method here
// clears stopNIC or condSignal, so a second call finds the signal set and does not block on it.
void NICResourceManager::stopResourceManagerJob() {
  QEX_LOG_INFO(kTag, "%s", "Resource manager stop called.");
  {
    std::lock_guard<std::mutex> guard(rm_cmutex);
    // Set under the loop's mutex, so the wake cannot fall unnoticed between the loop's test of
    // stopNIC and its wait.
    stopNIC = true;
    rm_cond.notify_one();
  }
  livenessPause.stop();
  QEX_LOG_INFO(kTag, "%s", "Signalled for stop.");
  std::unique_lock<std::mutex> wait(rmstop_cmutex);
  rmstop_cond.wait(wait, [] { return condSignal; });
  QEX_LOG_DEBUG(kTag, "%s", "Wait for resource manager stop completed.");
  wait.unlock();
  QEX_LOG_INFO(kTag, "%s", "Resource manager stopped.");
}

qexEventOutcome NICResourceManager::generateTestEvent(int id, std::string physicalLocation) {
  return qexEventHandler::generateEvent(buildTestEvent(id, physicalLocation));
}

qexEvent NICResourceManager::buildTestEvent(int id, const std::string& physicalLocation) {
  NICDeviceInfo record;
  record.setBasicProperties("", "3.2d 0x80000b5c 0.0.0", "Intel Corporation", kTestPortMAC, "/sys/class/net/eth0",
                            "eth0", 1000);
  qexNICIOMatrixInterface().supplementAdditionalNICProperties(record);
  // These fields are set after the supplement, so values it may have put there do not reach the
  // event.
  record.pciAddress.clear();
  record.formFactor = -1;
  record.physicalLocation = physicalLocation;
  record.description = testPortDescription();
  Json::Value variableData = qexNICEventManager::getVariableData(record, 0);
  return qexEvent(id, physicalLocation, "NICEVENT", false, qexUtils::getTime(), "Not Available", variableData,
                  "QEX-CLI");
}
