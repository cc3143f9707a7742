/*
 * Runs the refresh loop on the thread that calls init, which returns only after a stop. Each pass
 * rebuilds the JSON array under mlock in cacheBuild, then hands the collected statuses to the
 * notifier; readers get the current array or, while mlock is taken, the copy made when the last
 * build began. rm_cmutex guards the loop's flags, prevInventoryLock the copy and rmstop_cmutex the
 * end signal. stopResourceManagerJob sets the stop flag, wakes the loop and waits until the loop
 * reports its end.
 */
#include "FCResourceManager.h"

#include <thread>

#include "qexConfig.h"
#include "qexEventHandler.h"
#include "qexIntervalClamp.h"
#include "qexJsonAggregator.h"
#include "qexLog.h"
#include "qexUtils.h"

namespace {

const char kTag[] = "FC_RM";
const int64_t kDefaultRefreshSeconds = 30;

Json::Value statusOf(const qexDeviceStatus& status) {
  Json::Value object;
  // The bound check keeps a value outside the enum from indexing past the name table.
  object["State"] = status.state < QEX_RESOURCE_STATE_COUNT ? qexResourceStateMap[status.state] : "Unknown";
  object["Health"] = status.health < QEX_RESOURCE_HEALTH_COUNT ? qexResourceHealthMap[status.health] : "Unknown";
  return object;
}

}  // namespace

FCResourceManager* FCResourceManager::getInstance() {
  static FCResourceManager instance;
  return &instance;
}

FCResourceManager::FCResourceManager() : fcInventoryManager(qexFCInventoryManager::getInstance()) {}

qexFCEventNotifier* FCResourceManager::notifier() {
  return qexFCEventNotifier::getInstance();
}

void FCResourceManager::init() {
  QEX_LOG_DEBUG(kTag, "%s", "Initializing FCRM");
  {
    // A second call must not replace the collector of a running loop.
    std::lock_guard<std::mutex> lock(rm_cmutex);
    if (inited) return;
    inited = true;
  }
  {
    // getInventory uses the collector under mlock, possibly on another thread, so it is set under
    // the same lock.
    std::lock_guard<std::mutex> build(mlock);
    fcDataCollector.reset(new qexFCDeviceDataCollector());
  }
  startInventory();
}

void FCResourceManager::startInventory() {
  QEX_LOG_DEBUG(kTag, "%s", "Entry startInventory");
  int64_t configured = qexConfig::getInstance()->getrefreshInterval("FibreChannelDevices");
  // A configured value of 0 or less becomes 30 before the clamp is applied.
  const auto interval =
      std::chrono::seconds(qexInterval::clampSeconds(configured <= 0 ? kDefaultRefreshSeconds : configured));
  std::unique_lock<std::mutex> lock(rm_cmutex);
  for (;;) {
    // refreshCache starts out true, so the first pass builds at once. A stop that is already set
    // also skips the wait and ends the loop without a build.
    if (!stopFC && !refreshCache) {
      // The monotonic clock: a wall-clock step neither skips nor repeats a build.
      auto deadline = std::chrono::steady_clock::now() + interval;
      // Only a timeout asks for a rebuild. An earlier wake, by a stop or spuriously, changes
      // nothing here; if no stop is set, the next pass waits a full interval again.
      if (rm_cond.wait_until(lock, deadline) == std::cv_status::timeout) {
        refreshCache = true;
      } else {
        QEX_LOG_DEBUG(kTag, "%s", " in cond wait timeout.");
      }
    }
    // The flags are copied and the lock released before the build, so a stop request never has to
    // wait for rm_cmutex until a build ends. A stop set meanwhile is seen in the next pass.
    bool stop = stopFC, refresh = refreshCache;
    refreshCache = false;
    lock.unlock();
    if (stop) break;
    if (refresh) {
      cacheBuild();
      initializeAndUpdateEventMonitorThread();
    }
    lock.lock();
  }
  if (fcDataCollector) fcDataCollector->notifyFCRMStop();
  unInitializeEventMonitorThread();
  std::lock_guard<std::mutex> stopLock(rmstop_cmutex);
  // Signalled last, so that when stopResourceManagerJob returns the monitor teardown has already
  // run.
  condSignal = true;
  rmstop_cond.notify_one();
}

