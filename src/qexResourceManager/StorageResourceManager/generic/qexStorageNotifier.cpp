/*
 * Forwards storage notifications through one process-wide set of callbacks, which starts out bound
 * to SASResourceManager. The free functions look the set up on each call, so a sink put in place
 * by setSink takes effect from the next call on.
 */
#include "qexStorageNotifier.h"

#include "SASResourceManager.h"
#include "qexInventoryBase.h"

namespace qexStorageNotifier {
namespace {

// Built on first use, so it is ready even for a call made during static initialization.
qexStorageNotifierSink& sink() {
  static qexStorageNotifierSink current = managerSink();
  return current;
}

}  // namespace

qexStorageNotifierSink managerSink() {
  qexStorageNotifierSink s;
  s.event = [](int id, const std::string& location, bool service, qexInventoryBase& item) {
    SASResourceManager::generateEvent(id, location, service, item);
  };
  s.eventWithoutLocation = [](int id, bool service, qexInventoryBase& item) {
    SASResourceManager::generateEvent(id, service, item);
  };
  s.invalidate = [] { SASResourceManager::invalidateInventoryCache(); };
  s.pushOnBuild = [] { SASResourceManager::sendInventorytToRMCOnCacheBuild(); };
  s.modelSupported = [](uint32_t chipset, uint32_t board) {
    return SASResourceManager::isControllerModelSupported(chipset, board);
  };
  return s;
}

// The old sink is copied out before the overwrite, so the caller can put it back later. There is
// no locking here.
qexStorageNotifierSink setSink(qexStorageNotifierSink s) {
  qexStorageNotifierSink old = sink();
  sink() = std::move(s);
  return old;
}

void generateEvent(int eventID, const std::string& location, bool service, qexInventoryBase& item) {
  // Calling an empty std::function throws, so a sink may leave a callback unset and the
  // notification is dropped.
  if (sink().event) sink().event(eventID, location, service, item);
}

void generateEvent(int eventID, bool service, qexInventoryBase& item) {
  if (sink().eventWithoutLocation) sink().eventWithoutLocation(eventID, service, item);
}

void invalidateInventoryCache() {
  if (sink().invalidate) sink().invalidate();
}

void sendInventorytToRMCOnCacheBuild() {
  if (sink().pushOnBuild) sink().pushOnBuild();
}

bool isControllerModelSupported(uint32_t chipsetID, uint32_t boardID) {
  // An unset callback gives false.
  return sink().modelSupported && sink().modelSupported(chipsetID, boardID);
}

}  // namespace qexStorageNotifier
