/*
 * Runs each resource manager's init on a thread of its own and later ends those threads. The
 * manager id is the index into threads and threadCreated, the argument of the thread and the key
 * for the manager lookup. Shutdown first asks the enabled managers to stop and then joins every
 * thread that was created, whether its manager ran or not.
 */
#include "qexJobManager.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "QEXServer.h"
#include "qexConfig.h"
#include "qexFactory.h"
#include "qexLog.h"
#include "qexModuleNameMap.h"

namespace {

const char* const TAG = "JOB_MGR";
// Both lists hold the ids 0 to 5 once each. Managers 0 and 4 change places: 4 is told to stop
// before 0 but is joined after it.
const int STOP_ORDER[] = {1, 2, 3, 4, 0, 5};
const int JOIN_ORDER[] = {1, 2, 3, 0, 4, 5};

// A function-local static is built on first use, so a lookup can be set or read even while other
// static objects are still being initialised.
qexJobManager::ManagerLookup& lookupSlot() {
  static qexJobManager::ManagerLookup lookup = [](int id) { return qexFactory().createInstance(id); };
  return lookup;
}

}  // namespace

void qexJobManager::setManagerLookup(ManagerLookup lookup) { lookupSlot() = std::move(lookup); }

qexResourceManager* qexJobManager::managerFor(int id) { return lookupSlot()(id); }

pthread_t qexJobManager::threads[8];
bool qexJobManager::threadCreated[8] = {false};

qexJobManager* qexJobManager::getInstance() {
  static qexJobManager instance;
  return &instance;
}

bool qexJobManager::startResourceManagers() {
  for (int id = 0; id <= kLastResourceManagerId; ++id) {
    if (!startManagerThread(id)) return false;
  }
  return true;
}

bool qexJobManager::startHostResourceManager() { return startManagerThread(MODULE_HOST_OS_INFO); }

bool qexJobManager::startManagerThread(int id) {
  // The id travels as the pointer value itself, so no variable has to outlive this call.
  if (pthread_create(&threads[id], nullptr, initializeResourceManager,
                     reinterpret_cast<void*>(static_cast<intptr_t>(id))) != 0) {
    QEX_LOG_ERROR(TAG, "Error:unable to create thread");
    return false;
  }
  threadCreated[id] = true;
  simulateUnhandledExceptions();
  return true;
}

void qexJobManager::stopResourceManagers() {
  QEX_LOG_INFO(TAG, "stopping all the RM");
  for (int id : STOP_ORDER) {
    // A disabled manager's thread returned without calling init. Its stop could wait for an
    // acknowledgement that init gives, as the NVMe manager's does, so it is not called; the thread
    // is still joined below.
    if (!threadCreated[id] || !qexConfig::getInstance()->isResourceEnabled(id)) continue;
    qexResourceManager* manager = managerFor(id);
    if (manager != nullptr) manager->stopResourceManagerJob();
  }
  for (int id : JOIN_ORDER) {
    if (!threadCreated[id]) continue;
    pthread_join(threads[id], nullptr);
    // Cleared so that a second stop does not join the same thread again.
    threadCreated[id] = false;
  }
  QEX_LOG_INFO(TAG, "QEX Exiting Gracefully!");
}

bool qexJobManager::startQEXServer() {
  QEXServer server;
  server.initializeQEXServer();
  return true;
}

void qexJobManager::stopQEXServer() {
  QEXServer server;
  server.stopQEXServer();
}

void* initializeResourceManager(void* arg) {
  const int id = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  auto name = qexModuleNameMap.find(static_cast<MODULE_NAME>(id));
  if (name == qexModuleNameMap.end()) {
    QEX_LOG_WARNING(TAG, "Unable to find module name for Resource Manager [%d].", id);
    return nullptr;
  }
  if (!qexConfig::getInstance()->isResourceEnabled(id)) {
    QEX_LOG_DEBUG(TAG, "Resource manager %s [%d] is disabled.", name->second, id);
    return nullptr;
  }
  QEX_LOG_DEBUG(TAG, "Creating thread for %s", name->second);
  qexResourceManager* manager = qexJobManager::managerFor(id);
  if (manager != nullptr) manager->init();
  return nullptr;
}

// Called on the thread that starts the managers, after each successful creation, not on the new
// thread.
void simulateUnhandledExceptions() {
  const long value = static_cast<long>(qexConfig::getInstance()->getUnhandledExceptionToSimulate());
  if (value == 11) {
    QEX_LOG_WARNING(TAG, "Simulating unhandled exception SIGSEGV. (%ld)", value);
    // An invalid memory write: a page that is never mapped.
    volatile uintptr_t address = 16;
    *reinterpret_cast<volatile int*>(address) = 1;
  } else if (value == 6) {
    QEX_LOG_WARNING(TAG, "Simulating unhandled exception SIGABRT. (%ld)", value);
    // Left uncaught, the exception ends in std::terminate, whose default handler aborts and so
    // raises SIGABRT.
    throw std::invalid_argument("Simulated C++ Exception");
  }
}
