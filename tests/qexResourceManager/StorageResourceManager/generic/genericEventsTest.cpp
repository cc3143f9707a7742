// Status events, drive synchronisation, polling, event enabling, removal
// and hand-over of a generic controller, on records set up by the test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "genericKit.h"
#include "qexLogicalDiskInfo.h"
#include "qexStorageController.h"

namespace {

using qexTest::NotifierRecorder;

constexpr const char* kLoc = "0001000101000005";
// Stands for "no location": the drive and controller cases treat it like an empty string, and
// neither lets an event through.
constexpr const char* kNone = "FFFFFFFFFFFFFFFF";

// A controller whose records the test sets and whose drive status comes
// from a table by serial number.
class Probe : public qexStorageController {
 public:
  // These accessors return references to the controller's own lists and records, so a test's
  // assignment is what the next synchronisation, poll or event call works on.
  std::vector<qexDiskInfo>& current() { return physicalDrives; }
  std::vector<qexDiskInfo>& previous() { return previousPhysicalDrives; }
  std::vector<qexLogicalDiskInfo>& volumes() { return logicalDisks; }
  std::vector<qexLogicalDiskInfo>& previousVolumes() { return previousLogicalDisks; }
  qexStorageControllerInfo& record() { return inventory; }
  qexStorageControllerInfo& before() { return previousInventory; }
  // Writes the flags directly instead of calling enableEvents(), which can itself raise events for
  // a new controller and would disturb the expected ids.
  void setFlags(uint32_t f) { eventFlags = f; }
  // enableEvents() depends on this pair: true/true stays quiet, while true/false reports the
  // controller and its drives.
  void setNew(bool isNew, bool firstPass) {
    newDevice = isNew;
    foundOnFirstDiscoveryPass = firstPass;
  }
  int32_t lastEvent() const { return lastControllerStatusEvent; }

