// Loading, binding and unloading of the Scrutiny library.
#include "qexScrutinyInterface.h"

#include "qexLog.h"
#include "qexObservable.h"

#include <dlfcn.h>

#include <new>

namespace {
const char* const TAG = "QSI";
}

std::mutex qexScrutinyInterface::instanceLock;

qexScrutinyInterface* qexScrutinyInterface::getInstance() {
  // The static is initialized once, even with concurrent first callers. A failed allocation leaves
  // it null for the life of the process, so callers must check the result. The object is not
  // deleted at exit.
  static qexScrutinyInterface* const instance = new (std::nothrow) qexScrutinyInterface();
  return instance;
}

qexScrutinyInterface::qexScrutinyInterface() = default;

qexScrutinyInterface::~qexScrutinyInterface() = default;

template <typename Fn>
bool qexScrutinyInterface::fetchSymbolAddress(void* handle, const char* name, Fn& address) {
  // The output is overwritten even on failure, when it becomes null.
  address = reinterpret_cast<Fn>(dlsym(handle, name));
  if (address) return true;
  // dlerror returns null when a symbol exists but its address is null, hence the fallback to an
  // empty text in the log.
  const char* why = dlerror();
  QEX_LOG_ERROR(TAG, "Failed to find address of symbol [%s]: (%s)", name, why ? why : "");
  return false;
}

// The template body is visible only in this source file, so each pointer type that callers
// elsewhere use must be instantiated here. A new entry point with a new signature needs another
// line.
template bool qexScrutinyInterface::fetchSymbolAddress(void*, const char*, qexScrutinyVoidFn&);
template bool qexScrutinyInterface::fetchSymbolAddress(void*, const char*, qexScrutinyU32PtrFn&);
template bool qexScrutinyInterface::fetchSymbolAddress(void*, const char*, qexScrutinyLoggingFn&);
template bool qexScrutinyInterface::fetchSymbolAddress(void*, const char*, qexScrutinyDiscoverFn&);
template bool qexScrutinyInterface::fetchSymbolAddress(void*, const char*, qexScrutinyDeviceInfoFn&);
template bool qexScrutinyInterface::fetchSymbolAddress(void*, const char*, qexScrutinyDcmdFn&);
template bool qexScrutinyInterface::fetchSymbolAddress(void*, const char*, qexScrutinyIstwiFn&);

bool qexScrutinyInterface::bindEntryPoints() {
  void* h = libraryHandle;
  // The chain stops at the first missing symbol. Pointers bound before it stay set, and
  // initialize() then unloads the library.
  return fetchSymbolAddress(h, "ScrutinyInitialize", pfnScrutinyInitialize) &&
         fetchSymbolAddress(h, "ScrutinyGetLibraryVersion", pfnScrutinyGetLibraryVersion) &&
         fetchSymbolAddress(h, "ScrutinyInitializeLogging", pfnScrutinyInitializeLogging) &&
         fetchSymbolAddress(h, "ScrutinyDiscoverDevices", pfnScrutinyDiscoverDevices) &&
         fetchSymbolAddress(h, "ScrutinyGetDeviceCount", pfnScrutinyGetDeviceCount) &&
         fetchSymbolAddress(h, "ScrutinyGetDeviceInfo", pfnScrutinyGetDeviceInfo) &&
         fetchSymbolAddress(h, "ScrutinyExit", pfnScrutinyExit) &&
         fetchSymbolAddress(h, "ScrutinyControllerDcmdPassthrough", pfnScrutinyControllerDcmdPassthrough) &&
         fetchSymbolAddress(h, "ScrutinyControllerToolboxIstwiReadWrite",
                            pfnScrutinyControllerToolboxIstwiReadWrite);
}

// The entry point pointers keep their old values, so nothing may call through them until
// bindEntryPoints has filled them again. Calling this without a loaded library does nothing.
void qexScrutinyInterface::unload() {
  if (libraryHandle) dlclose(libraryHandle);
  libraryHandle = nullptr;
}

