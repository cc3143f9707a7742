/*
 * Runs the GPU refresh loop and serves the resulting JSON objects to readers on other threads. A
 * refresh goes from the collector through the store into GPUInfoList and from there into
 * GPUInventory. mlock covers a whole refresh, prevInventoryLock only the copying of the previous
 * array, and rm_cmutex the loop's two flags. When both data locks are needed, mlock is taken
 * first.
 */
#include "GPUResourceManager.h"

#include <chrono>
#include <thread>

#include "qexConfig.h"
#include "qexIntervalClamp.h"
#include "qexJsonAggregator.h"
#include "qexLog.h"

namespace {

const char* const kTag = "GPU_RM";

}  // namespace

// The singleton exists from library load on; its collector (and with it the
// NVIDIA binding, whose destructor shuts the library down at exit) is made by
// the first refresh, so a process that never refreshes GPUs never touches it.
GPUResourceManager* GPUResourceManager::getInstance() {
  static GPUResourceManager instance(nullptr);
  return &instance;
}

// The store is the process-wide one even for a manager built around its own collector, so separate
// managers share the saved records.
GPUResourceManager::GPUResourceManager(std::unique_ptr<qexGPUDataCollector> collector)
    : m_collector(std::move(collector)), m_store(qexGPUInventoryManager::getInstance()) {}

GPUResourceManager::~GPUResourceManager() = default;

void GPUResourceManager::init() {
  QEX_LOG_DEBUG(kTag, "Initializing GPU RM.");
  startInventory();
}

// The default is put in before clamping, so it passes the same bounds: 0 or -5 becomes 43200
// seconds, which is twelve hours, and is then clamped like a configured value.
int64_t GPUResourceManager::refreshSeconds(int64_t configured) {
  if (configured <= 0) {
    QEX_LOG_DEBUG(kTag, "Undefined interval. Reset to default.");
    configured = kDefaultRefreshSeconds;
  }
  return qexInterval::clampSeconds(configured);
}

// Timed on the monotonic clock: setting the wall clock back or forth moves
// no refresh.
void GPUResourceManager::startInventory() {
  QEX_LOG_DEBUG(kTag, "Enter startInventory().");
  const int64_t interval = refreshSeconds(qexConfig::getInstance()->getrefreshInterval("GPUDevices"));
  QEX_LOG_DEBUG(kTag, "Refresh interval = [%ld].", static_cast<long>(interval));
  std::unique_lock<std::mutex> lock(rm_cmutex);
  for (;;) {
    QEX_LOG_DEBUG(kTag, "Inside continuous polling.");
    // refreshCache starts out true, so the first pass skips the wait and refreshes at once. A stop
    // that came during a refresh skips it too and is handled straight away.
    if (!stopGPU && !refreshCache) {
      // The deadline is computed after the previous refresh has ended, so the interval counts from
      // its end: a refresh of 60 seconds moves the next one back by 60 seconds.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(interval);
      // The predicate makes the wait resume after a spurious wakeup; it ends early only for a
      // stop.
      if (rm_cond.wait_until(lock, deadline, [this] { return stopGPU; })) {
        QEX_LOG_DEBUG(kTag, "In condition wait timeout.");
      } else {
        refreshCache = true;
      }
    }
    // Both flags are copied under the lock, which is then released, so stopResourceManagerJob does
    // not have to wait for a slow discovery.
    const bool stop = stopGPU;
    const bool refresh = refreshCache;
    refreshCache = false;
    lock.unlock();
    if (stop) {
      // The stop is tested before the refresh, so one that arrives before the first pass ends the
      // loop with no collector made, hence the null check.
      if (m_collector) m_collector->notifyGPURMStop();
      return;
    }
    if (refresh) cacheBuild();
    lock.lock();
  }
}

void GPUResourceManager::cacheBuild() {
  QEX_LOG_DEBUG(kTag, "Building GPU Cache.");
  {
    std::lock_guard<std::mutex> hold(mlock);
    // Raised before the data changes, so readers turn to the previous copy without trying mlock.
    cacheBuildInProgress = true;
    backupInventory();
    GPUInfoList.clear();
    getInventory();
    createGpuInfoJsonPayload();
    if (arrayMadePause) arrayMadePause();
    // The previous copy follows every finished refresh, so a reader that
    // comes before the next refresh has made its own backup still gets the
    // inventory as it was, never an older one.
    {
      std::lock_guard<std::mutex> prev(prevInventoryLock);
      prevGPUInventory = GPUInventory;
    }
    cacheBuildInProgress = false;
  }
  inventoryReady = true;
  // The push runs after mlock is released and the progress flag is down, so a read of this
  // manager's inventory made during the push can get the new array.
  if (pushRequested) {
    QEX_LOG_DEBUG(kTag, "GPU RM requesting cache push.");
    qexJsonAggregator::getInstance()->sendInventory(true);
    pushRequested = false;
  }
  QEX_LOG_DEBUG(kTag, "Exiting CacheBuild.");
}

