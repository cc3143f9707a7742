// Lifecycle of the SAS resource manager: start, the refresh loop, the stop
// handshake, readiness, the two requests and the device poll.
#include "SASResourceManager.h"

#include "IqexStorageControllerFactory.h"
#include "qexConfig.h"
#include "qexLog.h"
#include "qexRegistryManager.h"
#include "qexSASLoopDecision.h"

#include <cerrno>

namespace {

const char* const kTag = "SAS_RM";
constexpr int64_t kPollSeconds = 10;

// Returns the registry's own list by reference, not a copy.
std::vector<IqexStorageControllerFactory*>& factories() {
  return qexRegistryManager<IqexStorageControllerFactory*>::_registryList();
}

// Gives back the reference held on each controller and then empties the vector, so no released
// pointer stays in it.
void releaseAll(std::vector<IqexStorageController*>& controllers) {
  for (IqexStorageController* c : controllers) c->release();
  controllers.clear();
}

}  // namespace

// Starts true so that the loop builds the cache before its first wait.
bool SASResourceManager::refreshCache = true;
bool SASResourceManager::stopSAS = false;
bool SASResourceManager::sendInventoryToRMC = false;
// Shared with loopEntered between the loop's thread and the stopping thread, under rmstop_cmutex.
bool SASResourceManager::condSignal = false;
bool SASResourceManager::loopEntered = false;
std::atomic<bool> SASResourceManager::_cacheBuildInProgress{false};
int64_t SASResourceManager::lastRefreshTime = 0;
int64_t SASResourceManager::lastPollTime = 0;
// Guards the stop, refresh and push flags, and is the mutex rm_cond waits with.
pthread_mutex_t SASResourceManager::rm_cmutex = PTHREAD_MUTEX_INITIALIZER;
qexMonotonicCondition SASResourceManager::rm_cond;
pthread_mutex_t SASResourceManager::rmstop_cmutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t SASResourceManager::rmstop_cond = PTHREAD_COND_INITIALIZER;
std::mutex SASResourceManager::cache_lock;
std::mutex SASResourceManager::prevInventoryLock;

SASResourceManager* SASResourceManager::getInstance() {
  static SASResourceManager instance;
  return &instance;
}

SASResourceManager::SASResourceManager() = default;

qexSubjectShutdownNotifier& SASResourceManager::shutdownNotifier() {
  static qexSubjectShutdownNotifier subject("SAS_RM");
  return subject;
}

SASResourceManager::~SASResourceManager() = default;

// Does not return until the loop ends, so it needs a thread of its own.
void SASResourceManager::init() {
  QEX_LOG_DEBUG(kTag, "Entered init");
  pthread_mutex_lock(&rmstop_cmutex);
  // Set before the factories start, so a stop that arrives during their initialization waits for
  // the acknowledgement.
  loopEntered = true;
  pthread_mutex_unlock(&rmstop_cmutex);
  for (size_t i = 0; i < factories().size(); ++i) {
    IqexStorageControllerFactory* factory = factories()[i];
    // A factory that fails here stays in the list and is still polled and shut down.
    if (!factory->initialize(&shutdownNotifier()))
      QEX_LOG_DEBUG(kTag, "Factory [%p] failed initialization process.", static_cast<void*>(factory));
  }
  startInventory();
}

void SASResourceManager::startInventory() {
  QEX_LOG_DEBUG(kTag, "reached startInventory");
  const int64_t refresh = qexConfig::getInstance()->getrefreshInterval("StorageControllers");
  QEX_LOG_DEBUG(kTag, "SAS refresh interval: %ld", static_cast<long>(refresh));
  QEX_LOG_DEBUG(kTag, "SAS poll interval: %ld", static_cast<long>(kPollSeconds));
  const int64_t step = sasLoopWaitStep(refresh, kPollSeconds);

  // The mutex is held at the top of every pass and during the decision, but released for building,
  // polling and stopping, so callers that set a flag are not held up by that work.
  pthread_mutex_lock(&rm_cmutex);
  for (;;) {
    // Tested before refreshCache, so a stop wins over a pending rebuild.
    if (stopSAS) {
      refreshCache = false;
      pthread_mutex_unlock(&rm_cmutex);
      processResourceManagerStop();
      return;
    }
    if (refreshCache) {
      // Cleared before the build, not after it: an invalidation that arrives meanwhile sets the
      // flag again and causes another build at the next check.
      refreshCache = false;
      pthread_mutex_unlock(&rm_cmutex);
      cacheBuild();
      pthread_mutex_lock(&rm_cmutex);
      continue;
    }
    int64_t deadline = 0;
    if (!qexMonotonicCondition::now(deadline)) {
      QEX_LOG_ERROR(kTag, "Failed to get current time! (errno: %d)", errno);
      pthread_mutex_unlock(&rm_cmutex);
      acknowledgeStop();  // a later stop must not wait for this loop
      return;
    }
    deadline += step;
    // The wait releases the mutex and takes it again before returning, so the flags read below are
    // current.
    int rc = rm_cond.waitUntil(rm_cmutex, deadline);
    // Has to read refreshCache before it is cleared below, or a request that ended the wait would
    // be lost.
    qexSASLoopDecision next = decideSASLoopStep(rc == ETIMEDOUT, deadline, lastRefreshTime, lastPollTime,
                                                refresh, refreshCache);
    // Copied while the mutex is held, because it is tested after the unlock.
    bool stop = stopSAS;
    refreshCache = false;
    pthread_mutex_unlock(&rm_cmutex);
    if (stop) {
      processResourceManagerStop();
      return;
    }
    if (next.rebuild) cacheBuild();
    if (next.poll) pollDevices();
    pthread_mutex_lock(&rm_cmutex);
  }
}

