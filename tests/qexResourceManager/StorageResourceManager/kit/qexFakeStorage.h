// Test kit of the storage code: a controller with canned records and a
// factory that hands such controllers out, both counting what was asked of
// them. Header-only; the later storage classes' tests reuse it.
#ifndef QEX_FAKE_STORAGE_H
#define QEX_FAKE_STORAGE_H

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "IqexStorageControllerFactory.h"
#include "qexRegistryManager.h"
#include "qexStorageController.h"

namespace qexTest {

// Discovery steps a fake controller can be told to fail.
enum FakeStep { FAIL_NONE, FAIL_CONTROLLER, FAIL_DRIVES, FAIL_VOLUMES, FAIL_ENCLOSURES };

class FakeController : public qexStorageController {
 public:
  // Number of fake controllers alive, to see that references were released.
  static std::atomic<int>& live() {
    static std::atomic<int> count{0};
    return count;
  }

  FakeController(uint32_t chipset, uint32_t board, std::string pci, uint8_t family = 2) {
    chipsetID = chipset;
    boardID = board;
    pciLocation = std::move(pci);
    familyFlags = family;
    ++live();
  }
  ~FakeController() override { --live(); }

  // Canned records, handed out by the discoveries.
  qexStorageControllerInfo record;
  std::vector<qexDiskInfo> drives;
  std::vector<qexLogicalDiskInfo> volumes;
  std::vector<qexStorageEnclosureInfo> enclosures;
  FakeStep failAt = FAIL_NONE;
  bool eventsOn = true;  // what isEventsEnabled answers
  std::function<void()> onDiscover;  // runs at the start of discoverInventory

  std::atomic<int> discoverCalls{0};
  std::atomic<int> enableCalls{0};
  std::atomic<int> pollCalls{0};

  int32_t discoverInventory(qexStorageControllerInfo& info) override {
    ++discoverCalls;
    if (onDiscover) onDiscover();
    if (failAt == FAIL_CONTROLLER) return -1;
    std::lock_guard<std::recursive_mutex> guard(controllerMutex);
    inventory = record;
    info = inventory;
    return 0;
  }
  int32_t discoverPhysicalDiskInventory(std::vector<qexDiskInfo>& out) override {
    if (failAt == FAIL_DRIVES) return -1;
    out = drives;
    return 0;
  }
  int32_t discoverLogicalDiskInventory(std::vector<qexLogicalDiskInfo>& out) override {
    if (failAt == FAIL_VOLUMES) return -1;
    out = volumes;
    return 0;
  }
  int32_t discoverStorageEnclosureInventory(std::vector<qexStorageEnclosureInfo>& out) override {
    if (failAt == FAIL_ENCLOSURES) return -1;
    out = enclosures;
    return 0;
  }
  bool enableEvents() override {
    ++enableCalls;
    return qexStorageController::enableEvents();
  }
  bool isEventsEnabled() override { return eventsOn; }
  void poll() override { ++pollCalls; }

  uint32_t flags() {
    std::lock_guard<std::recursive_mutex> guard(controllerMutex);
    return eventFlags;
  }
  int32_t lastStatusEvent() { return lastControllerStatusEvent; }
};

// A factory holding fake controllers; each listed controller keeps the
// factory's reference until shutdown.
class FakeFactory : public IqexStorageControllerFactory {
 public:
  ~FakeFactory() { shutdownFactory(); }

  FakeController* add(uint32_t chipset, uint32_t board, std::string pci, uint8_t family = 2) {
    auto* c = new FakeController(chipset, board, std::move(pci), family);
    std::lock_guard<std::mutex> guard(mutex);
    controllers.push_back(c);
    return c;
  }

  bool initialize(ISubject* s) override {
    ++initializeCalls;
    subject = s;
    return initializeResult;
  }
  int32_t discoverControllers(std::vector<IqexStorageController*>& out) override {
    ++discoverCalls;
    if (onDiscover) onDiscover();
    getControllers(0xFF, out);
    return discoverResult;
  }
  void getControllers(uint8_t mask, std::vector<IqexStorageController*>& out) override {
    out.clear();
    std::lock_guard<std::mutex> guard(mutex);
    for (FakeController* c : controllers) {
      if ((c->getFamilyFlags() & mask) == 0) continue;
      c->acquire();
      out.push_back(c);
    }
  }
  void shutdownFactory() override {
    ++shutdownCalls;
    std::vector<FakeController*> gone;
    {
      std::lock_guard<std::mutex> guard(mutex);
      gone.swap(controllers);
    }
    for (FakeController* c : gone) c->release();
  }
  void poll() override { ++pollCalls; }
  void deleteControllers(uint8_t) override {}
  std::vector<std::pair<uint32_t, uint32_t>>& getSupportedControllerModels() override { return models; }

  std::vector<std::pair<uint32_t, uint32_t>> models;
  bool initializeResult = true;
  int32_t discoverResult = 0;
  std::function<void()> onDiscover;  // runs at the start of discoverControllers
  ISubject* subject = nullptr;
  std::atomic<int> initializeCalls{0}, discoverCalls{0}, shutdownCalls{0}, pollCalls{0};

 private:
  std::mutex mutex;
  std::vector<FakeController*> controllers;
};

// Puts factories into the process's factory list for one test and takes
// them out again.
class FactoryListScope {
 public:
  explicit FactoryListScope(std::vector<IqexStorageControllerFactory*> factories)
      : saved(list()) {
    list() = std::move(factories);
  }
  ~FactoryListScope() { list() = saved; }
  static std::vector<IqexStorageControllerFactory*>& list() {
    return qexRegistryManager<IqexStorageControllerFactory*>::_registryList();
  }

 private:
  std::vector<IqexStorageControllerFactory*> saved;
};

}  // namespace qexTest

#endif
