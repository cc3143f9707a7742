// SmartRAID change detection and status-change events on records the test
// sets up: which drive and volume changes ask for a push, and which status
// changes raise which event.
#include <gtest/gtest.h>

#include "smartRAIDKit.h"

using namespace qexTest;

namespace {

// A location text that counts as unknown, as the empty string does in the rows below.
constexpr const char* kNone = "FFFFFFFFFFFFFFFF";

// Opens the controller's current and previous drive lists to the tests, so a change can be staged
// without a discovery pass.
class Probe : public qexSmartRAIDController {
 public:
  Probe() {
    pciLocation = "0000:c2:00.0";
    inventory.setSerialNumber("SRSYNC");
  }
  std::vector<qexDiskInfo>& current() { return physicalDrives; }
  std::vector<qexDiskInfo>& previous() { return previousPhysicalDrives; }
};

// Fields without a parameter are fixed, so two records differ only in what the caller passes. A
// row of a table therefore shows the whole difference.
qexDiskInfo disk(const std::string& serial, const std::string& location, const std::string& slot,
                 const std::string& revision = "R1") {
  qexDiskInfo d;
  d.setSerialNumber(serial);
  d.setPhysicalLocation(location);
  d.setSlot(slot);
  d.setModel("M");
  d.setRevision(revision);
  d.setProtocol("SAS");
  d.setCapacityBytes(100);
  d.setMediaType("HDD");
  d.setPartNumber("PN");
  return d;
}

// The controller is reference counted, so it is created on the heap and released, not deleted.
// That happens in TearDown, while the sink member still exists to record whatever the release may
// raise.
class SmartRAIDSync : public ::testing::Test {
 protected:
  SinkRecorder sink;
  Probe& c = *new Probe();
  void TearDown() override { c.release(); }
};

}  // namespace

// Sets both drive lists by hand and asks for the comparison. Drives are matched whatever their
// order. A known location decides the place, so CN0:1:1 becoming CN0:1:9 is no move; without one
// the slot decides, so CN0:1:2 becoming CN0:1:3 is. A drive with neither a location nor a slot may
// come and go unnoticed, and status is left to the events.
TEST_F(SmartRAIDSync, DriveChangesAskForAPush) {
  const qexDiskInfo a = disk("A", "0001000101000001", "CN0:1:1"), b = disk("B", kNone, "CN0:1:2");
  qexDiskInfo stateOnly = a;
  stateOnly.setState(QEX_STATE_FAILED);
  stateOnly.setHealth(QEX_HEALTH_CRITICAL);
  qexDiskInfo movedSlot = a;
  movedSlot.setSlot("CN0:1:9");  // same known location: the same place
  struct Case {
    const char* name;
    std::vector<qexDiskInfo> previous, current;
    bool push;
  } cases[] = {
      {"equal", {a, b}, {a, b}, false},
      {"another order", {a, b}, {b, a}, false},
      {"state and health alone", {a, b}, {stateOnly, b}, false},
      {"firmware update", {a, b}, {disk("A", "0001000101000001", "CN0:1:1", "R2"), b}, true},
      {"moved from slot 2 to 3 without a location", {a, b}, {a, disk("B", kNone, "CN0:1:3")}, true},
      {"slot text changed, location kept", {a}, {movedSlot}, false},
      {"unplaced drive appears", {a}, {a, disk("U", kNone, "-1")}, false},
      {"unplaced drive goes", {a, disk("U", "", "-1")}, {a}, false},
      {"a drive vanished", {a, b}, {a}, true},
      {"first pass", {}, {a}, true},
      {"both empty", {}, {}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    c.previous() = k.previous;
    c.current() = k.current;
    // The recorder lives for the whole test, so the count is cleared for each row.
    sink.pushes = 0;
    c.requestInventoryPushToRMCOnPhysicalDiskChange();
    // Checks only whether a push was asked for, not how often.
    EXPECT_EQ(sink.pushes > 0, k.push);
    EXPECT_TRUE(sink.events.empty());
  }
}

// The previous state matters as much as the new one. Going down raises 538, but not for a drive
// that was already down (OFFLINE to FAILED) or was still rebuilding. 540 marks a finished rebuild,
// and 539 a predicted failure.
TEST_F(SmartRAIDSync, DriveStatusEvents) {
  struct Case {
    QEX_RESOURCE_STATE from, to;
    int event;  // 0: none
    bool service;
  } cases[] = {
      {QEX_STATE_RUNNING, QEX_STATE_OFFLINE, 538, true},
      {QEX_STATE_REBUILD, QEX_STATE_OFFLINE, 0, false},
      {QEX_STATE_OFFLINE, QEX_STATE_FAILED, 0, false},
      {QEX_STATE_PREDICTIVE_FAILURE, QEX_STATE_FAILED, 538, true},
      {QEX_STATE_UNKNOWN, QEX_STATE_FAILED, 538, true},
      {QEX_STATE_PREDICTIVE_FAILURE, QEX_STATE_OFFLINE, 538, true},
      {QEX_STATE_REBUILD, QEX_STATE_RUNNING, 540, false},
      {QEX_STATE_RUNNING, QEX_STATE_REBUILD, 0, false},
      {QEX_STATE_RUNNING, QEX_STATE_PREDICTIVE_FAILURE, 539, true},
      {QEX_STATE_RUNNING, QEX_STATE_RUNNING, 0, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(qexResourceStateMap[k.from]) + " -> " + qexResourceStateMap[k.to]);
    // The second record is a copy of the first, so state and health are the only differences
    // between them.
    qexDiskInfo before = disk("A", "0001000101000001", "CN0:1:1"), now = before;
    before.setState(k.from);
    now.setState(k.to);
    now.setHealth(QEX_HEALTH_CRITICAL);  // health alone never decides
    sink.events.clear();
    // The return value tells whether an event was raised and has to agree with what the sink
    // recorded.
    EXPECT_EQ(c.generateEventOnStatusChange(&now, &before), k.event != 0);
    // Stops the test on a wrong count, since the checks below read the first event.
    ASSERT_EQ(sink.events.size(), k.event ? 1u : 0u);
    if (k.event) {
      EXPECT_EQ(sink.events[0].id, k.event);
      EXPECT_EQ(sink.events[0].service, k.service);
      EXPECT_EQ(sink.events[0].location, "0001000101000001");
    }
  }
  // Without a location of its own the event takes the previous record's.
  qexDiskInfo before = disk("A", "0001000101000007", "CN0:1:1"), now = disk("A", "", "");
  before.setState(QEX_STATE_RUNNING);
  now.setState(QEX_STATE_FAILED);
  sink.events.clear();
  EXPECT_TRUE(c.generateEventOnStatusChange(&now, &before));
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].location, "0001000101000007");
  // The new record has no slot either, so the log line shows that slot and location are both taken
  // from the previous record.
  EXPECT_NE(productLog().find("Physical Drive @ [CN0:1:1, 0001000101000007]: Detected disk status change."),
            std::string::npos);
}

