// Starts one thread per resource manager at start-up, stops and joins them
// at shutdown, and starts and stops the request server.
#ifndef QEX_JOB_MANAGER_H
#define QEX_JOB_MANAGER_H

#include <pthread.h>

#include <functional>

#include "qexResourceManager.h"

class qexJobManager {
 public:
  static qexJobManager* getInstance();

  // One thread per manager id 0 to 5; false when a thread could not start.
  bool startResourceManagers();
  // Only the host manager's thread: a daemon stopped during its start-up
  // still keeps its start/stop record and tells its boot events.
  bool startHostResourceManager();
  void stopResourceManagers();
  bool startQEXServer();
  void stopQEXServer();

  // Where the managers come from: the resource-manager factory unless a
  // test or tool puts its own in place before the managers start.
  using ManagerLookup = std::function<qexResourceManager*(int)>;
  static void setManagerLookup(ManagerLookup lookup);
  static qexResourceManager* managerFor(int id);

  static pthread_t threads[8];
  static bool threadCreated[8];

 private:
  qexJobManager() = default;
  bool startManagerThread(int id);
};

void* initializeResourceManager(void* arg);
void simulateUnhandledExceptions();

#endif
