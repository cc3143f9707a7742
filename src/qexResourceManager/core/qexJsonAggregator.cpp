/*
 * Builds the inventory document on a push thread and hands it to the transport, keeping its text
 * for file saves. The thread first waits for the managers to be ready, then loops: it clears
 * pushInventory, collects, sends, and sleeps until the interval ends, a request comes or a stop is
 * set. cmutex guards pushInventory and the waits on cond, while mlock guards only the kept text,
 * so a save does not wait for a transfer. The two Json members belong to the push thread and need
 * no lock.
 */
#include "qexJsonAggregator.h"

#include "IPMIUtils.h"
#include "qexConfig.h"
#include "qexDeviceText.h"
#include "qexFactory.h"
#include "qexHostRoot.h"
#include "qexIntervalClamp.h"
#include "qexInventoryFile.h"
#include "qexLog.h"
#include "qexModuleNameMap.h"

#include <cerrno>
#include <ctime>
#include <vector>

namespace {
const char* const kTag = "JSON_AGGR";
// Readiness rounds before the first push goes ahead anyway.
const int kReadinessRounds = 9;
// Ids that may be enabled and gathered (6 and 7 never are).
const int kLastGatheredId = MODULE_TRUSTED_PLATFORM_MODULE;

bool isEnabled(int id) { return qexConfig::getInstance()->isResourceEnabled(id); }

// The array comes into being with its first item, so an empty list leaves no key in the document.
void append(Json::Value& root, const char* key, const std::vector<Json::Value>& items) {
  for (const Json::Value& item : items) root[key].append(item);
}
}  // namespace

pthread_mutex_t qexJsonAggregator::cmutex = PTHREAD_MUTEX_INITIALIZER;
qexMonotonicCondition qexJsonAggregator::cond;
std::atomic<bool> qexJsonAggregator::stopAggr{false};
// Starts true, so the first push follows the readiness wait directly instead of waiting a push
// interval as well.
bool qexJsonAggregator::pushInventory = true;
std::atomic<bool> qexJsonAggregator::firstInventoryPushComplete{false};
pthread_t qexJsonAggregator::thread;
bool qexJsonAggregator::threadStarted = false;
std::mutex qexJsonAggregator::mlock;
std::string qexJsonAggregator::qexInvString;
qexJsonAggregator::ManagerLookup qexJsonAggregator::managerLookup;
std::function<void()> qexJsonAggregator::pushThreadStartHook;

qexJsonAggregator* qexJsonAggregator::getInstance() {
  static qexJsonAggregator instance;
  return &instance;
}

// These are the keys for collectInventory's default case. MODULE_NVME_CONTROLLERS has no entry
// because it has a case of its own there; an id with neither is skipped.
qexJsonAggregator::qexJsonAggregator() {
  qex_RM_to_string[MODULE_FIBRE_CHANNEL_DEVICES] = "FibreChannelDevices";
  qex_RM_to_string[MODULE_HOST_OS_INFO] = "Oem";
  qex_RM_to_string[MODULE_STORAGE_CONTROLLERS] = "StorageControllers";
  qex_RM_to_string[MODULE_ETHERNET_DEVICES] = "EthernetDevices";
  qex_RM_to_string[MODULE_GPU_DEVICES] = "Processors";
  qex_RM_to_string[MODULE_INFINIBAND_DEVICES] = "InfiniBandDevices";
  qex_RM_to_string[MODULE_TRUSTED_PLATFORM_MODULE] = "TrustedPlatformModule";
}

void qexJsonAggregator::setManagerLookup(ManagerLookup lookup) { managerLookup = std::move(lookup); }

void qexJsonAggregator::setPushThreadStartHook(std::function<void()> hook) { pushThreadStartHook = std::move(hook); }

void* startInventoryPushThread(void*) {
  qexJsonAggregator::getInstance()->initializeCachePush();
  return nullptr;
}

void qexJsonAggregator::sendInventory(bool request) {
  if (request) {
    pthread_mutex_lock(&cmutex);
    pushInventory = true;
    // Before the first push has ended no signal is needed: the flag set above stays set, and the
    // push loop reads it before it sleeps.
    if (firstInventoryPushComplete.load()) {
      QEX_LOG_DEBUG(kTag, "%s", "Request to send inventory");
      cond.signal();
    } else {
      QEX_LOG_DEBUG(kTag, "%s", "Dropping inventory send request");
    }
    pthread_mutex_unlock(&cmutex);
    return;
  }
  QEX_LOG_DEBUG(kTag, "%s", "Creating Json Aggregator thread");
  int rc = pthread_create(&thread, nullptr, startInventoryPushThread, nullptr);
  if (rc != 0) {
    QEX_LOG_ERROR(kTag, "Error: Unable to create thread: %d", rc);
    return;
  }
  threadStarted = true;
}

