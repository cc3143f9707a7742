// The storage resource manager (id 2, "StorageControllers"): drives the
// storage-controller factories of the factory list, keeps the cached
// storage inventory as four JSON arrays (controllers, drives, volumes,
// enclosures), rebuilds it on its timetable and on request, polls the
// devices every 10 seconds and raises the storage events.
#ifndef QEX_SAS_RESOURCE_MANAGER_H
#define QEX_SAS_RESOURCE_MANAGER_H

#include "qexDiskInfo.h"
#include "qexEvent.h"
#include "qexEventHandler.h"
#include "qexLogicalDiskInfo.h"
#include "qexMonotonicCondition.h"
#include "qexResourceManager.h"
#include "qexStorageControllerInfo.h"
#include "qexStorageEnclosureInfo.h"
#include "qexSubjectShutdownNotifier.h"

#include <pthread.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class SASResourceManager : public qexResourceManager {
 public:
  static SASResourceManager* getInstance();

  void cacheBuild() override;
  void stopResourceManagerJob() override;
  void init() override;
  void startInventory() override;
  int getInventoryJsonObject(std::vector<Json::Value>& inventory) override;
  // 0: the current array of the kind; 1: the previous one (a build runs).
  int getInventoryJsonObject2(int kind, std::vector<Json::Value>& inventory) override;
  bool isRunning() override;
  bool isInventoryReady(int pass) override;

  void processResourceManagerStop();
  void pollDevices();

  // Requests from controller and factory code, on any thread.
  static void invalidateInventoryCache();
  static void sendInventorytToRMCOnCacheBuild();

  // Storage events, on any thread.
  static void generateEvent(int eventID, std::string physicalLocation, bool isServiceEvent, qexInventoryBase& record);
  static void generateEvent(int eventID, bool isServiceEvent, qexInventoryBase& record);
  // No outcome when no test event has that number.
  static std::optional<qexEventOutcome> generateTestEvent(int eventID, std::string physicalLocation, bool isServiceEvent);
  // The injected sample event of a number; null for a number without one.
  static std::unique_ptr<qexEvent> buildTestEvent(int eventID, std::string physicalLocation, bool isServiceEvent);
  static bool isControllerModelSupported(uint32_t chipsetID, uint32_t boardID);

  // Parts of one cache build.
  void backupInventory();
  void fetchPrevInventoryOfType(int kind, std::vector<Json::Value>& inventory);
  int getInventory();
  void collateAndFinalizeStorageEnclosures();
  qexStorageEnclosureInfo* findMatchingStorageEnclosure(std::vector<qexStorageEnclosureInfo>& collated,
                                                        qexStorageEnclosureInfo& enclosure);
  void createJsonStringUsingJsonCpp();

  SASResourceManager(const SASResourceManager&) = delete;
  SASResourceManager& operator=(const SASResourceManager&) = delete;

 private:
  SASResourceManager();
  ~SASResourceManager();

  void gatherFromController(class IqexStorageController* controller);
  // The subject every factory observes, signalled when the manager stops.
  // Made on first use, not while the library loads: it logs when made.
  static qexSubjectShutdownNotifier& shutdownNotifier();
  // The loop has ended: whoever waits for the stop may go on.
  static void acknowledgeStop();

  std::vector<qexStorageControllerInfo> controllerRecords;
  std::vector<qexDiskInfo> driveRecords;
  std::vector<qexLogicalDiskInfo> volumeRecords;
  std::vector<qexStorageEnclosureInfo> enclosureRecords;
  std::vector<Json::Value> ControllerInventory;
  std::vector<Json::Value> prevControllerInventory;
  std::vector<Json::Value> DriveInventory;
  std::vector<Json::Value> prevDriveInventory;
  std::vector<Json::Value> VolumeInventory;
  std::vector<Json::Value> prevVolumeInventory;
  std::vector<Json::Value> EnclosureInventory;
  std::vector<Json::Value> prevEnclosureInventory;

  static bool refreshCache;
  static bool stopSAS;
  static bool sendInventoryToRMC;
  static bool condSignal;
  static bool loopEntered;  // init has begun on the manager's thread
  static std::atomic<bool> _cacheBuildInProgress;
  // Monotonic seconds: the loop's timetable follows no wall-clock step.
  static int64_t lastRefreshTime;
  static int64_t lastPollTime;
  static pthread_mutex_t rm_cmutex;
  static qexMonotonicCondition rm_cond;
  static pthread_mutex_t rmstop_cmutex;
  static pthread_cond_t rmstop_cond;
  static std::mutex cache_lock;
  static std::mutex prevInventoryLock;
};

#endif
