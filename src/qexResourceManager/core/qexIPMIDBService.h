// Polls the RMC's door bell every IPMIDoorBellMonitorInterval minutes and
// asks the aggregator for a push when the RMC wants the inventory.
#ifndef QEX_IPMI_DB_SERVICE_H
#define QEX_IPMI_DB_SERVICE_H

#include <pthread.h>

#include <atomic>

#include "qexMonotonicCondition.h"

class qexIPMIDBService {
 public:
  static qexIPMIDBService* getInstance();
  void startqexIPMIDBService();
  void stopqexIPMIDBService();
  // The door-bell thread's body.
  void startMonitoring();

  static pthread_t thread;
  static pthread_mutex_t cmutex;
  // Timed on the monotonic clock.
  static qexMonotonicCondition cond;
  static std::atomic<bool> stopMoni;
  static bool checkIPMIDevice;

 private:
  static bool threadStarted;
};

void* startIPMIDBMonitor(void*);

#endif