void FCResourceManager::cacheBuild() {
  QEX_LOG_DEBUG(kTag, "%s", "Building FC Cache");
  std::unique_lock<std::mutex> build(mlock);
  _cacheBuildInProgress = true;
  // The copy has to be made before anything is rebuilt, because readers are served from it until
  // the build ends.
  backupInventory();
  _FCInfo.clear();
  // On failure FCInventory keeps the array of the last good build, while _FCInfo stays empty. The
  // inventory still counts as ready: ready means that a build has ended, not that adapters exist.
  // A requested push stays pending.
  if (getInventory() < 0) {
    _cacheBuildInProgress = false;
    inventoryReady = true;
    return;
  }
  createJsonStringUsingJsonCpp();
  _cacheBuildInProgress = false;
  lastRefreshTime = std::chrono::steady_clock::now();
  // Released before the push, because a reader that finds mlock taken is given the previous array
  // instead of the new one.
  build.unlock();
  inventoryReady = true;
  if (pushRequested) {
    QEX_LOG_DEBUG(kTag, "%s", "FCRM requesting cache push");
    qexJsonAggregator::getInstance()->sendInventory(true);
    pushRequested = false;
  }
  QEX_LOG_DEBUG(kTag, "%s", "Exiting CacheBuild");
}

void FCResourceManager::backupInventory() {
  // The caller holds mlock, so the order is mlock, then prevInventoryLock. getInventoryJsonObject
  // takes the second without holding the first, which rules out a deadlock.
  std::lock_guard<std::mutex> lock(prevInventoryLock);
  prevFCInventory = FCInventory;
}

// Needs mlock held, as it writes _FCInfo and the card count that isRunning reads.
int FCResourceManager::getInventory() {
  if (!fcDataCollector) return -1;
  std::list<std::string> names;
  std::list<FCDeviceInfo> records;
  fcDataCollector->discoverFCCards(names);
  fcCardCount = static_cast<int32_t>(names.size());
  if (names.empty()) {
    // Logged once in the manager's lifetime, since a host without adapters comes through here on
    // each refresh.
    if (!zeroCardsLogged) QEX_LOG_INFO(kTag, "%s", "discoverFibreChannelDevices() completed, zero FC cards identified");
    zeroCardsLogged = true;
    return -1;
  }
  // A stop during collection ends here, and the partial list is dropped without being saved.
  if (!fcDataCollector->discoverFCCardsInventory(records, names)) return -1;
  fcInventoryManager->saveInventory(records);
  fcInventoryManager->getInventory(_FCInfo);
  return 0;
}

void FCResourceManager::createJsonStringUsingJsonCpp() {
  // Without records the existing array is left as it is, not emptied.
  if (_FCInfo.empty()) return;
  FCInventory.clear();
  for (FCDeviceInfo record : _FCInfo) {
    Json::Value element = record.getFCDeviceInfoJson();
    element["Status"] = statusOf(record.status);
    FCInventory.push_back(element);
  }
}

// Never waits for a build: the flag is tested first, and try_lock covers a build that starts right
// after the test. A short holder of mlock, such as isRunning, also leads to the previous copy:
// with builds A and B finished, the caller then gets A. During the first build the copy is empty.
int FCResourceManager::getInventoryJsonObject(std::vector<Json::Value>& inventory) {
  if (_cacheBuildInProgress) {
    QEX_LOG_DEBUG(kTag, "%s", "Cache build is in progress. Returning previous copy of inventory.");
    std::lock_guard<std::mutex> lock(prevInventoryLock);
    inventory = prevFCInventory;
    return 1;
  }
  std::unique_lock<std::mutex> build(mlock, std::try_to_lock);
  if (!build.owns_lock()) {
    {
      std::lock_guard<std::mutex> lock(prevInventoryLock);
      inventory = prevFCInventory;
    }
    QEX_LOG_DEBUG(kTag, "%s", "Returning previous copy of inventory.");
    return 1;
  }
  inventory = FCInventory;
  return 0;
}

