// Resource manager of the Fibre Channel class (id 0, "FibreChannelDevices").
// Its loop rebuilds the adapter inventory every refresh interval (30 s when
// the configuration gives none) and serves the JSON array; once adapters
// exist it feeds the port-state notifier the inventory's statuses, attaches
// the Fibre Channel event manager and starts the notifier's polling.
#ifndef QEX_FCRESOURCEMANAGER_H
#define QEX_FCRESOURCEMANAGER_H

#include <json/json.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FCDeviceInfo.h"
#include "qexEventHandler.h"
#include "qexFCDeviceDataCollector.h"
#include "qexFCEventManager.h"
#include "qexFCEventNotifier.h"
#include "qexFCInventoryManager.h"
#include "qexLivenessPause.h"
#include "qexResourceManager.h"

class FCResourceManager : public qexResourceManager {
 public:
  static FCResourceManager* getInstance();

  FCResourceManager();
  ~FCResourceManager() = default;
  FCResourceManager(const FCResourceManager&) = delete;
  FCResourceManager& operator=(const FCResourceManager&) = delete;

  void cacheBuild() override;
  // Ends the loop and waits for it; returns at once when it never started.
  void stopResourceManagerJob() override;
  void init() override;
  void startInventory() override;
  // 0: the current array; 1: the previous one (a build is running).
  int getInventoryJsonObject(std::vector<Json::Value>& inventory) override;
  bool isRunning() override;
  bool isInventoryReady(int iteration) override;

  // 0 when adapters were discovered and stored, -1 otherwise.
  int getInventory();
  void backupInventory();
  void createJsonStringUsingJsonCpp();
  void initializeAndUpdateEventMonitorThread();
  void registerEventObserver(qexFCEventNotifier* notifier);
  void unRegisterEventObserver();
  void unInitializeEventMonitorThread();
  // Raises event `id` for a simulated adapter; uses no state of the manager.
  qexEventOutcome generateTestEvent(int id, std::string physicalLocation);
  // The simulated adapter of the test events.
  static FCDeviceInfo testAdapter(std::string physicalLocation);

  // Safe from any thread.
  bool isEventMonitorStarted() const { return eventMonitorStarted; }
  bool hasEventManager() const { return eventManagerPresent; }

 private:
  static qexFCEventNotifier* notifier();

  std::atomic<bool> _cacheBuildInProgress{false};
  std::chrono::steady_clock::time_point lastRefreshTime{};
  std::condition_variable rm_cond;
  std::mutex rm_cmutex;
  std::condition_variable rmstop_cond;
  std::mutex rmstop_cmutex;
  bool condSignal = false;
  bool refreshCache = true;
  bool stopFC = false;
  bool inited = false;
  std::mutex mlock;
  std::mutex prevInventoryLock;
  std::list<FCDeviceInfo> _FCInfo;
  std::vector<Json::Value> FCInventory;
  std::vector<Json::Value> prevFCInventory;
  std::unique_ptr<qexFCDeviceDataCollector> fcDataCollector;
  qexFCInventoryManager* fcInventoryManager;
  std::unique_ptr<qexFCEventManager> fcEventManager;  // the manager's thread only
  std::atomic<bool> eventManagerPresent{false};
  std::atomic<bool> eventMonitorStarted{false};
  bool zeroCardsLogged = false;
  int32_t fcCardCount = 0;
  qexLivenessPause livenessPause{std::chrono::seconds(3)};
};

#endif
