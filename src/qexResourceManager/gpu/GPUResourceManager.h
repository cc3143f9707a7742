// Resource manager of the GPUs (number 5, "GPUDevices"): its loop refreshes
// the GPU inventory once at start and then after every full refresh
// interval, timed on the monotonic clock; readers never wait for a refresh
// and get the copy taken at its start instead. No polling, no events.
#ifndef QEX_GPU_RESOURCE_MANAGER_H
#define QEX_GPU_RESOURCE_MANAGER_H

#include <json/json.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "GPUInfo.h"
#include "qexGPUDataCollector.h"
#include "qexGPUInventoryManager.h"
#include "qexLivenessPause.h"
#include "qexResourceManager.h"

class GPUResourceManager : public qexResourceManager {
 public:
  // Seconds between refreshes when the configuration gives none.
  static constexpr int64_t kDefaultRefreshSeconds = 43200;

  static GPUResourceManager* getInstance();

  // A manager of its own around the given collector; without one, the first
  // refresh makes one on the real binding.
  explicit GPUResourceManager(std::unique_ptr<qexGPUDataCollector> collector);
  ~GPUResourceManager();
  GPUResourceManager(const GPUResourceManager&) = delete;
  GPUResourceManager& operator=(const GPUResourceManager&) = delete;

  void cacheBuild() override;
  void stopResourceManagerJob() override;
  void init() override;
  void startInventory() override;
  int getInventoryJsonObject(std::vector<Json::Value>& inventory) override;
  bool isRunning() override;
  bool isInventoryReady(int iteration) override;

  void backupInventory();
  int getInventory();
  void createGpuInfoJsonPayload();

  // The refresh interval the loop uses for a configured value: the default
  // for none (0 or below), and never outside the bounds a deadline can take.
  static int64_t refreshSeconds(int64_t configured);

  size_t getGpuCount() const { return gpuCount.load(); }

  // Called by a refresh once its new array is made, before the refresh ends
  // (the product sets none): where a test holds a refresh.
  void setArrayMadePause(std::function<void()> pause) { arrayMadePause = std::move(pause); }

 private:
  std::vector<GPUInfo> GPUInfoList;
  std::vector<Json::Value> GPUInventory;
  std::vector<Json::Value> prevGPUInventory;
  std::atomic<bool> cacheBuildInProgress{false};
  std::mutex mlock;
  std::mutex prevInventoryLock;
  std::mutex rm_cmutex;
  std::condition_variable rm_cond;
  bool refreshCache = true;
  bool stopGPU = false;
  std::unique_ptr<qexGPUDataCollector> m_collector;
  qexGPUInventoryManager* m_store;
  std::atomic<size_t> gpuCount{0};
  std::function<void()> arrayMadePause;
  qexLivenessPause livenessPause{std::chrono::seconds(5)};
};

#endif
