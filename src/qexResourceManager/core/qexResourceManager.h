// Base of the six resource managers. Each manager is a singleton that runs
// on a thread of its own (init, then its refresh loop), keeps its inventory
// as JSON and is reached by other threads only through these operations.
#ifndef QEX_RESOURCE_MANAGER_H
#define QEX_RESOURCE_MANAGER_H

#include <json/json.h>

#include <atomic>
#include <vector>

class qexResourceManager {
 public:
  // Rebuilds the cache; at its end sets inventoryReady and turns a set
  // pushRequested into qexJsonAggregator::sendInventory(true).
  virtual void cacheBuild() = 0;
  // Asks the manager's loop to end.
  virtual void stopResourceManagerJob() = 0;
  // Runs the manager on the calling thread until its loop has ended.
  virtual void init() = 0;
  // The timed refresh loop.
  virtual void startInventory() = 0;
  // 0: the current list was copied; 1: the copy of the running build's start.
  virtual int getInventoryJsonObject(std::vector<Json::Value>& inventory) = 0;
  // One kind of a storage manager's lists: 0/1 controllers, 2 drives,
  // 3 volumes, 4 enclosures. Managers without storage lists fill nothing.
  virtual int getInventoryJsonObject2(int kind, std::vector<Json::Value>& inventory);
  virtual int getTelemetryJsonObject(Json::Value& telemetry);
  virtual int getUtilizationJsonObject(Json::Value& utilization);
  virtual int getFileServiceJsonObject(std::vector<Json::Value>& fileService);
  // True when no build runs and the inventory is not empty (a few tries).
  virtual bool isRunning() = 0;
  // Logs the manager's state and returns inventoryReady; see markReadiness.
  virtual bool isInventoryReady(int iteration) = 0;

  std::atomic<bool> inventoryReady{false};
  std::atomic<bool> pushRequested{false};

 protected:
  qexResourceManager() = default;
  ~qexResourceManager() = default;

  // The readiness rule every manager shares: in the aggregator's last
  // readiness iteration (8) a manager that is not ready yet marks that it
  // wants a push of its own after its first cache build.
  bool markReadiness(int iteration);
};

#endif
