// NVMe health events: which transitions raise which events, and how the
// critical-warning flags are described.
#include <gtest/gtest.h>

#include <vector>

#include "NVMeResourceManager.h"
#include "qexNvmeEventManager.h"

namespace {

// Checks how the health stored for a controller and a new SMART reading together decide which
// events are raised and what text they carry. The fixture points the NVMe manager's static event
// sink at its own list, so events raised inside trackStatusChange can be compared in order. The
// sink captures the fixture, so it has to be removed before the fixture goes away. The event
// manager itself is a singleton shared by the tests.
class NvmeEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    NVMeResourceManager::setEventSink([this](qexEvent e) { raised.push_back(e); });
  }
  void TearDown() override { NVMeResourceManager::setEventSink(nullptr); }

  std::vector<int> ids() const {
    std::vector<int> out;
    for (const qexEvent& e : raised) out.push_back(e.getEventID());
    return out;
  }

  std::vector<qexEvent> raised;
  qexNvmeEventManager* events = qexNvmeEventManager::getInstance();
};

// The state follows from the health; anything but Critical and Warning, Unknown included, gives
// Running.
qexNvmeSmartInfo reading(QEX_RESOURCE_HEALTH health) {
  qexNvmeSmartInfo r;
  r.serialNumber = "SN";
  r.status.health = health;
  r.status.state = health == QEX_HEALTH_CRITICAL ? QEX_STATE_FAILED
                   : health == QEX_HEALTH_WARNING ? QEX_STATE_DEGRADED
                                                 : QEX_STATE_RUNNING;
  return r;
}

qexStorageControllerInfo controllerWith(QEX_RESOURCE_HEALTH health) {
  qexStorageControllerInfo c;
  c.setHealth(health);
  c.setDeviceName("vmhba8\n");
  c.setPhysicalLocation("0006000101010005");
  return c;
}

TEST_F(NvmeEvents, TransitionTable) {
  const QEX_RESOURCE_HEALTH U = QEX_HEALTH_UNKNOWN, C = QEX_HEALTH_CRITICAL, O = QEX_HEALTH_OK,
                            W = QEX_HEALTH_WARNING;
  // The controller's stored health is compared with the reading. OK to Critical gives 837 for the
  // controller, then 538 for the drive, both service events. A change can be reported without an
  // event, as for Critical to Warning or any step from or to Unknown.
  struct Case {
    QEX_RESOURCE_HEALTH before, now;
    bool changed;
    std::vector<int> events;
    bool service;
  } cases[] = {
      {C, O, true, {835, 540}, false}, {W, O, true, {835, 540}, false}, {O, C, true, {837, 538}, true},
      {W, C, true, {837, 538}, true},  {O, W, true, {836, 539}, true},  {C, W, true, {}, false},
      {U, O, true, {}, false},         {U, C, true, {}, false},         {O, U, true, {}, false},
      {O, O, false, {}, false},        {C, C, false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.now));
    // The list belongs to the fixture and would otherwise still hold the events of the case
    // before.
    raised.clear();
    qexNVMeDiskInfo drive;
    drive.setHealth(c.now);  // the drive's own status is never compared
    drive.qexNVMeOemInfo::setPhysicalLocation("0006000101010005");
    qexNvmeSmartInfo r = reading(c.now);
    // The flags have to fit the health, because the event text is made from them: a reading with
    // no flag set yields no description.
    r.readOnlyMode = c.now == C;
    r.temperatureWarning = c.now == W;
    EXPECT_EQ(events->trackStatusChange(controllerWith(c.before), drive, r), c.changed);
    EXPECT_EQ(ids(), c.events);
    for (const qexEvent& e : raised) {
      EXPECT_EQ(e.getisServiceEvent(), c.service);
      EXPECT_EQ(e.getSource(), "QEX");
      EXPECT_EQ(e.getModuleName(), "NVMeHBA");
      EXPECT_EQ(e.getPartNum(), "NotAvailable");
      EXPECT_EQ(e.getPhyLoc(), "0006000101010005");
      // Only service events carry a text; the recoveries to OK have an empty one.
      EXPECT_EQ(e.getVariableData()["EventInfo"].asString().empty(), !c.service);
    }
    if (raised.size() == 2) {
      EXPECT_EQ(raised[0].getVariableData()["Type"], "Controller");
      EXPECT_EQ(raised[1].getVariableData()["Type"], "Drive");
    }
  }
}

// When several flags are set, only the one with the highest value is described, and the values are
// not combined: spare (0x1) with read-only (0x8) gives 0x8, not 0x9.
TEST_F(NvmeEvents, DescriptionsFollowFlagPriority) {
  struct Case {
    bool spare, temperature, reliability, readOnly, backup;
    const char* start;
  } cases[] = {
      {false, false, false, true, true, "The Volatile Memory Backup device has failed, [SMART Info : 0x10,"},
      {true, false, false, true, false, "The NVMe media has been placed in Read Only mode, [SMART Info : 0x8,"},
      {true, true, true, false, false,
       "The NVMe subsystem reliability has been degraded due to significant media related/internal errors, "
       "[SMART Info : 0x4,"},
      {true, true, false, false, false,
       "The Temperature is above an over temperature threshold or below an under temperature threshold, "
       "[SMART Info : 0x2,"},
      {true, false, false, false, false,
       "The available spare space has fallen below the available spare threshold, [SMART Info : 0x1,"},
  };
  for (const Case& c : cases) {
    qexNvmeSmartInfo r;
    r.availableSpareBelowThreshold = c.spare;
    r.temperatureWarning = c.temperature;
    r.reliabilityDegraded = c.reliability;
    r.readOnlyMode = c.readOnly;
    r.volatileMemoryBackupFailed = c.backup;
    // The old text shows that a description replaces what the string held and is not appended to
    // it.
    std::string description = "old";
    events->getEventInfoDescription(r, description);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test;
    // the counters that follow are checked below.
    EXPECT_EQ(description.rfind(c.start, 0), 0u) << description;
  }
  qexNvmeSmartInfo r;
  r.readOnlyMode = true;
  r.availableSpareBelowThreshold = true;
  r.percentageUsed = 3;
  r.powerOnHours = 1200;
  std::string description;
  events->getEventInfoDescription(r, description);
  EXPECT_EQ(description,
            "The NVMe media has been placed in Read Only mode, [SMART Info : 0x8, PercentageUsed : 3, PowerOnHours : "
            "1200]");
  r.percentageUsed = 0;
  r.powerOnHours = 0;
  events->getEventInfoDescription(r, description);
  EXPECT_NE(description.find("PercentageUsed : 0, PowerOnHours : 0]"), std::string::npos);

  qexNvmeSmartInfo none;
  std::string kept = "kept";
  // With no flag set the string is left as the caller passed it.
  events->getEventInfoDescription(none, kept);
  EXPECT_EQ(kept, "kept");
}

TEST_F(NvmeEvents, NotQualifyingLeavesOutputsAlone) {
  int controllerEvent = 1, driveEvent = 2;
  bool service = true;
  // Critical to Warning raises no events in the table above. The call returns false, and the
  // preset 1, 2 and true would show any write to the outputs.
  EXPECT_FALSE(events->fetchPropertiesToGenerateEvent(controllerWith(QEX_HEALTH_CRITICAL), reading(QEX_HEALTH_WARNING),
                                                      controllerEvent, driveEvent, service));
  EXPECT_EQ(controllerEvent, 1);
  EXPECT_EQ(driveEvent, 2);
  EXPECT_TRUE(service);
}

}  // namespace