bool FCResourceManager::isInventoryReady(int iteration) {
  bool ready = inventoryReady;
  QEX_LOG_INFO(kTag, "FC cache status %d", ready ? 1 : 0);
  // Only the call with exactly 8 requests a push; the next successful cacheBuild carries it out.
  if (iteration == 8 && !ready) pushRequested = true;
  return ready;
}

bool FCResourceManager::isRunning() {
  return livenessPause.isRunning([this](int retry) {
    size_t size = 0;
    bool building = false;
    {
      std::lock_guard<std::mutex> build(mlock);
      // Counts as running when a finished array exists or when no card is known, which covers both
      // a host without adapters and the time before the first discovery. Two cards found but an
      // empty array gives false, and livenessPause decides about another try.
      if ((!_cacheBuildInProgress && !FCInventory.empty()) || fcCardCount <= 0) return true;
      size = FCInventory.size();
      building = _cacheBuildInProgress;
    }
    QEX_LOG_DEBUG(kTag, "_cacheBuildInProgress = %d,FCInventory.size() =%zu,retryCount = %d", building ? 1 : 0, size,
                  retry);
    return false;
  });
}

// Must not be called on the loop's own thread, which would then wait for itself.
void FCResourceManager::stopResourceManagerJob() {
  QEX_LOG_INFO(kTag, "%s", "Resource manager stop called.");
  bool started = false;
  {
    std::lock_guard<std::mutex> lock(rm_cmutex);
    stopFC = true;
    // Read under the lock that init uses: without a started loop nobody would set condSignal and
    // the wait below would never end. An init that comes later finds stopFC set and leaves its
    // loop at once.
    started = inited;
    rm_cond.notify_one();
  }
  livenessPause.stop();
  QEX_LOG_INFO(kTag, "%s", "Signalled for stop.");
  if (started) {
    std::unique_lock<std::mutex> lock(rmstop_cmutex);
    // The predicate catches a signal given before the wait began.
    rmstop_cond.wait(lock, [this] { return condSignal; });
    QEX_LOG_DEBUG(kTag, "%s", "Wait for resource manager stop completed.");
  }
  QEX_LOG_INFO(kTag, "%s", "Resource manager stopped.");
}

void FCResourceManager::initializeAndUpdateEventMonitorThread() {
  qexFCEventNotifier* fcNotifier = notifier();
  // cacheBuild may run on any thread: what it writes is read under its lock.
  bool haveCollector = false, haveAdapters = false;
  std::map<std::string, qexDeviceStatus> statuses;
  {
    std::lock_guard<std::mutex> build(mlock);
    haveCollector = fcDataCollector != nullptr;
    if (haveCollector) statuses = fcDataCollector->getFCDeviceStatusInfoMap();
    haveAdapters = !_FCInfo.empty();
  }
  // The notifier learns the inventory's statuses before it may poll, so its
  // first poll compares against them.
  if (fcNotifier != nullptr && haveCollector) fcNotifier->updateFCDevicesStatusMap(statuses);
  // Done in the first pass that has adapters; later passes only refresh the statuses above. The
  // manager stays set even if registration fails, so registration is not repeated.
  if (!fcEventManager && haveAdapters) {
    fcEventManager.reset(new qexFCEventManager());
    eventManagerPresent = true;
    registerEventObserver(fcNotifier);
  }
}

