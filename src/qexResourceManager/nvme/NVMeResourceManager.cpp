/*
 * Keeps the NVMe inventory as JSON arrays for readers and watches the drives' health from one
 * loop. startInventory sleeps in steps and, when due, runs cacheBuild (rediscover everything) or
 * pollDevices (read health only); both fill controllerList and diskList, turn them into arrays and
 * swap those in under cache_lock. Readers that find the cache busy get the arrays saved before the
 * last build. Other threads steer the loop through flags set under rm_cmutex, and a stop waits
 * until the loop has acknowledged it.
 */
#include "NVMeResourceManager.h"

#include <chrono>
#include <limits>
#include <thread>
#include <utility>

#include "qexConfig.h"
#include "qexEvent.h"
#include "qexEventHandler.h"
#include "qexJsonAggregator.h"
#include "qexLog.h"
#include "qexNvmeVmwareInterface.h"
#include "qexStorageHelpers.h"
#include "qexUtils.h"

namespace {

const char* const kTag = "NVMe_RM";
const int64_t kNever = NVMeResourceManager::kNeverPolled;
const int64_t kDefaultRefreshSeconds = 30;

int64_t monotonicSeconds(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

int64_t monotonicNow() { return monotonicSeconds(std::chrono::steady_clock::now()); }

// The never-polled mark is tested first, so it does not enter the subtraction and a first run is
// due at once.
bool dueSince(int64_t now, int64_t last, int64_t interval) { return last == kNever || now - last >= interval; }

std::string oneLine(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

}  // namespace

// rm_cmutex guards the loop's request flags, rmstop_cmutex the stop acknowledgement, cache_lock
// the current arrays and prevInventoryLock the saved ones. cacheBuild takes prevInventoryLock
// while holding cache_lock, so the reverse order would risk a deadlock.
std::mutex NVMeResourceManager::rm_cmutex;
std::condition_variable NVMeResourceManager::rm_cond;
std::mutex NVMeResourceManager::rmstop_cmutex;
std::condition_variable NVMeResourceManager::rmstop_cond;
std::mutex NVMeResourceManager::cache_lock;
std::mutex NVMeResourceManager::prevInventoryLock;
// Starts true, so the loop's first pass builds the cache without waiting for the refresh interval.
bool NVMeResourceManager::refreshCache = true;
std::atomic<bool> NVMeResourceManager::stopNVMe{false};
bool NVMeResourceManager::condSignal = false;
bool NVMeResourceManager::sendInventoryToRMC = false;
std::atomic<bool> NVMeResourceManager::_cacheBuildInProgress{false};
std::atomic<int32_t> NVMeResourceManager::numControllers{0};
int64_t NVMeResourceManager::lastRefreshTime = kNever;
int64_t NVMeResourceManager::lastPollTime = kNever;
bool NVMeResourceManager::infoMessageLoggedAlready = false;
NVMeResourceManager::EventSink NVMeResourceManager::eventSink;

void NVMeResourceManager::setEventSink(EventSink sink) { eventSink = std::move(sink); }

// The common divisor lets one sleep length serve both intervals: for a refresh of 30 and a poll
// interval of 20 the step would be 10, and both due times fall on a wake-up.
int64_t NVMeResourceManager::waitStepSeconds(int64_t refreshSeconds) {
  return compute_gcd(refreshSeconds, kPollIntervalSeconds);
}

bool NVMeResourceManager::pollDue(int64_t now, int64_t lastPoll) {
  // In whole seconds, more than interval minus one is the same as at least the interval.
  return lastPoll == kNever || now - lastPoll > kPollIntervalSeconds - 1;
}

// Takes the time at the moment of the call and the record's own variable data; source tells events
// of the running manager (QEX) from injected ones (QEX-CLI).
qexEvent NVMeResourceManager::buildEvent(int eventId, std::string phyLoc, bool serviceEvent,
                                         qexInventoryBase& record, const std::string& source) {
  return qexEvent(eventId, phyLoc, "NVMeHBA", serviceEvent, qexUtils::getTime(), "NotAvailable",
                  record.getVariableData(), source);
}

NVMeResourceManager* NVMeResourceManager::getInstance() {
  static NVMeResourceManager instance(*qexNvmeVmwareInterface::getInstance());
  return &instance;
}

NVMeResourceManager::NVMeResourceManager(qexNvmeInterface& esxi)
    : nvmeController(esxi),
      inventoryManager(qexNvmeInventoryManager::getInstance()),
      eventManager(qexNvmeEventManager::getInstance()) {}

void NVMeResourceManager::init() {
  QEX_LOG_DEBUG(kTag, "%s", "Entered init");
  if (!_cacheBuildInProgress.load()) {
    startInventory();
    return;
  }
  // No loop runs on this thread: a stop must not wait for one.
  processResourceManagerStop();
}

// The body of the manager's thread; it returns once a stop was seen and acknowledged. rm_cmutex is
// held while flags are read or changed and released around builds and polls, so that stop and
// invalidate calls need not wait for slow device queries.
void NVMeResourceManager::startInventory() {
  QEX_LOG_DEBUG(kTag, "%s", "reached startInventory");
  int64_t refresh = qexConfig::getInstance()->getrefreshInterval("NVMeControllers");
  if (refresh < 0) refresh = kDefaultRefreshSeconds;
  QEX_LOG_DEBUG(kTag, "NVMe refresh interval: %ld", static_cast<long>(refresh));
  QEX_LOG_DEBUG(kTag, "NVMe poll interval: %ld", static_cast<long>(kPollIntervalSeconds));
  const int64_t step = waitStepSeconds(refresh);

  std::unique_lock<std::mutex> lock(rm_cmutex);
  for (;;) {
    // Tested before each wait because a stop signalled during a build or poll finds nobody waiting
    // on rm_cond, and its notification is lost.
    if (stopNVMe.load()) {
      refreshCache = false;
      break;
    }
    if (refreshCache) {
      refreshCache = false;
      // cacheBuild locks rm_cmutex itself at its end, so entering it with the lock held would
      // deadlock.
      lock.unlock();
      cacheBuild();
      lock.lock();
      // Goes round again instead of waiting: an invalidation that came in during the build has set
      // refreshCache once more and is served now.
      continue;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(step);
    bool rebuild = false;
    bool poll = false;
    if (rm_cond.wait_until(lock, deadline) == std::cv_status::timeout) {
      // The planned wake-up time is compared, not the real one. With a refresh of 30, a deadline
      // at 100.7 s gives 100, and a last refresh at 70 makes the rebuild due.
      const int64_t t = monotonicSeconds(deadline);
      rebuild = refreshCache || dueSince(t, lastRefreshTime, refresh);
      poll = pollDue(t, lastPollTime);
    } else {
      // An early wake-up, spurious ones included, rebuilds only on request and does not poll; the
      // next round starts a full step again.
      rebuild = refreshCache;
    }
    const bool stop = stopNVMe.load();
    // Cleared under the lock and before the build, so that a request arriving from here on is kept
    // for the next round.
    refreshCache = false;
    lock.unlock();
    if (stop) {
      processResourceManagerStop();
      return;
    }
    if (rebuild) cacheBuild();
    if (poll) pollDevices();
    lock.lock();
  }
  lock.unlock();
  processResourceManagerStop();
}

// Rediscovers adapters and drives with cache_lock held throughout. A failed build leaves
// lastRefreshTime as it was, so an overdue refresh is tried again at the next timed wake-up.
void NVMeResourceManager::cacheBuild() {
  QEX_LOG_DEBUG(kTag, "%s", "Building storage cache.");
  {
    std::lock_guard<std::mutex> cache(cache_lock);
    _cacheBuildInProgress.store(true);
    // Has to come before the arrays change: this copy is what readers get while the build runs.
    backupInventory();
    controllerList.clear();
    diskList.clear();
    if (getInventory() == -1) {
      // installArrays leaves an array alone when its list is empty, so the case of no adapters has
      // to clear both here. After other failures the last arrays stay.
      if (listingEmpty) {
        ControllerInventory.clear();
        DiskInventory.clear();
      }
      _cacheBuildInProgress.store(false);
      // Ready means that a first attempt is over, even if it failed or found nothing. Returning
      // here also leaves a requested push pending for the next build that succeeds.
      inventoryReady.store(true);
      return;
    }
    createJsonStringUsingJsonCpp();
    _cacheBuildInProgress.store(false);
    lastRefreshTime = monotonicNow();
  }
  inventoryReady.store(true);
  // Held across the push and the reset, so a request made through sendInventorytToRMCOnCacheBuild
  // meanwhile is set after the reset and is not lost.
  std::lock_guard<std::mutex> lock(rm_cmutex);
  if (pushRequested.load() || sendInventoryToRMC) {
    QEX_LOG_DEBUG(kTag, "%s", "NVMeRM requesting cache push");
    qexJsonAggregator::getInstance()->sendInventory(true);
    pushRequested.store(false);
    sendInventoryToRMC = false;
  }
}

// Fills controllerList and diskList and returns 0, or returns -1 with both left empty as
// cacheBuild cleared them. listingEmpty separates a working listing without adapters from a
// failure.
int NVMeResourceManager::getInventory() {
  listingEmpty = false;
  std::vector<std::string> names;
  // No listing is no news: the adapters last found stay, and so does what
  // is known of them, until a listing that works says otherwise.
  if (!listingWorked(nvmeController.discoverNvmeControllers(names))) return -1;
  numControllers.store(static_cast<int32_t>(names.size()));
  if (names.empty()) {
    if (!infoMessageLoggedAlready) {
      QEX_LOG_INFO(kTag, "%s", "discoverNvmeControllers() completed, zero NVMe cards identified");
      infoMessageLoggedAlready = true;
    }
    // The host lists no add-in adapter (any more): nothing stays in the inventory.
    listingEmpty = true;
    // All three stores are emptied, the backup too, because pollDevices takes its controllers from
    // there and would go on querying removed adapters.
    inventoryManager->saveControllerInventory({});
    inventoryManager->savePhysicalDiskInventory({});
    inventoryManager->backupInventory({}, {});
    return -1;
  }
  std::vector<qexStorageControllerInfo> controllers;
  if (!nvmeController.discoverControllerInventory(controllers, names)) return -1;
  inventoryManager->saveControllerInventory(controllers);
  std::vector<qexNVMeDiskInfo> drives;
  if (!nvmeController.discoverPhysicalDiskInventory(drives, names)) return -1;
  inventoryManager->savePhysicalDiskInventory(drives);
  inventoryManager->getInventory(controllerList, diskList);
  QEX_LOG_DEBUG(kTag, "controllerList : size is %zu", controllerList.size());
  QEX_LOG_DEBUG(kTag, "diskList size is %zu", diskList.size());
  return 0;
}

// Passes the result through and logs only when it changes: of three failures in a row the first
// warns and the other two are silent, then the first success reports the recovery.
bool NVMeResourceManager::listingWorked(bool listed) {
  if (listed == !listingFailing) return listed;
  listingFailing = !listed;
  if (listingFailing) {
    QEX_LOG_WARNING(kTag, "%s", "The NVMe adapter listing failed; keeping the last known NVMe adapters.");
  } else {
    QEX_LOG_INFO(kTag, "%s", "The NVMe adapter listing works again.");
  }
  return listed;
}

// Reads one controller's health and returns true only if trackStatusChange reports a change; only
// then is the reading written to the inventory. A missing drive record or a failed reading counts
// as no change.
bool NVMeResourceManager::pollOne(const qexStorageControllerInfo& controller,
                                  const std::vector<qexNVMeDiskInfo>& drives) {
  qexNvmeSmartInfo reading;
  const bool readable = nvmeController.fetchNVMeHealthInfo(controller.getDeviceName(), reading);
  const std::string serial = controller.getSerialNumber();
  // The reading is this controller's: it goes to this controller's records,
  // whatever serial number (or none) a second device-facts run gave.
  reading.serialNumber = serial;
  reading.status.serialNumber = serial;
  const qexNVMeDiskInfo* drive = nullptr;
  for (const qexNVMeDiskInfo& d : drives) {
    if (qexNvmeSameSerial(d.getSerialNumber(), serial)) {
      drive = &d;
      break;
    }
  }
  if (drive == nullptr) {
    QEX_LOG_WARNING(kTag, "NVMe drive inventory for %s not found", controller.getDeviceName().c_str());
    return false;
  }
  if (!readable) {
    QEX_LOG_DEBUG(kTag, "No SMART reading of %s in this poll", controller.getDeviceName().c_str());
    return false;
  }
  if (!eventManager->trackStatusChange(controller, *drive, reading)) return false;
  inventoryManager->updateInventory(reading);
  return true;
}

// Refreshes health without rediscovery. startInventory runs it and cacheBuild one after the other
// on its own thread, so the two working lists are used here without cache_lock.
void NVMeResourceManager::pollDevices() {
  QEX_LOG_DEBUG(kTag, "%s", "Polling devices.");
  std::vector<qexStorageControllerInfo> controllers;
  std::vector<qexNVMeDiskInfo> drives;
  inventoryManager->getBackupInventory(controllers, drives);
  bool changed = false;
  for (const qexStorageControllerInfo& controller : controllers) {
    // Looked at before each controller, so a stop waits for one health query at most; lastPollTime
    // and the arrays then stay as they were.
    if (stopNVMe.load()) return;
    // pollOne stands first on purpose: with changed in front, the short circuit would skip the
    // remaining controllers after the first change.
    changed = pollOne(controller, drives) || changed;
  }
  lastPollTime = monotonicNow();
  controllerList.clear();
  diskList.clear();
  inventoryManager->getInventory(controllerList, diskList);
  // The state after this poll becomes the backup from which the next poll takes its records.
  inventoryManager->backupInventory(controllerList, diskList);
  // Built aside, put in place under the cache lock: readers never see a
  // half-built array and wait for no more than the swap.
  bool haveControllers = false;
  bool haveDrives = false;
  Arrays arrays = buildArrays(haveControllers, haveDrives);
  {
    std::lock_guard<std::mutex> cache(cache_lock);
    installArrays(arrays, haveControllers, haveDrives);
  }
  // A health change reaches the RMC's inventory now, not at the next
  // periodic push.
  if (changed) qexJsonAggregator::getInstance()->sendInventory(true);
}

// Has a lock of its own because readers fetch this copy while a build holds cache_lock. The caller
// holds cache_lock, which keeps the source arrays still.
void NVMeResourceManager::backupInventory() {
  std::lock_guard<std::mutex> lock(prevInventoryLock);
  PrevControllerInventory = ControllerInventory;
  PrevDiskInventory = DiskInventory;
}

// Kinds 0 and 1 both mean controllers and 2 means drives; for another kind the caller's vector is
// left untouched.
void NVMeResourceManager::fetchPrevInventoryOfType(int kind, std::vector<Json::Value>& inventory) {
  std::lock_guard<std::mutex> lock(prevInventoryLock);
  if (kind == 0 || kind == 1) {
    inventory = PrevControllerInventory;
  } else if (kind == 2) {
    inventory = PrevDiskInventory;
  } else {
    QEX_LOG_DEBUG(kTag, "%s", "Unsupported inventory type");
  }
}

int NVMeResourceManager::getInventoryJsonObject(std::vector<Json::Value>&) { return 0; }

// Returns 0 with the current arrays or 1 with the saved ones. It uses try_lock so that a reader
// does not wait for a build, which may be querying devices.
int NVMeResourceManager::getInventoryJsonObject2(int kind, std::vector<Json::Value>& inventory) {
  QEX_LOG_DEBUG(kTag, "%s", "reached getInventoryJsonObject2");
  std::unique_lock<std::mutex> cache(cache_lock, std::defer_lock);
  if (_cacheBuildInProgress.load() || !cache.try_lock()) {
    QEX_LOG_DEBUG(kTag, "%s", "Cache build is in progress. Returning previously saved inventory.");
    if (cache.owns_lock()) cache.unlock();
    fetchPrevInventoryOfType(kind, inventory);
    return 1;
  }
  if (kind == 0 || kind == 1) {
    inventory = ControllerInventory;
  } else if (kind == 2) {
    inventory = DiskInventory;
  }
  cache.unlock();
  QEX_LOG_DEBUG(kTag, "returning Inventory size: %zu", inventory.size());
  return 0;
}

// Each attempt passes when the controller array is filled or when no adapter is known, so a host
// without NVMe cards counts as running. Taking cache_lock makes an attempt wait for a build under
// way.
bool NVMeResourceManager::isRunning() {
  return livenessPause.isRunning([this](int attempt) {
    size_t size = 0;
    {
      std::lock_guard<std::mutex> cache(cache_lock);
      size = ControllerInventory.size();
      if (!_cacheBuildInProgress.load() && size != 0) return true;
      if (numControllers.load() < 1) return true;
    }
    QEX_LOG_WARNING(kTag, "_cacheBuildInProgress = %d,ControllerInventory.size() =%zu, retryCount = %d",
                    _cacheBuildInProgress.load() ? 1 : 0, size, attempt);
    return false;
  });
}

bool NVMeResourceManager::isInventoryReady(int iteration) {
  QEX_LOG_INFO(kTag, "NVMe RM cache status %d", inventoryReady.load() ? 1 : 0);
  return markReadiness(iteration);
}

// Blocks until init's thread has acknowledged, which takes as long as the build or health query in
// hand. It must be called only for a manager whose init runs or has run; otherwise nothing sets
// condSignal.
void NVMeResourceManager::stopResourceManagerJob() {
  QEX_LOG_DEBUG(kTag, "%s", "Resource manager stop called.");
  livenessPause.stop();
  // With no adapters counted, the liveness check passes even if the controller array is empty.
  numControllers.store(0);
  {
    std::lock_guard<std::mutex> lock(rm_cmutex);
    // Set under rm_cmutex so that the loop cannot test the flag, miss this change and then go to
    // sleep.
    stopNVMe.store(true);
    nvmeController.notifyNvmeRMStop();
    rm_cond.notify_all();
  }
  QEX_LOG_DEBUG(kTag, "%s", "Signalled for stop.");
  std::unique_lock<std::mutex> lock(rmstop_cmutex);
  // The flag stays set, so an acknowledgement given before this point is not missed, and a
  // spurious wake-up just waits again.
  while (!condSignal) {
    rmstop_cond.wait(lock);
    QEX_LOG_DEBUG(kTag, "Wait for resource manager stop completed with %d.", 0);
  }
  lock.unlock();
  QEX_LOG_DEBUG(kTag, "%s", "Resource manager stopped.");
}

void NVMeResourceManager::processResourceManagerStop() {
  QEX_LOG_DEBUG(kTag, "%s", "Resource manager stop in progress.");
  std::lock_guard<std::mutex> lock(rmstop_cmutex);
  condSignal = true;
  rmstop_cond.notify_all();
}

void NVMeResourceManager::invalidateInventoryCache() {
  QEX_LOG_DEBUG(kTag, "%s", "Invalidating inventory cache.");
  {
    std::lock_guard<std::mutex> lock(rm_cmutex);
    // The flag outlasts the notification: if a build is running, the loop finds it afterwards, and
    // several invalidations during one build lead to a single rebuild.
    refreshCache = true;
    rm_cond.notify_all();
  }
  QEX_LOG_DEBUG(kTag, "%s", "Inventory cache invalidated.");
}

void NVMeResourceManager::sendInventorytToRMCOnCacheBuild() {
  QEX_LOG_DEBUG(kTag, "%s", "Signalling for inventory push to RMC on cache build.");
  {
    std::lock_guard<std::mutex> lock(rm_cmutex);
    // Does not wake the loop; the push goes out with the next build that succeeds.
    sendInventoryToRMC = true;
  }
  QEX_LOG_DEBUG(kTag, "%s", "Signalled inventory push.");
}

Json::Value NVMeResourceManager::controllerObject(qexStorageControllerInfo controller) {
  Json::Value object(Json::objectValue);
  object["Model"] = controller.getModel();
  object["SerialNumber"] = controller.getSerialNumber();
  object["PartNumber"] = controller.getPartNumber();
  object["FirmwareVersion"] = controller.getFirmwareVersion();
  object["Protocol"] = controller.getProtocol();
  object["Manufacturer"] = controller.getManufacturer();
  object["Status"] = qexStatusInfo::statusObject(controller.getState(), controller.getHealth());
  Json::Value oem(Json::objectValue);
  oem["Description"] = controller.getDescription();
  oem["PhysicalLocation"] = controller.getPhysicalLocation();
  object["Oem"] = oem;
  return object;
}

Json::Value NVMeResourceManager::driveObject(qexNVMeDiskInfo drive) {
  Json::Value object(Json::objectValue);
  object["SerialNumber"] = drive.getSerialNumber();
  object["PartNumber"] = drive.getPartNumber();
  object["Model"] = drive.getModel();
  // The cast selects JsonCpp's 64-bit integer type; a capacity such as 1000204886016 does not fit
  // in 32 bits.
  object["CapacityBytes"] = Json::Int64(drive.getCapacityBytes());
  object["Protocol"] = drive.getProtocol();
  object["MediaType"] = drive.getMediaType();
  object["Revision"] = drive.getRevision();
  object["Manufacturer"] = drive.getManufacturer();
  object["Status"] = qexStatusInfo::statusObject(drive.getState(), drive.getHealth());
  Json::Value oem(Json::objectValue);
  oem["CapacityBytesDetected"] = Json::UInt64(drive.getCapacityBytesDetected());
  oem["Slot"] = drive.getSlot();
  // The qualified name picks the location held by the qexNVMeOemInfo base, the same one
  // generateTestEvent sets.
  oem["PhysicalLocation"] = drive.qexNVMeOemInfo::getPhysicalLocation();
  object["Oem"] = oem;
  return object;
}

// Works on the lists alone and leaves the published arrays untouched. The two flags report which
// lists had entries: with 2 controllers and no drives, only the controller array will be replaced.
NVMeResourceManager::Arrays NVMeResourceManager::buildArrays(bool& haveControllers, bool& haveDrives) const {
  Arrays arrays;
  haveControllers = !controllerList.empty();
  haveDrives = !diskList.empty();
  // Looked up once, so that the records are turned into text only when debug logging is on.
  const bool debug = CoreLogging::Logger::getInstance()->getDebugLoglevel() == 1;
  for (size_t i = 0; i < controllerList.size(); ++i) {
    arrays.controllers.push_back(controllerObject(controllerList[i]));
    if (debug) {
      QEX_LOG_DEBUG(kTag, "Printing controller instance %zu:    %s", i, oneLine(arrays.controllers.back()).c_str());
    }
  }
  for (size_t i = 0; i < diskList.size(); ++i) {
    arrays.drives.push_back(driveObject(diskList[i]));
    if (debug) QEX_LOG_DEBUG(kTag, "Printing disk instance %zu:    %s", i, oneLine(arrays.drives.back()).c_str());
  }
  return arrays;
}

// The caller holds cache_lock. After the swap arrays holds the old values, so pollDevices frees
// them after releasing the lock.
void NVMeResourceManager::installArrays(Arrays& arrays, bool haveControllers, bool haveDrives) {
  if (haveControllers) ControllerInventory.swap(arrays.controllers);
  if (haveDrives) DiskInventory.swap(arrays.drives);
}

void NVMeResourceManager::createJsonStringUsingJsonCpp() {
  bool haveControllers = false;
  bool haveDrives = false;
  Arrays arrays = buildArrays(haveControllers, haveDrives);
  installArrays(arrays, haveControllers, haveDrives);
}

void NVMeResourceManager::generateEvent(int eventId, std::string phyLoc, bool serviceEvent,
                                        qexInventoryBase& record) {
  qexEvent event = buildEvent(eventId, phyLoc, serviceEvent, record, "QEX");
  // A sink that is set takes the event instead of the event handler, not in addition to it.
  if (eventSink) {
    eventSink(event);
    return;
  }
  qexEventHandler::generateEvent(event);
}

// Builds a sample record and sends it as an event: ids 538 to 540 use the drive, 835 to 837 the
// controller, and another id returns nullopt with nothing sent. With a sink in place the result is
// Sent; otherwise it is the handler's outcome.
std::optional<qexEventOutcome> NVMeResourceManager::generateTestEvent(int eventId, std::string phyLoc, bool serviceEvent) {
  qexNVMeDiskInfo drive;
  qexStorageControllerInfo controller;
  qexInventoryBase* record = nullptr;
  if (eventId >= 538 && eventId <= 540) {
    drive.setCapacityBytes(1000204886016);
    drive.setCapacityBytesDetected(1600000000000ULL);
    drive.setRevision("R7TXQM05");
    drive.setMediaType("");
    drive.setModel("NX000960QRBDM");
    drive.setEventInfoString("Injected Event");
    drive.setSlot(2);
    drive.qexNVMeOemInfo::setPhysicalLocation(phyLoc);
    drive.setPartNumber("");
    drive.setProtocol("NVMe");
    drive.setSerialNumber("PHKS740600EP750BGN");
    drive.setManufacturer("Intel Corporation");
    record = &drive;
  } else if (eventId >= 835 && eventId <= 837) {
    controller.setModel("Intel Corporation Optane DC P4800X series");
    controller.setSerialNumber("PHKS740600EP750BGN");
    controller.setFirmwareVersion("5.0.0.1139");
    controller.setProtocol("NVMe");
    controller.setPhysicalLocation(phyLoc);
    controller.setManufacturer("Intel Corporation");
    const std::string family = qexUtils::getPlatformFamily();
    // Id 836 takes the first text on every platform, while 835 and 837 depend on the family: on
    // PLATFORMID00001, 835 gets the second text. For a family not named here they set no
    // description.
    if (eventId == 836 || family == "PLATFORMID00002" || family == "PLATFORMID00003") {
      controller.setDescription("PCI 0000:00:17.0 r001i01s00");
    } else if (family == "PLATFORMID00001") {
      controller.setDescription("PCI 0000:00:17.0 r001u01p0i00");
    }
    controller.setEventInfoString("Injected Event");
    record = &controller;
  } else {
    QEX_LOG_DEBUG(kTag, "No NVMe test event %d", eventId);
    return std::nullopt;
  }
  qexEvent event = buildEvent(eventId, phyLoc, serviceEvent, *record, "QEX-CLI");
  if (eventSink) {
    eventSink(event);
    return qexEventOutcome::Sent;
  }
  return qexEventHandler::generateEvent(event);
}
