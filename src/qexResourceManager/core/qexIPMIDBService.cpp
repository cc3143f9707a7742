/*
 * Runs one background thread that waits out an interval, queries the device through IPMIUtils and,
 * on a positive answer, calls the aggregator's sendInventory(true), which leaves the sending to
 * the aggregator's own thread. The start call creates the thread; the stop call sets stopMoni,
 * wakes the thread and joins it. cmutex guards the timed wait and is released during the query, so
 * a stop can get in meanwhile. stopMoni is not cleared here, so a thread started after a stop ends
 * without a query.
 */
#include "qexIPMIDBService.h"

#include "IPMIUtils.h"
#include "qexConfig.h"
#include "qexIntervalClamp.h"
#include "qexJsonAggregator.h"
#include "qexLog.h"

#include <cerrno>
#include <ctime>

namespace {
const char* const kTag = "IPMI_DB";
}

pthread_t qexIPMIDBService::thread;
pthread_mutex_t qexIPMIDBService::cmutex = PTHREAD_MUTEX_INITIALIZER;
qexMonotonicCondition qexIPMIDBService::cond;
std::atomic<bool> qexIPMIDBService::stopMoni{false};
bool qexIPMIDBService::checkIPMIDevice = false;
bool qexIPMIDBService::threadStarted = false;

qexIPMIDBService* qexIPMIDBService::getInstance() {
  static qexIPMIDBService instance;
  return &instance;
}

void* startIPMIDBMonitor(void*) {
  qexIPMIDBService::getInstance()->startMonitoring();
  return nullptr;
}

void qexIPMIDBService::startqexIPMIDBService() {
  int rc = pthread_create(&thread, nullptr, startIPMIDBMonitor, nullptr);
  if (rc != 0) {
    QEX_LOG_ERROR(kTag, "Error: Unable to create thread: %d", rc);
    return;
  }
  threadStarted = true;
}

void qexIPMIDBService::startMonitoring() {
  // Read once, so the interval is fixed for the thread's life: 5 minutes give 300 seconds, 0 or
  // less gives 60.
  const int64_t waitSeconds = static_cast<int64_t>(
      qexInterval::minutesToSeconds(qexConfig::getInstance()->getDoorBellSleepInterval()));
  pthread_mutex_lock(&cmutex);
  while (true) {
    if (!stopMoni.load() && !checkIPMIDevice) {
      int64_t now = 0;
      if (!qexMonotonicCondition::now(now)) {
        QEX_LOG_ERROR(kTag, "Failed to get current time! (error no: %d)", errno);
        pthread_mutex_unlock(&cmutex);
        return;
      }
      // Fixed before the inner loop, so a stray wake-up does not lengthen the wait; it counts from
      // the end of the previous query.
      const int64_t deadline = now + waitSeconds;
      // Only the stop signals: any other wake-up goes back to waiting.
      while (!stopMoni.load()) {
        if (cond.waitUntil(cmutex, deadline) == ETIMEDOUT) break;
      }
      QEX_LOG_DEBUG(kTag, "%s", "DB service thread up.");
      if (stopMoni.load()) {
        pthread_mutex_unlock(&cmutex);
        return;
      }
      checkIPMIDevice = true;
    }
    pthread_mutex_unlock(&cmutex);
    if (stopMoni.load()) return;
    if (checkIPMIDevice) {
      checkIPMIDevice = false;
      ipmi::IPMIUtils device;
      // A push under way holds the transport: a stop does not wait for it.
      if (device.checkIPMIDBRequest([] { return stopMoni.load(); })) qexJsonAggregator::getInstance()->sendInventory(true);
    }
    pthread_mutex_lock(&cmutex);
  }
}

void qexIPMIDBService::stopqexIPMIDBService() {
  QEX_LOG_DEBUG(kTag, "%s", "Stopping qexIPMIDBService");
  pthread_mutex_lock(&cmutex);
  // Set under cmutex so that the signal cannot fall between the thread's look at the flag and its
  // wait.
  stopMoni.store(true);
  cond.signal();
  pthread_mutex_unlock(&cmutex);
  // A query waiting for the transport gives up now.
  ipmi::IPMIUtils::wakeWaiters();
  QEX_LOG_DEBUG(kTag, "%s", "Signaled for stop.");
  if (!threadStarted) return;
  int rc = pthread_join(thread, nullptr);
  if (rc != 0) QEX_LOG_ERROR(kTag, "Error: Unable to join thread: %d", rc);
  threadStarted = false;
}