// For volumes the health decides, not the state: OPTIMAL to OFFLINE with health OK on both sides
// raises nothing. Turning CRITICAL raises 681, returning to OK from CRITICAL or UNKNOWN raises
// 683, and a mere WARNING stays silent.
TEST_F(SmartRAIDSync, VolumeStatusEvents) {
  struct Case {
    QEX_RESOURCE_STATE fromState, toState;
    QEX_RESOURCE_HEALTH from, to;
    int event;
    bool service;
  } cases[] = {
      {QEX_STATE_OPTIMAL, QEX_STATE_DEGRADED, QEX_HEALTH_OK, QEX_HEALTH_WARNING, 0, false},
      {QEX_STATE_DEGRADED, QEX_STATE_FAILED, QEX_HEALTH_WARNING, QEX_HEALTH_CRITICAL, 681, true},
      {QEX_STATE_FAILED, QEX_STATE_OPTIMAL, QEX_HEALTH_CRITICAL, QEX_HEALTH_OK, 683, false},
      {QEX_STATE_UNKNOWN, QEX_STATE_OPTIMAL, QEX_HEALTH_UNKNOWN, QEX_HEALTH_OK, 683, false},
      {QEX_STATE_OPTIMAL, QEX_STATE_OFFLINE, QEX_HEALTH_OK, QEX_HEALTH_OK, 0, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(qexResourceHealthMap[k.from]) + " -> " + qexResourceHealthMap[k.to]);
    qexLogicalDiskInfo before, now;
    // Only the previous record gets a name, so the log lines checked at the end must take theirs
    // from it.
    before.setDurableName("PREVNAME");
    before.setState(k.fromState);
    before.setHealth(k.from);
    now.setState(k.toState);
    now.setHealth(k.to);
    sink.events.clear();
    EXPECT_EQ(c.generateEventOnStatusChange(&now, &before), k.event != 0);
    ASSERT_EQ(sink.events.size(), k.event ? 1u : 0u);
    if (k.event) {
      EXPECT_EQ(sink.events[0].id, k.event);
      EXPECT_EQ(sink.events[0].service, k.service);
      // Volume events go through the sink's call without a location, unlike the drive events
      // above.
      EXPECT_EQ(sink.events[0].location, "(none)");
    }
    EXPECT_EQ(before.getEventState(), QEX_STATE_UNKNOWN) << "the records' event state is not touched";
  }
  // Read once after the loop, so these checks prove that each text was written at least once, not
  // for which row.
  std::string log = productLog();
  EXPECT_NE(log.find("Logical Disk [PREVNAME]: Detected status change."), std::string::npos);
  EXPECT_NE(log.find("Logical Disk [PREVNAME]: Event not generated for status change."), std::string::npos);
}
