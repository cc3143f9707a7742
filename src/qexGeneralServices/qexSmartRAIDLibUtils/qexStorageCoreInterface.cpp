/*
 * Loads two vendor libraries at run time, binds their functions to members of one shared object
 * and hands out the cached controller records. Initialize has to succeed before the entry points
 * are used or cacheBuild does anything, and UnInitialize takes the libraries down again. Readers
 * take referenced copies of the cache under its lock, or of the previous cache when that lock
 * stays busy.
 */
#include "qexStorageCoreInterface.h"

#include <dlfcn.h>

#include <chrono>

#include "qexLog.h"

namespace {

constexpr const char* kTag = "SMARTRAID_INTF";

// Each row of the entry table expands to +1, so their sum is the row count, and a lost or added
// row stops the build at the assertion.
#define QEX_SCI_COUNT_ENTRY(lib, name, type) +1
constexpr int kEntryCount = 0 QEX_STORAGE_CORE_ENTRIES(QEX_SCI_COUNT_ENTRY);
#undef QEX_SCI_COUNT_ENTRY
static_assert(kEntryCount == 69, "the storage-core binding has 69 entry points");

// dlerror gives null when no error is pending, which must not reach a %s format.
const char* loaderError() {
  const char* text = dlerror();
  return text ? text : "";
}

}  // namespace

const char* const QEX_STORAGE_CORE_INIT_STRING = "5f3a9c07e1d84b26a0c95e7d3b14f8a62c90d7e1";

qexStorageCoreInterface* qexStorageCoreInterface::objInstance = nullptr;
std::mutex qexStorageCoreInterface::instanceLock;

qexStorageCoreInterface* qexStorageCoreInterface::getInstance() {
  std::lock_guard<std::mutex> hold(instanceLock);
  if (objInstance == nullptr) objInstance = new qexStorageCoreInterface();
  return objInstance;
}

template <typename T>
bool qexStorageCoreInterface::fetchSymbolAddress(void* handle, const char* symbol, T& entry) {
  // Clears an older error, so that the text logged below belongs to this look-up.
  dlerror();
  entry = reinterpret_cast<T>(dlsym(handle, symbol));
  if (entry != nullptr) return true;
  QEX_LOG_ERROR(kTag, "Failed to find address of symbol [%s]: (%s)", symbol, loaderError());
  return false;
}

bool qexStorageCoreInterface::bindEntryPoints() {
  // The table's lib column names these two variables, so they must keep the names SYS and STOR.
  void* SYS = sysCoreHandle;
  void* STOR = storageCoreHandle;
// The first missing symbol ends the binding. Entries bound before it stay set, and Initialize then
// closes the libraries.
#define QEX_SCI_BIND_ENTRY(lib, name, type) \
  if (!fetchSymbolAddress<type>(lib, #name, name)) return false;
  QEX_STORAGE_CORE_ENTRIES(QEX_SCI_BIND_ENTRY)
#undef QEX_SCI_BIND_ENTRY
  return true;
}

// Copes with a partial load, as a handle that was never opened is null and is skipped.
void qexStorageCoreInterface::closeLibraries() {
  if (sysCoreHandle) dlclose(sysCoreHandle);
  if (storageCoreHandle) dlclose(storageCoreHandle);
  sysCoreHandle = nullptr;
  storageCoreHandle = nullptr;
}

bool qexStorageCoreInterface::Initialize() {
  if (initialized) return true;
  dlerror();
  // RTLD_GLOBAL offers this library's symbols to those loaded later, so it is opened before the
  // storage core.
  sysCoreHandle = dlopen("libsyscore_host.so", RTLD_LAZY | RTLD_GLOBAL);
  if (sysCoreHandle == nullptr) {
    QEX_LOG_ERROR(kTag, "Failed to load syscore host library to monitor SmartRAID devices: (%s)", loaderError());
    return false;
  }
  storageCoreHandle = dlopen("libstoragecore.so", RTLD_LAZY | RTLD_GLOBAL);
  if (storageCoreHandle == nullptr) {
    QEX_LOG_ERROR(kTag, "Failed to load storage core library to monitor SmartRAID devices: (%s)", loaderError());
    closeLibraries();
    return false;
  }
  if (!bindEntryPoints()) {
    closeLibraries();
    return false;
  }
  // Start-up runs only once every entry is bound, syscore first; UnInitialize goes in the reverse
  // order.
  InitializeSysCore(QEX_STORAGE_CORE_INIT_STRING);
  InitializeStorageCore(QEX_STORAGE_CORE_INIT_STRING);
  QEX_LOG_DEBUG(kTag, "Successfully initialized management libraries for SmartRAID devices.");
  // Set last, so a failed attempt leaves it false and a later call starts again.
  initialized = true;
  return true;
}

void qexStorageCoreInterface::UnInitialize() {
  if (!initialized) return;
  UnInitializeStorageCore();
  UnInitializeSysCore();
  if (storageCoreHandle) dlclose(storageCoreHandle);
  storageCoreHandle = nullptr;
  if (sysCoreHandle) dlclose(sysCoreHandle);
  sysCoreHandle = nullptr;
  initialized = false;
}

bool qexStorageCoreInterface::try_cache_lock() {
  // Three waits of two seconds each: a caller is held for about six seconds at most.
  for (int attempt = 0; attempt < 3; attempt++) {
    if (cacheLock.try_lock_until(std::chrono::steady_clock::now() + std::chrono::seconds(2))) return true;
  }
  QEX_LOG_WARNING(kTag, "Failed to acquire lock.");
  return false;
}

// Every record returned carries a reference for the caller, who must release it. It is taken while
// the lock is held, so a build cannot drop the record between the copy and the acquire.
std::vector<SCI_CONTROLLER_METADATA*> qexStorageCoreInterface::getControllerCollection() {
  std::vector<SCI_CONTROLLER_METADATA*> copy;
  if (try_cache_lock()) {
    copy = controllerCache;
    for (SCI_CONTROLLER_METADATA* record : copy) record->acquire();
    cacheLock.unlock();
    return copy;
  }
  // Reached when cacheLock stayed taken, for example by a long build; the caller then gets the
  // cache from before that build.
  std::lock_guard<std::mutex> hold(fallbackLock);
  copy = fallbackCache;
  for (SCI_CONTROLLER_METADATA* record : copy) record->acquire();
  return copy;
}

SCI_CONTROLLER_METADATA* qexStorageCoreInterface::getControllerAt(const char* pciLocation) {
  // Comparing a std::string with a null pointer is undefined, so null finds nothing.
  if (pciLocation == nullptr) return nullptr;
  // Waits without a time limit and has no fall-back, unlike getControllerCollection.
  std::lock_guard<std::recursive_timed_mutex> hold(cacheLock);
  for (SCI_CONTROLLER_METADATA* record : controllerCache) {
    if (record->pciLocation != pciLocation) continue;
    if (!record->isRemoving()) record->acquire();
    return record;
  }
  return nullptr;
}