// True means only that the wait ended, by time, request or stop, so callers look at stopAggr
// again; false means the clock could not be read.
bool qexJsonAggregator::aggrThreadSleep(long seconds, bool untilRequest) {
  int64_t now = 0;
  if (!qexMonotonicCondition::now(now)) {
    QEX_LOG_ERROR(kTag, "Failed to get current time! (errno: %d)", errno);
    return false;
  }
  // The clock is read in whole seconds, so a wait can be up to a second short: at 100.9 with 20
  // seconds the deadline is 120, which is 19.1 seconds away.
  const int64_t deadline = now + static_cast<int64_t>(qexInterval::clampSeconds(seconds));
  while (!stopAggr.load() && !(untilRequest && pushInventory)) {
    if (cond.waitUntil(cmutex, deadline) == ETIMEDOUT) break;
  }
  QEX_LOG_DEBUG(kTag, "%s", "Thread signaled");
  return true;
}

void qexJsonAggregator::initializeCachePush() {
  if (pushThreadStartHook) pushThreadStartHook();
  const long pushSeconds = static_cast<long>(
      qexInterval::minutesToSeconds(qexConfig::getInstance()->getInventoryPushIntervalSettings()));
  // Held through the readiness rounds, except while cond waits, and through each pass of the loop
  // up to the push itself.
  pthread_mutex_lock(&cmutex);
  // False comes from a stop or a clock failure, and the thread then ends without any push.
  if (!checkIfInventoryReady()) {
    pthread_mutex_unlock(&cmutex);
    return;
  }
  while (true) {
    if (pushInventory) {
      if (stopAggr) break;
    } else {
      if (stopAggr) break;
      if (!aggrThreadSleep(pushSeconds, true) || stopAggr) break;
    }
    // Cleared before the lock is released, so a request that arrives during the push sets it again
    // and leads to another push. Several such requests merge into one.
    pushInventory = false;
    pthread_mutex_unlock(&cmutex);
    createInventoryJsonString();
    pthread_mutex_lock(&cmutex);
  }
  pthread_mutex_unlock(&cmutex);
}

// Sleeps first and asks afterwards, for up to kReadinessRounds rounds: with an interval of 20
// seconds, managers that stay unready hold the first push back for about 180 seconds, after which
// it goes ahead with what they have.
bool qexJsonAggregator::checkIfInventoryReady() {
  QEX_LOG_DEBUG(kTag, "%s", "Entry checkIfInventoryReady");
  const long interval =
      static_cast<long>(qexInterval::clampSeconds(qexConfig::getInstance()->getInventoryQueryInterval()));
  qexFactory factory;
  for (int i = 0; i < kReadinessRounds; ++i) {
    if (stopAggr) return false;
    QEX_LOG_DEBUG(kTag, "Aggregator thread sleeping for %ld sec iteration no. %d", interval, i + 1);
    // Waits without untilRequest: pushInventory is already true at startup and would end each of
    // these sleeps at once.
    if (!aggrThreadSleep(interval)) return false;
    if (stopAggr) return false;
    bool allReady = true;
    for (int id = 0; id <= kLastGatheredId; ++id) {
      if (!isEnabled(id)) continue;
      qexResourceManager* rm = managerLookup ? managerLookup(id) : factory.createInstance(id);
      if (rm == nullptr) continue;
      // A miss does not end the inner loop, so the managers after it are still asked in the same
      // round, each with the round's number from 0.
      if (!rm->isInventoryReady(i)) {
        QEX_LOG_INFO(kTag, "RM %d not ready with inventory", id);
        allReady = false;
      }
    }
    if (allReady) return true;
  }
  return true;
}

// Goes through the ids in rising order and skips those that are disabled or have no manager. The
// return codes are only logged; whatever items a manager delivered go into the document. lookup
// must hold a function.
Json::Value qexJsonAggregator::collectInventory(const ManagerLookup& lookup) const {
  Json::Value root;
  for (int id = 0; id <= kLastGatheredId; ++id) {
    if (!isEnabled(id)) continue;
    qexResourceManager* rm = lookup(id);
    if (rm == nullptr) continue;
    std::vector<Json::Value> items;
    int rc = 0;
    switch (id) {
      case MODULE_HOST_OS_INFO:
        rc = rm->getInventoryJsonObject(items);
        // "Oem" holds a single value, not an array: with several items the last one stays.
        for (const Json::Value& item : items) root["Oem"] = item;
        break;
      case MODULE_STORAGE_CONTROLLERS: {
        const std::pair<int, const char*> kinds[] = {
            {1, "StorageControllers"}, {2, "Drives"}, {3, "Volumes"}, {4, "StorageEnclosures"}};
        for (const auto& kind : kinds) {
          // The vector is shared by the kinds; without the clear, the controllers would be
          // appended again under "Drives".
          items.clear();
          rc = rm->getInventoryJsonObject2(kind.first, items);
          append(root, kind.second, items);
        }
        break;
      }
      case MODULE_NVME_CONTROLLERS: {
        // These land in the same two arrays as the items of MODULE_STORAGE_CONTROLLERS, behind
        // them because that id is lower.
        const std::pair<int, const char*> kinds[] = {{1, "StorageControllers"}, {2, "Drives"}};
        for (const auto& kind : kinds) {
          items.clear();
          rc = rm->getInventoryJsonObject2(kind.first, items);
          append(root, kind.second, items);
        }
        break;
      }
      default: {
        auto key = qex_RM_to_string.find(id);
        if (key == qex_RM_to_string.end()) continue;
        rc = rm->getInventoryJsonObject(items);
        append(root, key->second.c_str(), items);
        break;
      }
    }
    QEX_LOG_DEBUG(kTag, "RM inventory type: [%d]", rc);
  }
  return root;
}

