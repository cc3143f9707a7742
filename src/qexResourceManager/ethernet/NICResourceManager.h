// Resource manager of the Ethernet class (id 3, "EthernetDevices"): keeps the
// cached Ethernet inventory and its JSON array, rebuilds both every refresh
// interval on the job manager's thread, wires the event manager to the
// link-state notifier once ports exist, and builds the Ethernet test event.
#ifndef QEX_NIC_RESOURCE_MANAGER_H
#define QEX_NIC_RESOURCE_MANAGER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "NICDeviceInfo.h"
#include "qexEventHandler.h"
#include "qexNICDeviceDataCollector.h"
#include "qexNICEventManager.h"
#include "qexNICEventNotifierBase.h"
#include "qexNICInventoryManager.h"
#include "qexLivenessPause.h"
#include "qexEvent.h"
#include "qexResourceManager.h"

class NICResourceManager : public qexResourceManager {
 public:
  using Clock = std::chrono::steady_clock;

  static NICResourceManager* getInstance();
  // Public so that a caller may build a manager of its own for a test event.
  // livenessPause: the pause between two of isRunning's checks.
  explicit NICResourceManager(std::chrono::milliseconds livenessPause = std::chrono::seconds(5));
  ~NICResourceManager();
  NICResourceManager(const NICResourceManager&) = delete;
  NICResourceManager& operator=(const NICResourceManager&) = delete;

  void cacheBuild() override;
  void stopResourceManagerJob() override;
  void init() override;
  void startInventory() override;
  int getInventoryJsonObject(std::vector<Json::Value>& inventory) override;
  bool isRunning() override;
  bool isInventoryReady(int iteration) override;

  int getInventory();
  void backupInventory();
  void createJsonStringUsingJsonCpp();
  void initializeAndUpdateEventMonitorThread();
  void registerEventObserver(qexNICEventNotifierBase* notifier);
  void unRegisterEventObserver();
  void unInitializeEventMonitorThread();
  qexEventOutcome generateTestEvent(int id, std::string physicalLocation);
  // The event of a simulated port that generateTestEvent hands on.
  static qexEvent buildTestEvent(int id, const std::string& physicalLocation);

  bool eventMonitorRunning() const { return eventMonitorStarted.load(); }
  bool hasEventManager() const { return nicEventManager.load() != nullptr; }

  // Used when the configured interval is 0 or below.
  static constexpr int64_t kDefaultRefreshSeconds = 30;
  static std::mutex mlock;
  static std::mutex prevInventoryLock;
  static std::mutex rm_cmutex;
  static std::condition_variable rm_cond;
  static std::mutex rmstop_cmutex;
  static std::condition_variable rmstop_cond;
  static bool condSignal;
  static bool stopNIC;
  static bool refreshCache;
  // Monotonic time of the last successful rebuild: a clock set back must
  // not stop the rebuilds.
  static Clock::time_point lastRefreshTime;
  static std::atomic<bool> _cacheBuildInProgress;
  static std::vector<NICDeviceInfo> _NICInfo;

 private:
  std::vector<Json::Value> NICInventory;
  std::vector<Json::Value> prevNICInventory;
  qexNICDeviceDataCollector nicDataCollector;
  qexNICInventoryManager* nicInventoryManager;
  std::atomic<qexNICEventManager*> nicEventManager{nullptr};
  std::atomic<bool> eventMonitorStarted{false};
  qexLivenessPause livenessPause;
};

#endif