void FCResourceManager::registerEventObserver(qexFCEventNotifier* fcNotifier) {
  QEX_LOG_DEBUG(kTag, "%s", "Inside registerEventObserver");
  if (fcNotifier == nullptr) {
    QEX_LOG_WARNING(kTag, "%s", "Unable to start Event monitoring service for FC cards");
    return;
  }
  // Attached before polling starts, so the first poll already has its observer.
  qexObservableStatus status = fcNotifier->attach(fcEventManager.get(), QEX_ASPECT_FC_POLLING);
  std::string observer = fcEventManager->getObserverName(), subject = fcNotifier->getSubjectName();
  QEX_LOG_DEBUG(kTag, "Register observer [%s] in construction with subject [%s].", observer.c_str(), subject.c_str());
  if (status != QEX_OBSERVER_REGISTERED) {
    QEX_LOG_WARNING(kTag, "Failed to register observer [%s] with subject [%s] during construction. (status: %d)",
                    observer.c_str(), subject.c_str(), status);
    return;
  }
  QEX_LOG_DEBUG(kTag, "Observer[%s]: created.", observer.c_str());
  if (fcNotifier->startMonitoring() == 0) {
    eventMonitorStarted = true;
  } else {
    QEX_LOG_WARNING(kTag, "%s", "Event monitoring service not started");
  }
}

void FCResourceManager::unRegisterEventObserver() {
  QEX_LOG_DEBUG(kTag, "%s", "Inside unRegisterEventObserver");
  qexFCEventNotifier* fcNotifier = notifier();
  if (fcNotifier == nullptr) {
    QEX_LOG_WARNING(kTag, "%s", "Unable to stop Event monitoring service for FC cards");
    return;
  }
  // Polling has to stop before the observer is detached. If it does not, the observer stays
  // attached, and unInitializeEventMonitorThread sees that by the subject.
  if (fcNotifier->stopMonitoring() != 0) return;
  eventMonitorStarted = false;
  std::string observer = fcEventManager->getObserverName(), subject = fcNotifier->getSubjectName();
  QEX_LOG_DEBUG(kTag, "Attempting de-registration of observer [%s] from subject [%s] during cleanup.",
                observer.c_str(), subject.c_str());
  fcNotifier->detach(fcEventManager.get());
  QEX_LOG_DEBUG(kTag, "Observer[%s]: destroyed.", observer.c_str());
}

void FCResourceManager::unInitializeEventMonitorThread() {
  if (!fcEventManager) {
    QEX_LOG_DEBUG(kTag, "%s", "Event Manager was not initialized before, so skipping the un-Initialization");
    return;
  }
  unRegisterEventObserver();
  if (fcEventManager->getSubject() != nullptr) {
    // Still attached to a notifier that may call it: keep it alive.
    QEX_LOG_WARNING(kTag, "%s", "FC event manager still attached after the stop; it is kept");
    (void)fcEventManager.release();
    eventManagerPresent = false;
    return;
  }
  fcEventManager.reset();
  eventManagerPresent = false;
}

FCDeviceInfo FCResourceManager::testAdapter(std::string physicalLocation) {
  FCDeviceInfo record;
  record.setBasicProperties("FC1A2B3C4D", "8.05.61 (d0d5)", "3.54", "OZR", "10:00:00:90:fa:94:bc:4a",
                            "10:00:00:90:fa:94:bc:49", "vmhba", 0, 1, 4);
  record.model = "Emulex LPe32002-M2 2-Port 32Gb FC Card";
  record.partNumber = "QX32FC";
  record.pciAddress = "0000:c3:00.0";
  record.formFactor = -1;
  record.physicalLocation = physicalLocation;
  std::string family = qexUtils::getPlatformFamily();
  // For other platform families the description stays empty.
  if (family == "PLATFORMID00001") {
    record.description = "PCI 0000:c3:00.0 r001u01p0i00";
  } else if (family == "PLATFORMID00002" || family == "PLATFORMID00003") {
    record.description = "PCI 0000:c3:00.0 r001i01s00";
  }
  return record;
}

qexEventOutcome FCResourceManager::generateTestEvent(int id, std::string physicalLocation) {
  FCDeviceInfo record = testAdapter(physicalLocation);
  Json::Value variableData = qexFCEventManager::getVariableData(record, 0);
  // The fourth argument is true for ids 386 and 388 and false for others, so 385 gives false.
  qexEvent event(id, physicalLocation, "FCHBA", id == 386 || id == 388, qexUtils::getTime(), "NOT AVAILABLE",
                 variableData, "QEX-CLI");
  return qexEventHandler::generateEvent(event);
}
