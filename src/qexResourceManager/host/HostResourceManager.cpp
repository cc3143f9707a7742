/*
 * Keeps the host's inventory as a cached JSON document and rebuilds it periodically. init enters a
 * loop on the caller's thread that sleeps on a condition variable, rebuilds when refreshCache is
 * set and ends when stopHost is set. A build runs under mlock: it saves the old document, collects
 * the host data and composes the new document. Readers do not wait for it; they get the previous
 * copy, guarded by its own lock, or an empty list. cmutex guards only the sleeping and waking of
 * the loop.
 */
#include "HostResourceManager.h"

#include "qexMonotonicCondition.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platformCheck.h"
#include "qexCommandRunner.h"
#include "qexConfig.h"
#include "qexEsxtopMemory.h"
#include "qexEvent.h"
#include "qexEventHandler.h"
#include "qexHostRoot.h"
#include "qexJsonAggregator.h"
#include "qexLog.h"
#include "qexUtils.h"

namespace {

const char* const TAG = "HOST_RM";
const char* const QEX_SW_VERSION = "3.7.0.1";
const int REFRESH_PERIOD_SECONDS = 60;
// esxtop's output for one sample is a few kilobytes; more is not esxtop's.
const size_t MAX_ESXTOP_OUTPUT = 4 * 1024 * 1024;

const std::string& esxtopConfPath() {
  static const std::string value = qexHostRoot::path(platformCheck::getDirectoryPath() + "/data/esxtopconf");
  return value;
}

const std::string& hostMemFilePath() {
  static const std::string value = qexHostRoot::path(platformCheck::getDirectoryPath() + "/tmp/qex-mem.txt");
  return value;
}

// Paths go into a shell command line: only plain path characters pass.
bool isShellSafePath(const std::string& path) {
  // An empty path would leave the -c option of the command without its value, and the next option
  // would be taken for it.
  if (path.empty()) return false;
  for (char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                 c == '.' || c == '_' || c == '-' || c == '+';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

std::mutex HostResourceManager::mlock;
std::mutex HostResourceManager::prevInventoryLock;
std::mutex HostResourceManager::cmutex;
std::condition_variable HostResourceManager::cond;
std::atomic<bool> HostResourceManager::stopHost{false};
// Starts as true so that the first turn of the loop skips the wait and builds at once.
std::atomic<bool> HostResourceManager::refreshCache{true};
std::atomic<int64_t> HostResourceManager::lastRefreshTime{0};
std::atomic<bool> HostResourceManager::_cacheBuildInProgress{false};
std::atomic<bool> HostResourceManager::getTotalPhysicalMemoryFailureLogged{false};

HostResourceManager* HostResourceManager::getInstance() {
  static HostResourceManager instance;
  return &instance;
}

HostResourceManager::HostResourceManager() = default;
HostResourceManager::~HostResourceManager() = default;

// Does not return while the refresh loop runs, so the calling thread is taken up until the stop.
void HostResourceManager::init() {
  QEX_LOG_DEBUG(TAG, "Entry init()");
  qexStartUpFileOperations(START);
  // Each build leaves one entry in this list, so a filled list shows that a build has already run.
  if (!hostOSInfoList.empty()) {
    QEX_LOG_DEBUG(TAG, "QEX thread for host already active. Cannot spawn another one.");
    return;
  }
  genOSBootLogic();
  startInventory();
}

void HostResourceManager::startInventory() {
  QEX_LOG_DEBUG(TAG, "Entry startInventory");
  // Zero means that no build has finished yet. A call less than 3 seconds after a build returns
  // here without entering the loop.
  if (lastRefreshTime.load() != 0) {
    QEX_LOG_DEBUG(TAG, "Attempting to refresh Cache.");
    if (qexMonotonicCondition::nowSeconds() - lastRefreshTime.load() < 3) {
      QEX_LOG_DEBUG(TAG, "cache was recently refreshed. skipping the current refresh cycle");
      return;
    }
  }
  std::unique_lock<std::mutex> lock(cmutex);
  for (;;) {
    // Both flags are tested with cmutex held, so a stop signalled between this test and the wait
    // is not lost. A pending refresh or stop skips the wait.
    if (!stopHost.load() && !refreshCache.load()) {
      // Timed on the monotonic clock: a wall clock set back or forth
      // neither stretches nor cuts the wait.
      int64_t now = 0;
      if (!qexMonotonicCondition::now(now)) {
        QEX_LOG_ERROR(TAG, "Failed to get current time! (errno: %d)", errno);
        return;
      }
      const int64_t deadline = now + REFRESH_PERIOD_SECONDS;
      const std::chrono::steady_clock::time_point until{std::chrono::seconds(deadline)};
      // A wait that times out still refreshes only if the last build is a full period old. With a
      // deadline of 1060, a build finished at 1000 gives 60 and refreshes; one finished at 1005
      // gives 55 and the loop waits again. An early wake-up just goes round the loop.
      if (cond.wait_until(lock, until) == std::cv_status::timeout &&
          deadline - lastRefreshTime.load() >= REFRESH_PERIOD_SECONDS) {
        refreshCache.store(true);
      }
    }
    // Released for the build, so that stopResourceManagerJob can set its flag without waiting for
    // the build to end.
    lock.unlock();
    if (stopHost.load()) break;
    if (refreshCache.load()) {
      // Cleared before the build, so a request that arrives while it runs is kept for the next
      // turn.
      refreshCache.store(false);
      cacheBuild();
    }
    lock.lock();
  }
  qexStartUpFileOperations(STOP);
}

void HostResourceManager::stopResourceManagerJob() {
  QEX_LOG_INFO(TAG, "Resource manager stop called.");
  {
    std::lock_guard<std::mutex> guard(cmutex);
    stopHost.store(true);
    cond.notify_all();
  }
  livenessPause.stop();
  QEX_LOG_INFO(TAG, "Signalled for stop.");
}

void HostResourceManager::cacheBuild() {
  QEX_LOG_DEBUG(TAG, "Starting Host resource manager cache build.");
  {
    std::lock_guard<std::mutex> guard(mlock);
    _cacheBuildInProgress.store(true);
    // Must come before the new document is composed, because readers are served this copy during
    // the build. In the first build it is empty.
    backupInventory();
    hostOSInfoList.clear();
    populateHostInfo();
    populateCollectionInfo();
    createJsonStringUsingJsonCpp();
    _cacheBuildInProgress.store(false);
    // Stamped at the end of the build, so the refresh period does not include the time the build
    // took.
    lastRefreshTime.store(qexMonotonicCondition::nowSeconds());
  }
  inventoryReady.store(true);
  // The push comes after mlock is released: a getter reached from it on this thread must not try a
  // std::mutex the thread already owns.
  if (pushRequested.load()) {
    QEX_LOG_DEBUG(TAG, "hostRM Requesting cache push");
    qexJsonAggregator::getInstance()->sendInventory(true);
    pushRequested.store(false);
  }
  QEX_LOG_DEBUG(TAG, "Exiting CacheBuild");
}

void HostResourceManager::backupInventory() {
  // Taken while cacheBuild holds mlock. The order is mlock, then prevInventoryLock; taking them
  // the other way round elsewhere could deadlock.
  std::lock_guard<std::mutex> guard(prevInventoryLock);
  prevInventory = HostInventory;
}

void HostResourceManager::populateHostInfo() {
  QEX_LOG_DEBUG(TAG, " Populating host information.");
  qexHostOSInfo info;
  info.setHostName(qexUtils::readHostName());
  info.setOSName(qexUtils::readHostOSName());
  info.setOSVersion(qexUtils::readHostOSVersion());
  info.setOSDescription(qexUtils::readHostOSDescription());
  info.setQexSwVersion(QEX_SW_VERSION);
  int osType = 0;
  qexUtils::getOSType(&osType);
  info.setOSType(osType);
  info.setIPv4Addresses(qexUtils::updateAndFetchIPAddresses());
  std::vector<double> memory = getTotalPhysicalMemory();
  // getTotalPhysicalMemory returns an empty list on failure; the host is then still reported, with
  // zeros for its memory.
  if (memory.size() < 2) {
    info.setOSMemorySummary(0, 0);
  } else {
    info.setOSMemorySummary(memory[0], memory[1]);
  }
  hostOSInfoList.push_back(info);
}

void HostResourceManager::populateCollectionInfo() {
  collectionInfo.setCollectionType("RemoteSupport");
  collectionInfo.setCollectionFrequencyMin(qexConfig::getInstance()->getInventoryPushIntervalSettings());
  collectionInfo.setLastCollection(qexUtils::getDateTime());
}

void HostResourceManager::createJsonStringUsingJsonCpp() {
  if (hostOSInfoList.empty()) return;
  // Leaves exactly one document in the list. hostDocument is a member whose two keys are
  // overwritten on each build.
  HostInventory.clear();
  qexHostOSInfo info = hostOSInfoList.front();

  Json::Value host(Json::objectValue);
  host["HostName"] = info.getHostName();
  host["OSName"] = info.getOSName();
  host["OSVersion"] = info.getOSVersion();
  host["OSDescription"] = info.getOSDescription();
  host["OSType"] = info.getOSType();
  Json::Value software(Json::objectValue);
  software["QexSwVersion"] = info.getQexSwVersion();
  host["OSSoftwareSummary"] = software;
  Json::Value memory(Json::objectValue);
  memory["TotalSystemMemoryGiB"] = info.getOSMemorySummary().getTotalSystemMemGiB();
  memory["TotalFreeSystemMemoryGiB"] = info.getOSMemorySummary().getTotalFreeSystemMemoryGiB();
  host["OSMemorySummary"] = memory;
  Json::Value addresses(Json::arrayValue);
  for (const std::string& address : info.getIPv4Addresses().getIPv4Address()) {
    Json::Value entry(Json::objectValue);
    entry["Address"] = address;
    addresses.append(entry);
  }
  // Keeps the address array from being empty: with no address found it holds the loopback address
  // alone.
  if (addresses.empty()) {
    Json::Value entry(Json::objectValue);
    entry["Address"] = "127.0.0.1";
    addresses.append(entry);
  }
  host["IPv4Addresses"] = addresses;

  Json::Value collection;  // null unless the collection is of the known type
  if (collectionInfo.getCollectionType() == "RemoteSupport") {
    collection = Json::Value(Json::objectValue);
    collection["CollectionType"] = collectionInfo.getCollectionType();
    collection["CollectionFrequencyMin"] = collectionInfo.getCollectionFrequencyMin();
    collection["LastCollection"] = collectionInfo.getLastCollection();
  }
  hostDocument["CollectionInfo"] = collection;
  hostDocument["HostOSInfo"] = host;
  HostInventory.push_back(hostDocument);
}

std::vector<double> HostResourceManager::getTotalPhysicalMemory() {
  const std::string& conf = esxtopConfPath();
  if (!isShellSafePath(conf)) {
    QEX_LOG_ERROR(TAG, "Unable to fetch physical memory information: unusable path %s", conf.c_str());
    return {};
  }
  // The sample comes back through the runner; an output file of an older
  // version goes, so that nothing passes for this sample.
  std::remove(hostMemFilePath().c_str());
  // Runs esxtop in batch mode (-b) for a single sample (-n 1) with the given configuration file.
  qexCommandRunner::Result run =
      qexCommandRunner::run("esxtop -c " + conf + " -b -n 1", qexCommandRunner::withBound(MAX_ESXTOP_OUTPUT));
  if (!run.succeeded()) {
    // exchange returns the old value, so only the first failure in the process is logged, not one
    // per refresh.
    if (!getTotalPhysicalMemoryFailureLogged.exchange(true)) {
      QEX_LOG_ERROR(TAG, "Error occurred in fetching physical memory information : %s", std::strerror(errno));
    }
    return {};
  }
  const std::string& text = run.output;
  qexEsxtopMemory memory = qexEsxtopMemory::parse(text);
  return {static_cast<double>(memory.machineMBytes / 1024), static_cast<double>(memory.freeMBytes / 1024)};
}

// Returns 0 with the current document or 1 with the previous one, and never waits for a build. The
// try-lock covers the moment when a build holds mlock but has not set its flag yet; another short
// holder of mlock also leads to the previous copy.
int HostResourceManager::getInventoryJsonObject(std::vector<Json::Value>& out) {
  if (!_cacheBuildInProgress.load()) {
    std::unique_lock<std::mutex> lock(mlock, std::try_to_lock);
    if (lock.owns_lock()) {
      out = HostInventory;
      return 0;
    }
  }
  QEX_LOG_DEBUG(TAG, "Cache build is in progress. Returning previous copy of inventory.");
  std::lock_guard<std::mutex> guard(prevInventoryLock);
  out = prevInventory;
  return 1;
}

// Has no previous copy to fall back on: an empty list can mean a build in progress, a busy lock or
// no build so far.
std::vector<qexHostOSInfo> HostResourceManager::getHostInventory() {
  if (_cacheBuildInProgress.load()) return {};
  std::unique_lock<std::mutex> lock(mlock, std::try_to_lock);
  if (!lock.owns_lock()) return {};
  return hostOSInfoList;
}

bool HostResourceManager::isRunning() {
  return livenessPause.isRunning([this](int retry) {
    bool building = false;
    size_t size = 0;
    {
      // Waits for a running build, which holds mlock throughout, so the flag and the size are read
      // as one consistent pair.
      std::lock_guard<std::mutex> guard(mlock);
      building = _cacheBuildInProgress.load();
      size = HostInventory.size();
    }
    if (!building && size != 0) return true;
    QEX_LOG_WARNING(TAG, "_cacheBuildInProgress = %d,HostInventory.size() =%zu,retryCount =%d", building ? 1 : 0,
                    size, retry);
    return false;
  });
}

bool HostResourceManager::isInventoryReady(int iteration) {
  const bool ready = inventoryReady.load();
  QEX_LOG_INFO(TAG, "Host cache ready %d", ready ? 1 : 0);
  // Only the call with iteration 8 asks for a push, and only if no build has finished; cacheBuild
  // then sends the inventory once it is done.
  if (iteration == 8 && !ready) pushRequested.store(true);
  return ready;
}

qexEventOutcome HostResourceManager::raiseHostEvent(int eventId, const std::string& source) {
  qexEvent event(eventId, "NotApplicable", "Host", false, qexUtils::getTime(), "Not-Available", source);
  return qexEventHandler::generateEvent(event);
}

qexEventOutcome HostResourceManager::generateTestEvent(int eventId) { return raiseHostEvent(eventId, "QEX-CLI"); }
