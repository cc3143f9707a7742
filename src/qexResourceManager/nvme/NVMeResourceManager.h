// Resource manager of the NVMe device class (resource id 4): rebuilds the
// cached inventory of the NVMe adapters at its refresh interval, polls their
// SMART health every 10 seconds and raises events on health changes, and
// answers inventory requests at once, with the previous copy while a build
// runs. Shared state is static, one set per process.
#ifndef QEX_NVME_RESOURCE_MANAGER_H
#define QEX_NVME_RESOURCE_MANAGER_H

#include <json/json.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qexEvent.h"
#include "qexEventHandler.h"
#include "qexInventoryBase.h"
#include "qexLivenessPause.h"
#include "qexNVMeDiskInfo.h"
#include "qexNvmeController.h"
#include "qexNvmeEventManager.h"
#include "qexNvmeInventoryManager.h"
#include "qexResourceManager.h"
#include "qexStorageControllerInfo.h"

class NVMeResourceManager : public qexResourceManager {
 public:
  static NVMeResourceManager* getInstance();
  // A manager on the given host access (the instance uses ESXi's).
  explicit NVMeResourceManager(qexNvmeInterface& esxi);
  ~NVMeResourceManager() = default;

  void cacheBuild() override;
  void stopResourceManagerJob() override;
  void init() override;
  void startInventory() override;
  int getInventoryJsonObject(std::vector<Json::Value>& inventory) override;
  int getInventoryJsonObject2(int kind, std::vector<Json::Value>& inventory) override;
  bool isRunning() override;
  bool isInventoryReady(int iteration) override;

  int getInventory();
  void pollDevices();
  void backupInventory();
  void fetchPrevInventoryOfType(int kind, std::vector<Json::Value>& inventory);
  void processResourceManagerStop();
  void invalidateInventoryCache();
  void sendInventorytToRMCOnCacheBuild();
  void createJsonStringUsingJsonCpp();

  static Json::Value controllerObject(qexStorageControllerInfo controller);
  static Json::Value driveObject(qexNVMeDiskInfo drive);
  static void generateEvent(int eventId, std::string phyLoc, bool serviceEvent, qexInventoryBase& record);
  // No outcome when no test event has that number; one taken by the event
  // sink counts as sent.
  static std::optional<qexEventOutcome> generateTestEvent(int eventId, std::string phyLoc, bool serviceEvent);
  // The NVMe events built here, before they go out; test event numbers
  // that are not NVMe's give none.
  static qexEvent buildEvent(int eventId, std::string phyLoc, bool serviceEvent, qexInventoryBase& record,
                             const std::string& source);
  // Where the events go: the event handler unless a test puts its own in place.
  using EventSink = std::function<void(qexEvent)>;
  static void setEventSink(EventSink sink);

  static constexpr int64_t kPollIntervalSeconds = 10;
  // The loop's timing, apart from the clock. It wakes every wait step (for a
  // refresh interval in seconds); a wake-up at now (whole monotonic seconds)
  // polls when at least the poll interval has passed since the end of the
  // last complete poll pass, or when none has ended yet (kNeverPolled).
  static constexpr int64_t kNeverPolled = std::numeric_limits<int64_t>::min();
  static int64_t waitStepSeconds(int64_t refreshSeconds);
  static bool pollDue(int64_t now, int64_t lastPoll);

 private:
  struct Arrays {
    std::vector<Json::Value> controllers;
    std::vector<Json::Value> drives;
  };
  // The arrays of the record lists; an empty list gives no array (kept).
  Arrays buildArrays(bool& haveControllers, bool& haveDrives) const;
  void installArrays(Arrays& arrays, bool haveControllers, bool haveDrives);
  // Notes whether the adapter listing worked, logging the change from one
  // to the other once; returns listed.
  bool listingWorked(bool listed);
  // One controller's SMART reading; true when it changed the health.
  bool pollOne(const qexStorageControllerInfo& controller, const std::vector<qexNVMeDiskInfo>& drives);

  std::vector<qexStorageControllerInfo> controllerList;
  std::vector<qexNVMeDiskInfo> diskList;
  std::vector<Json::Value> ControllerInventory;
  std::vector<Json::Value> PrevControllerInventory;
  std::vector<Json::Value> DiskInventory;
  std::vector<Json::Value> PrevDiskInventory;
  qexNvmeController nvmeController;
  qexNvmeInventoryManager* inventoryManager;
  qexNvmeEventManager* eventManager;
  // The last discovery's listing ran and showed no add-in adapter.
  bool listingEmpty = false;
  // The adapter listing has failed since the last one that worked (logged once).
  bool listingFailing = false;
  qexLivenessPause livenessPause{std::chrono::seconds(5)};

  static std::mutex rm_cmutex;
  static std::condition_variable rm_cond;
  static std::mutex rmstop_cmutex;
  static std::condition_variable rmstop_cond;
  static std::mutex cache_lock;
  static std::mutex prevInventoryLock;
  static bool refreshCache;
  static std::atomic<bool> stopNVMe;
  static bool condSignal;
  static bool sendInventoryToRMC;
  static std::atomic<bool> _cacheBuildInProgress;
  static std::atomic<int32_t> numControllers;
  // Monotonic seconds; kNever until the first successful build or poll.
  static int64_t lastRefreshTime;
  static int64_t lastPollTime;
  static bool infoMessageLoggedAlready;
  static EventSink eventSink;
};

#endif