bool qexScrutinyInterface::initialize(ISubject* subject) {
  QEX_LOG_DEBUG(TAG, "initialize called.");
  std::lock_guard<std::mutex> guard(instanceLock);
  // A repeated call succeeds at once and does not attach the subject it was given.
  if (initialized) return true;
  // After three counted failures further calls are refused without touching the library. Only
  // resetInitializeAttempts() opens the way again, as a successful load can no longer happen.
  if (initializeAttempts >= INITIALIZE_ATTEMPT_LIMIT) {
    QEX_LOG_DEBUG(TAG, "QEX Scrutiny interface initialization attempts failure threshold reached. (%lu, %d)",
                  static_cast<unsigned long>(initializeAttempts), static_cast<int>(INITIALIZE_ATTEMPT_LIMIT));
    ++initializeAttempts;
    return false;
  }
  if (!subject) {
    QEX_LOG_DEBUG(TAG, "No shutdown subject specified during initialization process.");
  } else {
    // Attached before the library is loaded, so a shutdown already under way stops the work early.
    // Any other registration failure is only logged and loading goes on.
    qexObservableStatus attached = subject->attach(&shutdownObserver, QEX_ASPECT_SUBJECT_SHUTDOWN);
    if (attached == QEX_SUBJECT_SHUTDOWN_SIGNALLED) {
      QEX_LOG_DEBUG(TAG, "Subject shutdown has already started. Hence, initialization will be aborted.");
      ++initializeAttempts;
      return false;
    }
    if (attached == QEX_OBSERVER_REGISTERED)
      QEX_LOG_DEBUG(TAG, "Successfully registered to receive subject shutdown notification.");
    else
      QEX_LOG_DEBUG(TAG, "Registration with shutdown subject failed (status: %d).", static_cast<int>(attached));
  }
  // Clears an error left by earlier dl calls, so that the text read below belongs to this dlopen.
  dlerror();
  // RTLD_LAZY resolves functions on first use; RTLD_GLOBAL offers the library's symbols to
  // libraries loaded later.
  libraryHandle = dlopen("libscrutiny.so", RTLD_LAZY | RTLD_GLOBAL);
  if (!libraryHandle) {
    const char* why = dlerror();
    QEX_LOG_ERROR(TAG, "Failed to load scrutiny library. (%s)", why ? why : "");
    ++initializeAttempts;
    return false;
  }
  if (!bindEntryPoints()) {
    unload();
    return false;
  }
  _SCRUTINY_STATUS status = pfnScrutinyInitialize();
  if (status != 0) {
    QEX_LOG_ERROR(TAG, "Initialization of Scrutiny Library interface failed. (%d)", static_cast<int>(status));
    unload();
    ++initializeAttempts;
    return false;
  }
  uint32_t version = 0;
  status = pfnScrutinyGetLibraryVersion(&version);
  // The version serves the log only, so failing to get it does not fail the initialization.
  if (status != 0) QEX_LOG_DEBUG(TAG, "Failed to determine scrutiny library version. (0x%08x)", status);
  QEX_LOG_DEBUG(TAG, "Successfully initialized Scrutiny. (Version: %x)", version);
  initialized = true;
  initializeAttempts = 0;
  return true;
}

// The caller must hold both cache locks. Records that other code still references outlive this
// call.
void qexScrutinyInterface::releaseCache() {
  qsiReleaseGuard<qsiControllerInfo>::releaseAll(currControllers);
  for (auto& entry : currSegments) qsiReleaseGuard<qsiEnclosureSegmentInfo>::releaseAll(entry.second);
  currSegments.clear();
  qsiReleaseGuard<qsiControllerInfo>::releaseAll(prevControllers);
  for (auto& entry : prevSegments) qsiReleaseGuard<qsiEnclosureSegmentInfo>::releaseAll(entry.second);
  prevSegments.clear();
}

void qexScrutinyInterface::shutdown() {
  QEX_LOG_DEBUG(TAG, "shutdown: called.");
  std::lock_guard<std::mutex> guard(instanceLock);
  if (!initialized) {
    QEX_LOG_DEBUG(TAG, "shutdown: Exiting since interface is not initialized.");
    return;
  }
  // Cleared before waiting for the cache locks, so no new rebuild starts. A rebuild already past
  // its check finishes first, because it holds currCacheLock.
  initialized = false;
  std::lock_guard<std::timed_mutex> current(currCacheLock);
  std::lock_guard<std::mutex> previous(prevCacheLock);
  releaseCache();
  // The exit call lies inside the library and must come before unload(). Its failure is logged,
  // and the library is unloaded all the same.
  _SCRUTINY_STATUS status = pfnScrutinyExit();
  if (status != 0) QEX_LOG_WARNING(TAG, "Scrutiny exit processing failed. (libStatus=[0x%08X])", status);
  QEX_LOG_DEBUG(TAG, "Unloading Scrutiny from memory.");
  unload();
}

void qexScrutinyInterface::resetInitializeAttempts() {
  QEX_LOG_DEBUG(TAG, "resetInitializeAttempts called.");
  std::lock_guard<std::mutex> guard(instanceLock);
  QEX_LOG_INFO(TAG, "Resetting QEX Scrutiny interface initialization attempt counter. (%lu)",
               static_cast<unsigned long>(initializeAttempts));
  // Allows three more counted failures; a library that is already loaded is left as it is.
  initializeAttempts = 0;
}
