// Helpers of the SmartRAID drive, volume and enclosure tests: a controller
// claimed from the storage-core stand-ins with the devices the test writes
// into storagecore.json, and a sink that records the events and push
// requests of the controller code.
#ifndef QEX_TEST_SMARTRAID_KIT_H
#define QEX_TEST_SMARTRAID_KIT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qexOSInterface.h"
#include "qexSmartRAIDController.h"
#include "qexStorageCoreInterface.h"
#include "qexStorageNotifier.h"
#include "qexSystemInterfaceFactory.h"
#include "qexUtils.h"
#include "storageCoreHost.h"

namespace qexTest {

struct SeenEvent {
  int id;
  std::string location;  // "(none)" for an event without one
  bool service;
};

// Records what the controller asks of the SAS resource manager.
class SinkRecorder {
 public:
  SinkRecorder() {
    qexStorageNotifierSink s;
    s.event = [this](int id, const std::string& loc, bool service, qexInventoryBase&) {
      events.push_back({id, loc, service});
    };
    s.eventWithoutLocation = [this](int id, bool service, qexInventoryBase&) {
      events.push_back({id, "(none)", service});
    };
    s.pushOnBuild = [this] { pushes++; };
    saved = qexStorageNotifier::setSink(s);
  }
  ~SinkRecorder() { qexStorageNotifier::setSink(saved); }
  SinkRecorder(const SinkRecorder&) = delete;
  SinkRecorder& operator=(const SinkRecorder&) = delete;
  std::vector<int> ids() const {
    std::vector<int> out;
    for (const auto& e : events) out.push_back(e.id);
    return out;
  }
  std::vector<SeenEvent> events;
  int pushes = 0;

 private:
  qexStorageNotifierSink saved;
};

// One object of a storagecore.json list: `index` and the fields given.
inline std::string device(int index, const std::string& fields) {
  return "{\"index\": " + std::to_string(index) + (fields.empty() ? "" : ", " + fields) + "}";
}
inline std::string list(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
  return "[" + out + "]";
}

// The default host's SmartRAID controller, claimed afresh from the stand-ins.
class SmartRAIDHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qexUtils::initializeSMBIOS();
    qexOSInterface* os = qexSystemInterfaceFactory::getSystemInterface();
    os->Initialize();
    os->populateHardwarePCIDetails();
    qexUtils::initGeoIDMap();
  }
  void SetUp() override { ASSERT_TRUE(qexStorageCoreInterface::getInstance()->Initialize()); }
  void TearDown() override {
    if (sr) sr->release();
    sr = nullptr;
  }
  // Rewrites the controller (board, firmware, devices) without claiming it again.
  void setDevices(const std::string& devices, const std::string& board = "0x90050807",
                  const std::string& firmware = "3.21") {
    setControllers("{\"pci\": \"0:194:0.0\", \"serial\": \"SRT\", \"pciValue1\": \"0x9005028F\", \"pciValue2\": \"" +
                   board + "\", \"firmware\": \"" + firmware + "\", \"build\": 7" +
                   (devices.empty() ? "" : ", " + devices) + "}");
  }
  qexSmartRAIDController& claim(const std::string& devices, const std::string& board = "0x90050807",
                                const std::string& firmware = "3.21") {
    setDevices(devices, board, firmware);
    qexStorageCoreInterface* sci = qexStorageCoreInterface::getInstance();
    sci->cacheBuild();
    auto records = sci->getControllerCollection();
    EXPECT_FALSE(records.empty());
    qexStorageController* out = nullptr;
    std::string pci = records[0]->pciLocation;
    qexSmartRAIDController::claimDevice(records[0]->chipsetID, records[0]->boardID, pci, true, records[0], &out);
    for (auto* r : records) r->release();
    sr = static_cast<qexSmartRAIDController*>(out);
    qexStorageControllerInfo info;
    EXPECT_EQ(sr->discoverInventory(info), 0);
    return *sr;
  }
  std::vector<qexDiskInfo> drives() {
    std::vector<qexDiskInfo> out;
    EXPECT_EQ(sr->discoverPhysicalDiskInventory(out), 0);
    return out;
  }
  qexSmartRAIDController* sr = nullptr;
};

}  // namespace qexTest

#endif