// condSignal stays true, so a stop that comes after this call finds it set and does not wait.
void SASResourceManager::acknowledgeStop() {
  pthread_mutex_lock(&rmstop_cmutex);
  condSignal = true;
  pthread_cond_signal(&rmstop_cond);
  pthread_mutex_unlock(&rmstop_cmutex);
}

void SASResourceManager::processResourceManagerStop() {
  QEX_LOG_DEBUG(kTag, "Resource manager stop in progress.");
  // Runs before the acknowledgement, so stopResourceManagerJob returns only after the factories
  // have shut down.
  for (size_t i = 0; i < factories().size(); ++i) factories()[i]->shutdownFactory();
  acknowledgeStop();
}

void SASResourceManager::stopResourceManagerJob() {
  QEX_LOG_DEBUG(kTag, "Resource manager stop called.");
  QEX_LOG_INFO(kTag, "Resource manager stop called.");
  // Tells the subject's observers first, before the loop is asked to end.
  shutdownNotifier().signalSubjectShutdown();
  pthread_mutex_lock(&rm_cmutex);
  stopSAS = true;
  rm_cond.signal();
  // Released before rmstop_cmutex is taken; the two mutexes are not held together here, which
  // rules out a deadlock between them.
  pthread_mutex_unlock(&rm_cmutex);
  QEX_LOG_DEBUG(kTag, "Signalled for stop.");

  pthread_mutex_lock(&rmstop_cmutex);
  // A manager whose thread never entered init has no loop to wait for; should
  // the thread still come, its loop sees the stop at its first check.
  while (loopEntered && !condSignal) {
    // Waits in a loop because a condition variable may wake without a signal.
    int rc = pthread_cond_wait(&rmstop_cond, &rmstop_cmutex);
    QEX_LOG_DEBUG(kTag, "Wait for resource manager stop completed with %d.", rc);
  }
  pthread_mutex_unlock(&rmstop_cmutex);
  QEX_LOG_DEBUG(kTag, "Resource manager stopped.");
  QEX_LOG_INFO(kTag, "Resource manager stopped.");
}

void SASResourceManager::invalidateInventoryCache() {
  QEX_LOG_DEBUG(kTag, "Invalidating inventory cache.");
  pthread_mutex_lock(&rm_cmutex);
  // If the loop is busy, the signal finds no waiter, but the flag stays set until the loop's next
  // check.
  refreshCache = true;
  rm_cond.signal();
  pthread_mutex_unlock(&rm_cmutex);
  QEX_LOG_DEBUG(kTag, "Inventory cache invalidated.");
}

void SASResourceManager::sendInventorytToRMCOnCacheBuild() {
  QEX_LOG_DEBUG(kTag, "Signalling for inventory push to RMC on cache build.");
  pthread_mutex_lock(&rm_cmutex);
  // Does not signal the loop: this flag alone neither wakes it nor starts a build.
  sendInventoryToRMC = true;
  pthread_mutex_unlock(&rm_cmutex);
  QEX_LOG_DEBUG(kTag, "Signalled inventory push.");
}

void SASResourceManager::pollDevices() {
  QEX_LOG_DEBUG(kTag, "Polling devices.");
  for (size_t i = 0; i < factories().size(); ++i) {
    IqexStorageControllerFactory* factory = factories()[i];
    factory->poll();
    std::vector<IqexStorageController*> controllers;
    factory->getControllers(0xFF, controllers);
    for (IqexStorageController* c : controllers) c->poll();
    // Stamped after each factory, so it ends as the time at which the last one was finished.
    lastPollTime = qexMonotonicCondition::nowSeconds();
    releaseAll(controllers);
  }
}

bool SASResourceManager::isInventoryReady(int pass) {
  bool ready = inventoryReady.load();
  QEX_LOG_INFO(kTag, "SAS RM cache status %d", ready ? 1 : 0);
  // Only pass 8 with an inventory not yet ready records a push request; other passes just ask.
  if (pass == 8 && !ready) pushRequested.store(true);
  return ready;
}

// One controller with events disabled makes the answer false, while no controllers at all give
// true. The cache lock is held throughout.
bool SASResourceManager::isRunning() {
  std::lock_guard<std::mutex> guard(cache_lock);
  for (size_t i = 0; i < factories().size(); ++i) {
    std::vector<IqexStorageController*> controllers;
    factories()[i]->getControllers(0xFF, controllers);
    for (IqexStorageController* c : controllers) {
      if (c->isEventsEnabled()) continue;
      QEX_LOG_INFO(kTag, "%s",
                   "LSI Events are disabled.Hence Storage Controllers is                                       "
                   "partially functional.");
      // The early return skips the release after the loop, so the references are given back here.
      releaseAll(controllers);
      return false;
    }
    releaseAll(controllers);
  }
  return true;
}

int SASResourceManager::getInventoryJsonObject(std::vector<Json::Value>&) { return 0; }
