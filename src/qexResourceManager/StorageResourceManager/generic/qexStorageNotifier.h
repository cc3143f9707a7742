// The calls by which the generic controller and factory code reaches the
// SAS resource manager: raise a storage event, rebuild the cache now, push
// the inventory after the running build, and ask whether another factory
// handles a controller model. A test may put its own sink in place.
#ifndef QEX_STORAGE_NOTIFIER_H
#define QEX_STORAGE_NOTIFIER_H

#include <cstdint>
#include <functional>
#include <string>

class qexInventoryBase;

struct qexStorageNotifierSink {
  std::function<void(int eventID, const std::string& location, bool service, qexInventoryBase& item)> event;
  std::function<void()> invalidate;
  std::function<void()> pushOnBuild;
  std::function<bool(uint32_t chipsetID, uint32_t boardID)> modelSupported;
  // An event that carries no physical location (a volume's).
  std::function<void(int eventID, bool service, qexInventoryBase& item)> eventWithoutLocation;
};

namespace qexStorageNotifier {

void generateEvent(int eventID, const std::string& location, bool service, qexInventoryBase& item);
void generateEvent(int eventID, bool service, qexInventoryBase& item);
void invalidateInventoryCache();
void sendInventorytToRMCOnCacheBuild();
bool isControllerModelSupported(uint32_t chipsetID, uint32_t boardID);

// The sink that forwards to the SAS resource manager.
qexStorageNotifierSink managerSink();
// Puts a sink in place (before any thread uses it) and returns the one it replaces.
qexStorageNotifierSink setSink(qexStorageNotifierSink sink);

}  // namespace qexStorageNotifier

#endif
