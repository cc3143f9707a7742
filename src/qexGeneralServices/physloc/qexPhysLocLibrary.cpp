/*
 * Wraps dlopen and dlclose so that a failure is logged with the loader's own reason. Opening
 * throws on failure, while closing only warns, which lets it run during cleanup and destruction.
 */
#include "qexPhysLocLibrary.h"

#include <dlfcn.h>

#include "qexLog.h"
#include "qexPhysLocExceptions.h"

namespace qexPhysLocLibrary {

namespace {
std::string loaderError() {
  // dlerror returns null when no error is pending, and a std::string must not be built from null.
  const char* text = dlerror();
  return text ? text : "";
}
}  // namespace

void* open(const std::string& libraryPath, const char* tag) {
  if (libraryPath.empty()) {
    QEX_LOG_ERROR(tag, "No physical locations library file path was specified! (%s)", libraryPath.c_str());
    throw qexPhysLoc::InvalidLibraryPathException();
  }
  // Drops any older loader error, so the reason read below belongs to this dlopen.
  dlerror();
  void* handle = dlopen(libraryPath.c_str(), RTLD_LAZY | RTLD_GLOBAL);
  if (handle == nullptr) {
    std::string reason = loaderError();
    QEX_LOG_ERROR(tag, "Failed to load physical locations library [%s]: (%s)", libraryPath.c_str(), reason.c_str());
    throw qexPhysLoc::LibraryLoadFailedException(libraryPath, reason);
  }
  return handle;
}

void close(void* handle, const std::string& libraryPath, const char* tag) {
  dlerror();
  if (dlclose(handle) != 0) {
    std::string reason = loaderError();
    QEX_LOG_WARNING(tag, "Failed to unload physical locations library [%s]: (%s)", libraryPath.c_str(),
                    reason.c_str());
  }
}

}  // namespace qexPhysLocLibrary