void GPUResourceManager::backupInventory() {
  QEX_LOG_DEBUG(kTag, "Inside backupInventory.");
  std::lock_guard<std::mutex> hold(prevInventoryLock);
  prevGPUInventory = GPUInventory;
}

int GPUResourceManager::getInventory() {
  QEX_LOG_DEBUG(kTag, "Inside getInventory.");
  std::vector<GPUInfo> found;
  if (!m_collector) m_collector = std::make_unique<qexGPUDataCollector>();
  m_collector->discoverGPUInventory(found);
  // Set on every discovery, also to 0, while the JSON array may keep older entries; the two can
  // therefore differ.
  gpuCount = found.size();
  QEX_LOG_DEBUG(kTag, "discoverGpuInstance() for NVIDIA completed. Number of GPU's = [%zu].", found.size());
  m_store->saveInventory(found);
  m_store->getInventory(GPUInfoList);
  return 0;
}

// An empty discovery keeps the objects of the last one that found GPUs.
void GPUResourceManager::createGpuInfoJsonPayload() {
  if (GPUInfoList.empty()) return;
  GPUInventory.clear();
  Json::StreamWriterBuilder writer;
  // Empty indentation makes the writer put each object on a single line of the log.
  writer["indentation"] = "";
  for (size_t i = 0; i < GPUInfoList.size(); ++i) {
    Json::Value item = GPUInfoList[i].getGPUInstanceInfoJson();
    QEX_LOG_DEBUG(kTag, "Printing GPU Instance %zu:\n %s", i, Json::writeString(writer, item).c_str());
    GPUInventory.push_back(item);
  }
}

// Returns 0 with the current array or 1 with the previous one. Before the first refresh begins it
// can return 0 with an empty array, so 0 alone does not prove that GPUs were found.
int GPUResourceManager::getInventoryJsonObject(std::vector<Json::Value>& inventory) {
  if (cacheBuildInProgress) {
    QEX_LOG_DEBUG(kTag, "Cache build is in progress. Returning previous copy of inventory.");
    std::lock_guard<std::mutex> hold(prevInventoryLock);
    inventory = prevGPUInventory;
    return 1;
  }
  // Trying the lock instead of waiting covers the moment when a refresh holds mlock but has not
  // yet raised its flag. Another reader holding it also leads to the previous copy.
  std::unique_lock<std::mutex> current(mlock, std::try_to_lock);
  if (current.owns_lock()) {
    inventory = GPUInventory;
    return 0;
  }
  QEX_LOG_DEBUG(kTag, "Returning previous copy of inventory.");
  std::lock_guard<std::mutex> hold(prevInventoryLock);
  inventory = prevGPUInventory;
  return 1;
}

bool GPUResourceManager::isRunning() {
  return livenessPause.isRunning([this](int retry) {
    size_t entries = 0;
    bool building = false;
    {
      // This lock waits, so a liveness check made during a refresh answers only after the refresh
      // has finished.
      std::lock_guard<std::mutex> hold(mlock);
      building = cacheBuildInProgress;
      entries = GPUInventory.size();
      // A count of 0 passes, so a host without GPUs, or one before its first discovery, is not
      // reported as stuck for having no entries.
      if ((!building && entries != 0) || gpuCount == 0) return true;
    }
    QEX_LOG_WARNING(kTag, "cacheBuildInProgress = [%d], GPUInventory.size() = [%zu], retryCount = [%d]",
                    building ? 1 : 0, entries, retry);
    return false;
  });
}

bool GPUResourceManager::isInventoryReady(int iteration) {
  QEX_LOG_INFO(kTag, "GPU resource status: [%d].", inventoryReady.load() ? 1 : 0);
  return markReadiness(iteration);
}

void GPUResourceManager::stopResourceManagerJob() {
  QEX_LOG_INFO(kTag, "Resource manager stop called.");
  {
    // Setting the flag under the mutex keeps the stop from falling between the loop's test and its
    // sleep, where the notification would be lost until the deadline. The loop itself tells the
    // collector, since it may be creating it at this moment.
    std::lock_guard<std::mutex> hold(rm_cmutex);
    stopGPU = true;
  }
  rm_cond.notify_one();
  livenessPause.stop();
  QEX_LOG_INFO(kTag, "Signalled for stop.");
}
