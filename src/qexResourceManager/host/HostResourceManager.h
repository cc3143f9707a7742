// Resource manager of the host itself (class 1, "HostOSInfo"): host name,
// OS facts, software version, IPv4 addresses and memory, as one JSON
// document rebuilt every 60 seconds on the manager's own thread. The same
// thread records the daemon's start and stop in the start/stop time file and
// raises the host boot events before the first build.
#ifndef HOST_RESOURCE_MANAGER_H
#define HOST_RESOURCE_MANAGER_H

#include <json/json.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "qexCollectionInfo.h"
#include "qexEventHandler.h"
#include "qexHostOSInfo.h"
#include "qexLivenessPause.h"
#include "qexResourceManager.h"

enum QEXOperation { START = 0, STOP = 1 };

class HostResourceManager : public qexResourceManager {
 public:
  static HostResourceManager* getInstance();

  // Sets state only: no file, thread or command, so a short-lived instance
  // may be made just to raise a test event.
  HostResourceManager();
  ~HostResourceManager();
  HostResourceManager(const HostResourceManager&) = delete;
  HostResourceManager& operator=(const HostResourceManager&) = delete;

  void cacheBuild() override;
  void stopResourceManagerJob() override;
  void init() override;
  void startInventory() override;
  int getInventoryJsonObject(std::vector<Json::Value>& out) override;
  bool isRunning() override;
  bool isInventoryReady(int iteration) override;

  qexEventOutcome generateTestEvent(int eventId);
  std::vector<qexHostOSInfo> getHostInventory();

  void backupInventory();
  void populateHostInfo();
  void populateCollectionInfo();
  void createJsonStringUsingJsonCpp();
  std::vector<double> getTotalPhysicalMemory();

  // Start/stop time file and boot events.
  void qexStartUpFileOperations(QEXOperation op);
  long readStartupValue(std::string key);
  void genOSBootLogic();
  // The boot logic after its 20-second wait: decides, raises, rewrites.
  void applyBootLogic();

  static std::mutex mlock;
  static std::mutex prevInventoryLock;
  static std::mutex cmutex;
  static std::condition_variable cond;
  static std::atomic<bool> stopHost;
  static std::atomic<bool> refreshCache;
  // The monotonic clock in seconds at the last build; 0 before the first.
  static std::atomic<int64_t> lastRefreshTime;
  static std::atomic<bool> _cacheBuildInProgress;
  static std::atomic<bool> getTotalPhysicalMemoryFailureLogged;

 private:
  qexEventOutcome raiseHostEvent(int eventId, const std::string& source);

  std::vector<qexHostOSInfo> hostOSInfoList;
  std::vector<Json::Value> HostInventory;
  std::vector<Json::Value> prevInventory;
  Json::Value hostDocument{Json::objectValue};
  qexCollectionInfo collectionInfo;
  time_t currentStartTime = 0;
  qexLivenessPause livenessPause{std::chrono::seconds(3)};
};

#endif