void qexJsonAggregator::createInventoryJsonString() {
  inventoryRoot.clear();
  if (managerLookup) {
    inventoryRoot = collectInventory(managerLookup);
  } else {
    qexFactory factory;
    inventoryRoot = collectInventory([&factory](int id) { return factory.createInstance(id); });
  }
  // With nothing collected, no send takes place and the kept text stays that of the previous
  // document, which a save can still write.
  if (inventoryRoot.empty()) {
    QEX_LOG_WARNING(kTag, "%s", "No inventory information found!");
  } else {
    inventoryDocument["HostDataCollection"] = inventoryRoot;
    sendJsonString();
  }
  // Set after an empty or failed push too: it says that the first attempt is over, and from then
  // on a request signals the thread.
  firstInventoryPushComplete.store(true);
}

void qexJsonAggregator::sendJsonString() {
  const std::string text = qexDeviceText::documentLine(inventoryDocument);
  QEX_LOG_INFO(kTag, "%s", "*************printing final Json String*******");
  QEX_LOG_INFO(kTag, "%s", text.c_str());
  {
    // Stored before the transfer, so a save can write this document even if its delivery fails.
    // The lock covers only the copy.
    std::lock_guard<std::mutex> guard(mlock);
    qexInvString = text;
  }
  // A result of 1 is a failure; pushStopped then tells a transfer ended by a stop from a delivery
  // error.
  if (ipmi::IPMIUtils::RMC_CLI_Cmd_Execution("WriteInventory", text, pushStopped) == 1) {
    if (pushStopped())
      QEX_LOG_INFO(kTag, "%s", "Inventory push to RMC broken off: stopping");
    else
      QEX_LOG_ERROR(kTag, "%s", "An Error occurred in delivering inventory string to RMC!");
  } else {
    QEX_LOG_DEBUG(kTag, "%s", "Success in delivering inventory string to RMC!");
  }
}

int qexJsonAggregator::saveJsonInventoryAsFile(std::string path, int* error) {
  QEX_LOG_DEBUG(kTag, "%s", "entered qexJsonAggregator::saveJsonInventoryAsFile");
  std::string text;
  {
    std::lock_guard<std::mutex> guard(mlock);
    // Copied so that the file is written without mlock, and a slow disk cannot hold up the push
    // thread.
    text = qexInvString;
  }
  if (text.empty()) {
    QEX_LOG_DEBUG(kTag, "qexInvString is empty, hence can't save QEX inventory to file = %s",
                  qexDeviceText::forLog(path).c_str());
    return 1;
  }
  // Every absolute path of a save lies below the host root, /dev/null too,
  // and its folders are resolved inside it as in a chroot (a folder link
  // cannot lead out): a save on the simulated host never touches the build
  // machine's files. On a real host the root is "/" and paths are used as
  // they are.
  const bool absolute = !path.empty() && path[0] == '/';
  // A relative path such as "inv.json" gets an empty root and so starts at the process's working
  // directory.
  const int err = qexInventoryFile::replace(path, text, absolute ? qexHostRoot::root() : std::string());
  if (err != 0) {
    // The caller logs the failure with its reason.
    if (error != nullptr) *error = err;
    return 2;
  }
  QEX_LOG_DEBUG(kTag, "%s", "Exiting saveJsonInventoryAsFile");
  return 0;
}

bool qexJsonAggregator::hasInventoryText() const {
  std::lock_guard<std::mutex> guard(mlock);
  return !qexInvString.empty();
}

void qexJsonAggregator::stopqexJsonAggregator() {
  QEX_LOG_DEBUG(kTag, "%s", "Stopping qexJsonAggr");
  pthread_mutex_lock(&cmutex);
  // Set under cmutex, so the push thread cannot miss the signal between checking the flag and
  // starting its wait. It is not cleared here: a push thread started later ends in its first
  // readiness round.
  stopAggr.store(true);
  cond.signal();
  pthread_mutex_unlock(&cmutex);
  // A push waiting for the transport gives up now.
  ipmi::IPMIUtils::wakeWaiters();
  QEX_LOG_DEBUG(kTag, "%s", "Signaled for stop.");
  // With no thread running there is nothing to join, which also covers a second stop. No lock
  // guards threadStarted, so start and stop calls must not overlap.
  if (!threadStarted) return;
  int rc = pthread_join(thread, nullptr);
  if (rc != 0) QEX_LOG_ERROR(kTag, "Error: Unable to join thread: %d", rc);
  threadStarted = false;
}