  // Replaces the query of a real drive. A serial number missing from the table leaves the record's
  // state and health as they were, yet the call is counted and returns 0, so statusCalls counts
  // queries and not table hits.
  int32_t discoverPhysicalDiskStatus(qexDiskInfo& d) override {
    statusCalls++;
    auto it = status.find(d.getSerialNumber());
    if (it != status.end()) {
      d.setState(it->second);
      d.setHealth(it->second == QEX_STATE_RUNNING ? QEX_HEALTH_OK : QEX_HEALTH_CRITICAL);
    }
    return 0;
  }
  std::map<std::string, QEX_RESOURCE_STATE> status;
  int statusCalls = 0;
};

// The default slot "-1" means no slot. The link is built from the serial number, for example
// "0:0:A:0" for "A", so drives with different serial numbers never share one.
qexDiskInfo disk(const std::string& serial, const std::string& loc, QEX_RESOURCE_STATE state,
                 const std::string& slot = "-1") {
  qexDiskInfo d;
  d.setSerialNumber(serial);
  d.setPhysicalLocation(loc);
  d.setSlot(slot);
  d.setOSSCSILink("0:0:" + serial + ":0");
  d.setState(state);
  d.setHealth(state == QEX_STATE_RUNNING ? QEX_HEALTH_OK : QEX_HEALTH_CRITICAL);
  return d;
}

// Takes the common status type, so the same helper serves controller records and port records.
void status(qexStatusInfo& s, QEX_RESOURCE_STATE state, QEX_RESOURCE_HEALTH health) {
  s.setState(state);
  s.setHealth(health);
}

class GenericEvents : public ::testing::Test {
 protected:
  NotifierRecorder rec;
  // The controller is reference counted and ends through release(), so it lives on the heap. The
  // recorder above it is created first and outlives the release in TearDown().
  Probe& c = *new Probe();
  void TearDown() override { c.release(); }
};

TEST_F(GenericEvents, ControllerHealthChanges) {
  struct Step {
    QEX_RESOURCE_HEALTH health;
    std::vector<int> events;
  };
  c.before().setPhysicalLocation(kLoc);
  c.record().setPhysicalLocation(kLoc);
  status(c.before(), QEX_STATE_RUNNING, QEX_HEALTH_OK);
  // The steps form one chain starting at OK. Critical raises 398 once: going on to Warning and
  // back to Critical adds nothing. OK then raises 397 once, and a later dip to Warning and back to
  // OK is silent because OK was the last thing reported.
  const Step steps[] = {{QEX_HEALTH_CRITICAL, {398}}, {QEX_HEALTH_WARNING, {}}, {QEX_HEALTH_CRITICAL, {}},
                        {QEX_HEALTH_OK, {397}},       {QEX_HEALTH_WARNING, {}}, {QEX_HEALTH_OK, {}},
                        {QEX_HEALTH_OK, {}}};
  for (const auto& s : steps) {
    rec.clear();
    status(c.record(), s.health == QEX_HEALTH_OK ? QEX_STATE_RUNNING : QEX_STATE_DEGRADED, s.health);
    c.generateEventOnStatusChange();
    EXPECT_EQ(rec.ids(), s.events) << "to health " << s.health;
    // 398 (controller critical) is a service event, 397 (back to OK) is not.
    for (const auto& e : rec.events.snapshot()) {
      EXPECT_EQ(e.service, e.id == 398) << e.id;
      EXPECT_EQ(e.location, kLoc) << e.id;
    }
    // The present record becomes the previous one, so the next step is compared with this one and
    // not with the initial OK.
    c.before() = c.record();
  }
  // The last step raises nothing, so the recorder is empty here and the check comes down to
  // lastEvent() being 0.
  ASSERT_FALSE(rec.events.empty() && c.lastEvent() != 0);
}

TEST_F(GenericEvents, ControllerEventsNeedAKnownLocationAndState) {
  struct Case {
    const char* what;
    const char* before;
    const char* now;
    QEX_RESOURCE_STATE prevState;
    std::vector<int> events;
  };
  // Health always goes from Warning to OK, so only the locations and the previous state decide.
  // The first case proves that this change does raise 397; each other case breaks one condition
  // and must stay silent.
  const Case cases[] = {
      {"fresh object, Warning to OK", kLoc, kLoc, QEX_STATE_DEGRADED, {397}},
      {"previous state unknown", kLoc, kLoc, QEX_STATE_UNKNOWN, {}},
      {"no previous location", kNone, kNone, QEX_STATE_DEGRADED, {}},
      {"empty previous location", "", kLoc, QEX_STATE_DEGRADED, {}},
      {"location changed", kLoc, "0000000101000005", QEX_STATE_DEGRADED, {}},
  };
  for (const auto& k : cases) {
    // A new controller per case, because the last reported event is remembered: Warning to OK
    // raises 397 on a fresh object but nothing in the chain of the test above once OK has been
    // reported.
    Probe& p = *new Probe();
    rec.clear();
    p.before().setPhysicalLocation(k.before);
    p.record().setPhysicalLocation(k.now);
    status(p.before(), k.prevState, QEX_HEALTH_WARNING);
    status(p.record(), QEX_STATE_RUNNING, QEX_HEALTH_OK);
    p.generateEventOnStatusChange();
    EXPECT_EQ(rec.ids(), k.events) << k.what;
    p.release();
  }
}

TEST_F(GenericEvents, DriveStateChanges) {
  struct Case {
    const char* what;
    QEX_RESOURCE_STATE before, now;
    const char* beforeLoc;
    const char* nowLoc;
    // Also gives the expected return value: the call returns true exactly when an event is due.
    // Offline and Failed share 538, so moving from one to the other is no news; 539 is a predicted
    // failure and 540 a return to Running.
    int event;  // 0: none
    const char* location;
  };
  const Case cases[] = {
      {"running to offline", QEX_STATE_RUNNING, QEX_STATE_OFFLINE, kLoc, kLoc, 538, kLoc},
      {"predictive to offline", QEX_STATE_PREDICTIVE_FAILURE, QEX_STATE_OFFLINE, kLoc, kLoc, 538, kLoc},
      {"failed to offline", QEX_STATE_FAILED, QEX_STATE_OFFLINE, kLoc, kLoc, 0, ""},
      {"offline to running", QEX_STATE_OFFLINE, QEX_STATE_RUNNING, kLoc, kLoc, 540, kLoc},
      {"running to predictive", QEX_STATE_RUNNING, QEX_STATE_PREDICTIVE_FAILURE, kLoc, kLoc, 539, kLoc},
      {"running to failed", QEX_STATE_RUNNING, QEX_STATE_FAILED, kLoc, kLoc, 538, kLoc},
      {"same state", QEX_STATE_RUNNING, QEX_STATE_RUNNING, kLoc, kLoc, 0, ""},
      {"location found later", QEX_STATE_RUNNING, QEX_STATE_FAILED, kNone, "0000000101000007", 538, "0000000101000007"},
      {"no location", QEX_STATE_RUNNING, QEX_STATE_FAILED, kNone, "", 0, ""},
  };
  for (const auto& k : cases) {
    rec.clear();
    qexDiskInfo before = disk("A", k.beforeLoc, k.before), now = disk("A", k.nowLoc, k.now);
    now.setEventInfoString("text");
    // This overload compares just the two records it is given. Event flags are still off in this
    // test, so they do not hold it back. The location reported is that of the present record,
    // which lets a drive whose place was found later be reported.
    bool raised = c.generateEventOnStatusChange(&now, &before);
    EXPECT_EQ(raised, k.event != 0) << k.what;
    if (k.event == 0) {
      EXPECT_TRUE(rec.events.empty()) << k.what;
      continue;
    }
    ASSERT_EQ(rec.events.size(), 1u) << k.what;
    EXPECT_EQ(rec.events[0].id, k.event) << k.what;
    EXPECT_EQ(rec.events[0].location, k.location) << k.what;
    EXPECT_EQ(rec.events[0].service, k.event != 540) << k.what;
    EXPECT_EQ(rec.events[0].data["EventInfo"].asString(), k.event == 540 ? "" : "text") << k.what;
  }
}

TEST_F(GenericEvents, SynchronisationFirstPassAndDrivesWithoutPlace) {
  c.setFlags(QEX_EVENTS_ENABLED);
  // With no previous records, a healthy new drive (A) raises nothing, while a failed one with a
  // location (B) raises 538 at once. D has failed too but has no location to report.
  c.status = {{"A", QEX_STATE_RUNNING}, {"B", QEX_STATE_FAILED}, {"C", QEX_STATE_PREDICTIVE_FAILURE},
              {"D", QEX_STATE_FAILED}};
  // D is placed by its slot alone: paired, but events need a location.
  c.current() = {disk("A", kLoc, QEX_STATE_UNKNOWN), disk("B", "0000000101000007", QEX_STATE_UNKNOWN),
                 disk("C", kNone, QEX_STATE_UNKNOWN), disk("D", "", QEX_STATE_UNKNOWN, "3")};
  c.synchronizePhysicalDrivesInventory();
  EXPECT_EQ(c.statusCalls, 4);
  // One push for each newly paired drive, A, B and D; the count does not depend on whether an
  // event was raised.
  EXPECT_EQ(rec.pushes, 3);
  EXPECT_EQ(rec.ids(), std::vector<int>{538});
  // The drive without location or slot is never paired, but its status is known.
  EXPECT_EQ(c.current()[2].getState(), QEX_STATE_PREDICTIVE_FAILURE);
  EXPECT_EQ(c.previous().size(), 4u);

  rec.clear();
  c.statusCalls = 0;
  // The first pass left its list in previous(), so every drive now meets its own unchanged record.
  // All four are queried again, but nothing is pushed or raised.
  c.synchronizePhysicalDrivesInventory();
  EXPECT_EQ(c.statusCalls, 4);
  EXPECT_EQ(rec.pushes, 0);
  EXPECT_TRUE(rec.events.empty());
}

TEST_F(GenericEvents, SynchronisationVanishedAndSwappedDrives) {
  // The flag governs only the event: the placeholder and the push for a vanished drive come with
  // events on or off.
  for (bool events : {true, false}) {
    Probe& p = *new Probe();
    p.setFlags(events ? QEX_EVENTS_ENABLED : 0);
    rec.clear();
    p.previous() = {disk("A", kLoc, QEX_STATE_RUNNING)};
    p.current().clear();
    p.synchronizePhysicalDrivesInventory();
    ASSERT_EQ(p.current().size(), 1u);
    EXPECT_TRUE(p.current()[0].getDeviceMissing());
    EXPECT_EQ(p.current()[0].getState(), QEX_STATE_OFFLINE);
    EXPECT_EQ(rec.pushes, 1);
    EXPECT_EQ(rec.ids(), events ? std::vector<int>{538} : std::vector<int>{});
    // Next pass: the placeholder is carried on quietly.
    rec.clear();
    // Emptied again to act as a second discovery that finds nothing; the placeholder can then only
    // come from the previous list.
    p.current().clear();
    p.synchronizePhysicalDrivesInventory();
    EXPECT_EQ(p.current().size(), 1u);
    EXPECT_EQ(rec.pushes, 0);
    EXPECT_TRUE(rec.events.empty());
    p.release();
  }

  c.setFlags(QEX_EVENTS_ENABLED);
  c.status = {{"B", QEX_STATE_RUNNING}};
  qexDiskInfo old = disk("A", kLoc, QEX_STATE_FAILED);
  // Cleared on the old drive so that a flag wrongly handed to its successor would show: the new
  // record must still read true.
  old.setIfTempPageSupported(false);
  c.previous() = {old};
  c.current() = {disk("B", kLoc, QEX_STATE_UNKNOWN)};
  c.synchronizePhysicalDrivesInventory();
  EXPECT_EQ(rec.pushes, 1);
  // A swap at one location is reported as two events in this order: 538 for the lost drive, even
  // though it had already failed, then 540 for the running newcomer.
  ASSERT_EQ(rec.ids(), (std::vector<int>{538, 540}));
  EXPECT_EQ(rec.events[0].data["EventInfo"].asString(),
            "Detected change in disk serial number (Current serial number: B; Last known serial number: A).");
  EXPECT_TRUE(c.current()[0].getIfTempPageSupported()) << "flags pass only to the same drive";

  rec.clear();
  qexDiskInfo same = disk("B", kLoc, QEX_STATE_UNKNOWN);
  // The last pass made B the previous drive. This time the serial numbers match, so the cleared
  // flag must be carried into the fresh record.
  c.previous()[0].setIfSSDWearPageSupported(false);
  c.current() = {same};
  c.synchronizePhysicalDrivesInventory();
  EXPECT_FALSE(c.current()[0].getIfSSDWearPageSupported());
  EXPECT_TRUE(rec.events.empty());
}

// Earlier volumes the latest discovery no longer reports: a placeholder
// unless a deleted event came for it; one without a durable name is dropped.
TEST_F(GenericEvents, VolumeSynchronisation) {
  struct Earlier {
    const char* name;
    bool missing, deleted;
  };
  const Earlier earlier[] = {
      {"600A0001", false, false},  // still reported
      {"600A0002", false, false},  // gone: a new placeholder
      {"600A0003", false, true},   // gone after its deleted event: dropped
      {"600A0004", true, false},   // a placeholder already: kept on
      {"600A0005", true, true},    // a placeholder whose deleted event came: dropped
      {"", false, false},          // no durable name: neither searched for nor kept
  };
  for (const Earlier& e : earlier) {
    qexLogicalDiskInfo v;
    v.setDurableName(e.name);
    v.setDeviceMissing(e.missing);
    v.setDeletedEventReceived(e.deleted);
    c.previousVolumes().push_back(v);
  }
  qexLogicalDiskInfo now;
  now.setDurableName("600A0001");
  c.volumes().push_back(now);
  c.synchronizeLogicalDiskInventory();
  std::vector<std::string> names;
  for (auto& v : c.volumes()) names.push_back(v.getDurableName());
  // Reported volumes come first, then the placeholders in their earlier order. The checks by index
  // below rely on this.
  EXPECT_EQ(names, (std::vector<std::string>{"600A0001", "600A0002", "600A0004"}));
  ASSERT_EQ(c.volumes().size(), 3u);
  EXPECT_FALSE(c.volumes()[0].getDeviceMissing());
  EXPECT_TRUE(c.volumes()[1].getDeviceMissing());
  EXPECT_TRUE(c.volumes()[2].getDeviceMissing());
  EXPECT_TRUE(rec.events.empty());
  // Unlike a vanished drive, a new volume placeholder asks for no push.
  EXPECT_EQ(rec.pushes, 0);
}

TEST_F(GenericEvents, PollPortsAndDrives) {
  // One port whose state file the test writes.
  std::string dir = qexTest::hostRoot() + "/t";
  mkdir(dir.c_str(), 0755);
  mkdir((dir + "/host9").c_str(), 0755);
  qexTest::writeFile(dir + "/host9/state", "running\n");
  // The port is named without the host root, while the test writes its files below that root. The
  // port record must carry the same name, as the poll reads the state file through it.
  std::string port = "/t/host9";
  c.addPort(port);
  qexStorageControllerPortInfo record;
  record.setOSInstanceName(port);
  status(record, QEX_STATE_RUNNING, QEX_HEALTH_OK);
  c.record().addControllerPort(record);
  c.record().setPhysicalLocation(kLoc);
  status(c.record(), QEX_STATE_RUNNING, QEX_HEALTH_OK);
  // Present and previous records start out equal, so an event can only come from a change that a
  // poll itself finds.
  c.before() = c.record();
  c.current() = {disk("A", kLoc, QEX_STATE_RUNNING)};
  c.previous() = c.current();
  c.status = {{"A", QEX_STATE_RUNNING}};

  c.poll();
  EXPECT_EQ(c.statusCalls, 0) << "events off: nothing polled";
  // The by-class flags keep the poll from querying drives even though events are enabled.
  c.setFlags(QEX_EVENTS_ENABLED | QEX_EVENTS_DRIVES_BY_CLASS | QEX_EVENTS_CONTROLLER_BY_CLASS);
  c.poll();
  EXPECT_EQ(c.statusCalls, 0);

  c.setFlags(QEX_EVENTS_ENABLED);
  // Port and drive both fail before a single poll. The controller takes the Offline state of its
  // only port, and its event 398 precedes the drive's 538.
  qexTest::writeFile(dir + "/host9/state", "offline\n");
  c.status = {{"A", QEX_STATE_FAILED}};
  c.poll();
  EXPECT_EQ(c.record().getControllerPort(0).getState(), QEX_STATE_OFFLINE);
  EXPECT_EQ(c.record().getState(), QEX_STATE_OFFLINE);
  EXPECT_EQ(rec.ids(), (std::vector<int>{398, 538}));
  EXPECT_EQ(rec.invalidations, 2);
  rec.clear();
  // The poll has stored the new states, so the same failures are not reported twice.
  c.poll();
  EXPECT_TRUE(rec.events.empty());

  // Drives the previous list lacks are left alone.
  c.current().push_back(disk("B", "0000000101000007", QEX_STATE_RUNNING));
  c.status["B"] = QEX_STATE_FAILED;
  c.poll();
  EXPECT_TRUE(rec.events.empty());
  EXPECT_EQ(c.current()[1].getState(), QEX_STATE_RUNNING);
}

TEST_F(GenericEvents, EnablingReportsAControllerFoundLater) {
  c.record().setPhysicalLocation(kLoc);
  status(c.record(), QEX_STATE_RUNNING, QEX_HEALTH_OK);
  c.current() = {disk("A", kLoc, QEX_STATE_RUNNING), disk("B", "0000000101000007", QEX_STATE_RUNNING)};
  c.previous() = c.current();
  c.setNew(true, true);
  EXPECT_TRUE(c.enableEvents());
  EXPECT_TRUE(rec.events.empty()) << "found by the first discovery";

  // A second controller with the same records, differing only in when it was found. Nothing has
  // changed state, yet enabling reports the controller (397) and each running drive (540).
  Probe& later = *new Probe();
  later.record() = c.record();
  later.before() = c.record();
  later.current() = c.current();
  later.previous() = c.current();
  later.setNew(true, false);
  EXPECT_TRUE(later.enableEvents());
  EXPECT_EQ(rec.ids(), (std::vector<int>{397, 540, 540}));
  later.release();
}

TEST_F(GenericEvents, RemovalReportsEverythingOffline) {
  c.setFlags(QEX_EVENTS_ENABLED);
  qexStorageControllerPortInfo port;
  status(port, QEX_STATE_RUNNING, QEX_HEALTH_OK);
  c.record().addControllerPort(port);
  c.record().setPhysicalLocation(kLoc);
  status(c.record(), QEX_STATE_RUNNING, QEX_HEALTH_OK);
  c.before() = c.record();
  // Already offline and missing before the removal, so it gets neither a third 538 nor an event
  // text.
  qexDiskInfo missing = disk("C", "0000000101000009", QEX_STATE_OFFLINE);
  missing.setDeviceMissing(true);
  c.current() = {disk("A", kLoc, QEX_STATE_RUNNING), disk("B", "0000000101000007", QEX_STATE_RUNNING), missing};
  c.previous() = c.current();
  // The test goes on using the controller after its removal, and TearDown() still releases a
  // reference, so an extra one is taken first.
  c.acquire();
  c.processDeviceRemoval();
  EXPECT_TRUE(c.isRemoving());
  // Once removal has begun, events can be neither enabled nor disabled.
  EXPECT_FALSE(c.enableEvents());
  EXPECT_FALSE(c.disableEvents());
  ASSERT_EQ(rec.ids(), (std::vector<int>{398, 538, 538}));
  // disk() sets no transport protocol, which is why the removal gives this text.
  EXPECT_EQ(rec.events[1].data["EventInfo"].asString(), "Unable to determine the transport protocol of the disk drive.");
  EXPECT_EQ(c.current()[2].getEventInfoString(), "");
  qexStorageControllerInfo last;
  // After removal the inventory reports Offline, and the poll below stays silent although the
  // event flag was set.
  c.discoverInventory(last);
  EXPECT_EQ(last.getState(), QEX_STATE_OFFLINE);
  rec.clear();
  c.poll();
  EXPECT_TRUE(rec.events.empty());
}

TEST_F(GenericEvents, AdditionTakesOverTheOldRecords) {
  c.record().setSerialNumber("OLD");
  c.current() = {disk("A", kLoc, QEX_STATE_RUNNING)};
  c.setFlags(QEX_EVENTS_ENABLED);
  Probe& replacement = *new Probe();
  // Having no predecessor is allowed and leaves the lists empty.
  replacement.processDeviceAddition(nullptr);
  EXPECT_TRUE(replacement.current().empty());
  replacement.processDeviceAddition(&c);
  EXPECT_EQ(replacement.record().getSerialNumber(), "OLD");
  EXPECT_EQ(replacement.current().size(), 1u);
  EXPECT_EQ(replacement.lastEvent(), -1);
  replacement.release();
}

}  // namespace
