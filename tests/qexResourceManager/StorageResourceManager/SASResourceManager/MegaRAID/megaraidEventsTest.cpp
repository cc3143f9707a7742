// What a MegaRAID controller makes of storelib events: one table per family
// (volume, controller, battery, drive) against a recording stand-in of the
// SAS resource manager's calls, the event texts, the consistency-check
// sequences and the dispatch filters. The same program runs on a host with
// the forwarding switch off and on one with it on; a row names the switch
// setting it holds for.
#include "qexConfig.h"
#include "qexLogicalDiskExtInfo.h"
#include "qexMegaRAIDController.h"
#include "qexMegaRAIDControllerFactory.h"
#include "qexMegaRAIDEventDispatch.h"
#include "qexMegaRAIDEventInfo.h"
#include "qexMegaRAIDLogicalDiskConsistencyCheckState.h"
#include "qexSASLSIEvent.h"
#include "qexStorageNotifier.h"
#include "qexUtils.h"
#include "storelibKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

using storelibKit::parse;
using storelibKit::Scope;

namespace {

// Starts with its own full stop, so a description has to come without one: code 91 with "Inserted:
// PD 0a" reads "[Msg # 0x005b] Inserted: PD 0a. Please refer to ...".
const char* const CLOSING = ". Please refer to MegaRAID Software User Guide for further details.";
// Stands in the record for events that came through eventWithoutLocation, so a test can tell that
// call from one that passed an empty location.
const char* const NO_LOCATION = "<none>";

Json::Value defaultScenario() { return parse(qexTest::readFile(qexTest::simDir() + "/megaraid.json")); }

// The default controller and a second one at 0000:5e:00.0 with the given serial number.
Json::Value twoControllers(const char* serial) {
  // Json::Value copies deeply, so the edits to the second controller leave the first as it was.
  // The two differ in id, serial and PCI address and share the same drives and volumes.
  Json::Value two = defaultScenario();
  Json::Value second = two["controllers"][0];
  second["id"] = 1;
  second["serial"] = serial;
  second["pci"] = "0000:5e:00.0";
  two["controllers"].append(second);
  return two;
}

// The controllers of a pass of the MegaRAID factory, one reference each for the caller.
std::vector<IqexStorageController*> discovered() {
  // With the flag set, the discovery takes storelib as loaded. With it clear, the discovery loads
  // storelib and rebuilds the cache under the list's mutex, which the last test of the file relies
  // on.
  qexMegaRAIDControllerFactory::isLSILibLoaded = true;
  std::vector<IqexStorageController*> out;
  qexMegaRAIDControllerFactory::getInstance().discoverControllers(out);
  return out;
}

// A row marked 0 or 1 runs when the host's setting agrees with it: forward 1 on a host with the
// switch off compares true with false, and the row is skipped. Covering both kinds of row
// therefore takes a run under each setting.
bool forwardOn() { return qexConfig::getInstance()->isForwardAllMegaRAIDCriticalOrHigherEventsEnabled(); }
// -1: either setting.
bool holds(int forward) { return forward < 0 || (forward == 1) == forwardOn(); }

// Takes the place of the notifier's sink for its own lifetime and puts the earlier one back at the
// end. The sink's lambdas hold this object's address, so it must stay where it was built and
// outlive whatever raises events.
struct Recorder {
  struct Event {
    int id;
    std::string location;
    bool service;
    Json::Value payload;
  };
  Recorder() {
    qexStorageNotifierSink s;
    // The payload is read out during the call, so a later change to the live record does not alter
    // what was recorded.
    s.event = [this](int id, const std::string& loc, bool service, qexInventoryBase& item) {
      events.push_back({id, loc, service, item.getVariableData()});
    };
    s.eventWithoutLocation = [this](int id, bool service, qexInventoryBase& item) {
      events.push_back({id, NO_LOCATION, service, item.getVariableData()});
    };
    // Requests are appended to one string, so comparing it with "push;rebuild;" checks their order
    // and number as well as their kind.
    s.invalidate = [this] { requests += "rebuild;"; };
    s.pushOnBuild = [this] { requests += "push;"; };
    saved = qexStorageNotifier::setSink(s);
  }
  ~Recorder() { qexStorageNotifier::setSink(saved); }
  // Empties the record between rows but leaves the sink installed.
  void clear() {
    events.clear();
    requests.clear();
  }
  std::vector<Event> events;
  std::string requests;
  qexStorageNotifierSink saved;
};

// A controller with its live records open to the test.
class Live : public qexMegaRAIDController {
 public:
  using qexStorageController::inventory;
  using qexStorageController::logicalDisks;
  using qexStorageController::physicalDrives;
  // The reference points into the controller's own vector. An insertion event can append a drive
  // and move the elements, so look the drive up again after an event instead of keeping the
  // reference.
  qexDiskInfo& drive(const std::string& slot) {
    for (qexDiskInfo& d : physicalDrives)
      if (d.getSlot() == slot) return d;
    throw std::runtime_error("no drive " + slot);
  }
  qexLogicalDiskInfo& volume(const std::string& id) {
    for (qexLogicalDiskInfo& v : logicalDisks)
      if (v.getLogicalDiskID() == id) return v;
    throw std::runtime_error("no volume " + id);
  }
};

// The default host's controller, inventoried.
class Host {
 public:
  // The order of the members matters. The scope is built first, so the scenario is in place before
  // the cache is filled and the controller reads it. On the way out the destructor body releases
  // the controller while the scope and the recorder still exist.
  explicit Host(const Json::Value& scenario = defaultScenario()) : scope(scenario) {
    // A function-local static runs its initializer once per process, however many hosts the tests
    // build, and the comma operators keep the three calls in this order.
    static bool mapped = (qexUtils::initializeSMBIOS(), qexUtils::getPlatformFamily(), qexUtils::initGeoIDMap(), true);
    (void)mapped;
    qexMegaRAIDController::isLSILibLoaded = true;
    // Filled from the scenario the scope has just set. A test that changes the scenario later has
    // to build the tables again before the controller can see the change.
    qexStoreLibInterface::getInstance().cacheBuild(qexStoreLibInterface::Tables::All);
    c = new Live();
    c->setControllerId(0);
    // These three results are thrown away. The calls are made for the live records they leave in
    // the controller, which volume(), drive() and inventory then give to the tests.
    qexStorageControllerInfo info;
    std::vector<qexDiskInfo> drives;
    std::vector<qexLogicalDiskInfo> volumes;
    c->discoverInventory(info);
    c->discoverPhysicalDiskInventory(drives);
    c->discoverLogicalDiskInventory(volumes);
    // Drops whatever the first inventory raised or requested, so a test starts with an empty
    // record.
    recorder.clear();
  }
  // The controller is reference-counted, so the host gives up its reference instead of deleting
  // the object.
  ~Host() { c->release(); }
  Scope scope;
  Live* c = nullptr;
  Recorder recorder;
};

// Builds an event for the default controller. Target id, enclosure, slot and new state keep the
// struct's defaults, and the caller sets those its event needs.
QEX_SAS_EVENT_DETAIL event(const char* locale, int32_t cls, uint32_t code, const char* description = "Event text") {
  QEX_SAS_EVENT_DETAIL e;
  e.eventLocale = locale;
  e.eventClass = cls;
  e.eventCode = code;
  e.controllerId = 0;
  e.controllerSerialNumber = "SKC3100001";
  // Matches no drive of the scenario, so a drive event that keeps this serial has to be resolved
  // by enclosure and slot.
  e.driveSerialNumber = "NotAvailable";
  e.description = description;
  return e;
}

// Sets both the plain and the event pair of values. With only one pair set, a row would start from
// what the row before it left in the other.
void setStatus(qexStatusInfo& r, QEX_RESOURCE_STATE s, QEX_RESOURCE_HEALTH h) {
  r.setState(s);
  r.setEventState(s);
  r.setHealth(h);
  r.setEventHealth(h);
}

// The event-information text of one-argument form.
std::string info(const QEX_SAS_EVENT_DETAIL& e) { return "[Msg # " + int_to_hex(static_cast<int>(e.eventCode)) + "] " + e.description + CLOSING; }

// State and health describe the record after the event and are compared even when no event is
// expected. The service flag counts only when event is not 0.
struct Outcome {
  int event;  // 0: none
  bool service;
  QEX_RESOURCE_STATE state;
  QEX_RESOURCE_HEALTH health;
  const char* requests;
};

// Returns void because gtest's ASSERT macros need that. Callers look the record up anew for this
// call, since handling the event may have replaced it.
void expectOutcome(Recorder& r, const Outcome& o, qexStatusInfo& record, const std::string& eventInfo) {
  ASSERT_EQ(r.events.size(), o.event ? 1u : 0u);
  if (o.event) {
    EXPECT_EQ(r.events[0].id, o.event);
    EXPECT_EQ(r.events[0].service, o.service);
    EXPECT_EQ(r.events[0].payload["EventInfo"].asString(), eventInfo);
  }
  // Both pairs must end equal: a handler that updated the state but not the event state would fail
  // here.
  EXPECT_EQ(record.getState(), o.state);
  EXPECT_EQ(record.getHealth(), o.health);
  EXPECT_EQ(record.getEventState(), o.state);
  EXPECT_EQ(record.getEventHealth(), o.health);
  EXPECT_EQ(r.requests, o.requests);
}

}  // namespace

TEST(MegaRAIDEventTexts, Builders) {
  // At least four hex digits are written and longer values keep their full length: 91 is 0x5b and
  // becomes 0x005b, while 0x12345 keeps five digits. A negative value shows its 32-bit pattern.
  EXPECT_EQ(int_to_hex(91), "0x005b");
  EXPECT_EQ(int_to_hex(0x72), "0x0072");
  EXPECT_EQ(int_to_hex(0x1234), "0x1234");
  EXPECT_EQ(int_to_hex(0x12345), "0x12345");
  EXPECT_EQ(int_to_hex(-1), "0xffffffff");
  qexMegaRAIDController c;
  QEX_SAS_EVENT_DETAIL e = event("PD_EVENT", 2, 91, "Inserted: PD 0a");
  EXPECT_EQ(c.getAddEventInfo(&e), std::string("[Msg # 0x005b] Inserted: PD 0a") + CLOSING);
  std::string sentence = "Drive is in Failed state";
  // The sentence is joined to the description with ". ", and CLOSING then supplies the full stop
  // after it.
  EXPECT_EQ(c.getAddEventInfo(&e, sentence),
            std::string("[Msg # 0x005b] Inserted: PD 0a. Drive is in Failed state") + CLOSING);
  std::string none, detail = "# Corrected medium errors = 1";
  // An empty detail must give the one-argument text, without a trailing pair of empty brackets.
  EXPECT_EQ(c.getAddEventInfoWithOptionalDetail(&e, none), c.getAddEventInfo(&e));
  EXPECT_EQ(c.getAddEventInfoWithOptionalDetail(&e, detail),
            std::string("[Msg # 0x005b] Inserted: PD 0a, (# Corrected medium errors = 1)") + CLOSING);
  // With no description the space after the bracket stays, directly before the full stop of
  // CLOSING.
  e.description.clear();
  EXPECT_EQ(c.getAddEventInfo(&e), std::string("[Msg # 0x005b] ") + CLOSING);
}

TEST(MegaRAIDEventAnalysis, VolumeEvents) {
  // An event is mostly tied to a change of health: code 251 raises 681 on an OK volume, but on one
  // already at WARNING only with the switch on. From WARNING, code 252 still worsens the health to
  // CRITICAL and raises 681 under either setting. Code 250 does not lift a CRITICAL volume back to
  // WARNING.
  struct Row {
    const char* name;
    int32_t cls;
    uint32_t code;
    QEX_RESOURCE_HEALTH before;
    int forward;
    Outcome outcome;  // state/health: unchanged rows repeat the start
  } rows[] = {
      {"optimal again", 2, 249, QEX_HEALTH_WARNING, -1, {683, false, QEX_STATE_OPTIMAL, QEX_HEALTH_OK, ""}},
      {"optimal when OK", 2, 249, QEX_HEALTH_OK, -1, {0, false, QEX_STATE_OPTIMAL, QEX_HEALTH_OK, ""}},
      {"other info code", 2, 300, QEX_HEALTH_WARNING, -1, {0, false, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING, ""}},
      {"partially degraded", 3, 250, QEX_HEALTH_OK, -1,
       {681, false, QEX_STATE_PARTIALLY_DEGRADED, QEX_HEALTH_WARNING, ""}},
      {"partially degraded when critical", 3, 250, QEX_HEALTH_CRITICAL, -1,
       {0, false, QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL, ""}},
      {"degraded", 4, 251, QEX_HEALTH_OK, -1, {681, false, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING, ""}},
      {"degraded again, switch off", 4, 251, QEX_HEALTH_WARNING, 0,
       {0, false, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING, ""}},
      {"degraded again, switch on", 4, 251, QEX_HEALTH_WARNING, 1,
       {681, false, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING, ""}},
      {"offline after degraded", 5, 252, QEX_HEALTH_WARNING, -1,
       {681, false, QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL, ""}},
      {"offline again, switch on", 5, 252, QEX_HEALTH_CRITICAL, 1,
       {681, false, QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL, ""}},
      {"unnamed fatal, switch off", 5, 300, QEX_HEALTH_OK, 0, {0, false, QEX_STATE_OPTIMAL, QEX_HEALTH_OK, ""}},
      {"unnamed fatal, switch on", 5, 300, QEX_HEALTH_OK, 1, {681, false, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL, ""}},
      {"dead", 6, 251, QEX_HEALTH_OK, -1, {0, false, QEX_STATE_OPTIMAL, QEX_HEALTH_OK, ""}},
      {"created", 2, 138, QEX_HEALTH_OK, -1, {0, false, QEX_STATE_OPTIMAL, QEX_HEALTH_OK, "push;rebuild;"}},
      {"deleted", 2, 139, QEX_HEALTH_OK, -1, {0, false, QEX_STATE_OPTIMAL, QEX_HEALTH_OK, "rebuild;"}},
  };
  // One host serves the whole table, because the loop puts volume 0 back to the row's start each
  // time.
  Host host;
  for (const Row& row : rows) {
    if (!holds(row.forward)) continue;
    SCOPED_TRACE(row.name);
    qexLogicalDiskInfo& v = host.c->volume("0");
    // The start state follows from the start health, so a row expecting no change must name the
    // matching pair: WARNING goes with DEGRADED, CRITICAL with OFFLINE.
    QEX_RESOURCE_STATE start = row.before == QEX_HEALTH_OK        ? QEX_STATE_OPTIMAL
                               : row.before == QEX_HEALTH_WARNING ? QEX_STATE_DEGRADED
                                                                  : QEX_STATE_OFFLINE;
    setStatus(v, start, row.before);
    // Code 139 sets this flag on the record, and it would stay set for any row placed after that
    // one.
    v.setDeletedEventReceived(false);
    host.recorder.clear();
    QEX_SAS_EVENT_DETAIL e = event("LD_EVENT", row.cls, row.code, "State change on VD 00/0");
    // The numeric target id 0 selects the record whose logical disk ID is the text "0".
    e.logicalDiskTargetId = 0;
    host.c->analyzeAndGenerateEvent(&e);
    expectOutcome(host.recorder, row.outcome, host.c->volume("0"), info(e));
    // Deletion shows in this flag and in the rebuild request, while the record's state and health
    // stay as they were.
    EXPECT_EQ(host.c->volume("0").getDeletedEventReceived(), row.code == 139);
    if (row.outcome.event) {
      const Recorder::Event& r = host.recorder.events[0];
      EXPECT_EQ(r.location, NO_LOCATION);
      EXPECT_EQ(r.payload["Type"].asString(), "Volume");
      const Json::Value& drives = r.payload["Data"]["Drives"];
      ASSERT_EQ(drives.size(), 2u);
      EXPECT_TRUE(drives[0].isObject()) << "the member drives' records, not their serials";
      EXPECT_FALSE(r.payload["Data"].isMember("PhysicalLocation"));
    }
    // Volume 1 is not reset between rows, so a stray change to it also fails the rows that follow.
    EXPECT_EQ(host.c->volume("1").getHealth(), QEX_HEALTH_OK) << "the other volume is untouched";
  }
  // A volume the controller does not list.
  host.recorder.clear();
  // Two events go to a volume that is not listed, one of class 4 and one of class 3. Neither
  // raises anything, and together they leave exactly one line in the log.
  QEX_SAS_EVENT_DETAIL absent = event("LD_EVENT", 4, 251);
  absent.logicalDiskTargetId = 9;
  host.c->analyzeAndGenerateEvent(&absent);
  absent.eventCode = 250;
  absent.eventClass = 3;
  host.c->analyzeAndGenerateEvent(&absent);
  EXPECT_TRUE(host.recorder.events.empty());
  EXPECT_EQ(storelibKit::occurrences(storelibKit::mainLog(), "received for VD[9] absent in QEX inventory."), 1u);
}

TEST(MegaRAIDEventAnalysis, ControllerAndBatteryEvents) {
  // Controller and battery events work on the same record, the controller's inventory. A repeated
  // fatal controller event needs the switch, but a battery event is raised whatever the health
  // was: code 211 gives 1179 from OK and again from WARNING. The battery code picks the event id,
  // and code 143 gives neither an event nor a change. A battery event does not improve a FAILED
  // controller.
  struct Row {
    const char* name;
    const char* locale;
    int32_t cls;
    uint32_t code;
    QEX_RESOURCE_HEALTH before;
    int forward;
    Outcome outcome;
  } rows[] = {
      {"running again", "CTRL_EVENT", 2, 452, QEX_HEALTH_CRITICAL, -1, {397, false, QEX_STATE_RUNNING, QEX_HEALTH_OK, ""}},
      {"running when OK", "CTRL_EVENT", 2, 452, QEX_HEALTH_OK, -1, {0, false, QEX_STATE_RUNNING, QEX_HEALTH_OK, ""}},
      {"other info code", "CTRL_EVENT", 2, 13, QEX_HEALTH_CRITICAL, -1,
       {0, false, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL, ""}},
      {"warning", "CTRL_EVENT", 3, 452, QEX_HEALTH_CRITICAL, -1, {0, false, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL, ""}},
      {"dead", "CTRL_EVENT", 6, 15, QEX_HEALTH_OK, -1, {398, true, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL, ""}},
      {"fatal again, switch off", "CTRL_EVENT", 5, 15, QEX_HEALTH_CRITICAL, 0,
       {0, false, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL, ""}},
      {"fatal again, switch on", "CTRL_EVENT", 5, 15, QEX_HEALTH_CRITICAL, 1,
       {398, true, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL, ""}},
      {"battery degrades", "BBU_EVENT", 3, 211, QEX_HEALTH_OK, -1,
       {1179, false, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING, ""}},
      {"battery again", "BBU_EVENT", 3, 211, QEX_HEALTH_WARNING, -1,
       {1179, false, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING, ""}},
      {"battery on a failed controller", "BBU_EVENT", 4, 146, QEX_HEALTH_CRITICAL, -1,
       {1179, false, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL, ""}},
      {"battery without change", "BBU_EVENT", 2, 142, QEX_HEALTH_OK, -1,
       {1179, false, QEX_STATE_RUNNING, QEX_HEALTH_OK, ""}},
      {"battery 1181", "BBU_EVENT", 3, 161, QEX_HEALTH_OK, -1, {1181, false, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING, ""}},
      {"battery 1182", "BBU_EVENT", 3, 431, QEX_HEALTH_OK, -1, {1182, false, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING, ""}},
      {"battery 1183", "BBU_EVENT", 3, 386, QEX_HEALTH_OK, -1, {1183, false, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING, ""}},
      {"battery code without event", "BBU_EVENT", 3, 143, QEX_HEALTH_OK, -1,
       {0, false, QEX_STATE_RUNNING, QEX_HEALTH_OK, ""}},
  };
  Host host;
  for (const Row& row : rows) {
    if (!holds(row.forward)) continue;
    SCOPED_TRACE(row.name);
    // Here OK goes with RUNNING and CRITICAL with FAILED, unlike the volume table with its OPTIMAL
    // and OFFLINE.
    QEX_RESOURCE_STATE start = row.before == QEX_HEALTH_OK        ? QEX_STATE_RUNNING
                               : row.before == QEX_HEALTH_WARNING ? QEX_STATE_DEGRADED
                                                                  : QEX_STATE_FAILED;
    setStatus(host.c->inventory, start, row.before);
    host.recorder.clear();
    QEX_SAS_EVENT_DETAIL e = event(row.locale, row.cls, row.code, "Controller event");
    host.c->analyzeAndGenerateEvent(&e);
    expectOutcome(host.recorder, row.outcome, host.c->inventory, info(e));
    if (row.outcome.event) {
      // Controller events carry the controller's physical location, where volume events come
      // through the call without one.
      EXPECT_EQ(host.recorder.events[0].location, host.c->inventory.getPhysicalLocation());
      EXPECT_EQ(host.recorder.events[0].payload["Type"].asString(), "Controller");
    }
    EXPECT_EQ(host.c->drive("251:1").getHealth(), QEX_HEALTH_OK) << "no other family changes";
  }
}

TEST(MegaRAIDEventAnalysis, DriveEvents) {
  // Marks an enclosure, slot or new state that the event does not carry. A code 114 with this as
  // its new state leaves the drive at UNKNOWN.
  const uint32_t NONE = 0xFFFFFFFF;
  // A drive is found by serial or by slot: one row has an empty serial with 251 and 2, another has
  // a serial with NONE in both places. In the row for an unknown slot the named drive is a
  // bystander that must stay as it was.
  struct Row {
    const char* name;
    int32_t cls;
    uint32_t code;
    const char* serial;
    uint32_t enclosure, slot, newState;
    const char* drive;  // the record the event is for
    QEX_RESOURCE_HEALTH before;
    int forward;
    // For code 114 the new state decides. 0x01 on an OK drive raises 538 and leaves FAILED; on a
    // CRITICAL drive it raises nothing, yet the record moves to UNCONFIGURED_BAD. 0x18 raises 540
    // only if the drive was not OK. A removal sends its push and rebuild requests even when the
    // drive was already CRITICAL and no event follows.
    Outcome outcome;
  } rows[] = {
      {"predictive failure", 3, 96, "WFK0MR01", NONE, NONE, NONE, "251:1", QEX_HEALTH_OK, -1,
       {539, true, QEX_STATE_PREDICTIVE_FAILURE, QEX_HEALTH_WARNING, ""}},
      {"predictive failure again", 3, 96, "WFK0MR01", NONE, NONE, NONE, "251:1", QEX_HEALTH_WARNING, -1,
       {0, false, QEX_STATE_ONLINE, QEX_HEALTH_WARNING, ""}},
      {"drive error", 2, 87, "WFK0MR01", NONE, NONE, NONE, "251:1", QEX_HEALTH_OK, -1,
       {539, true, QEX_STATE_PREDICTIVE_FAILURE, QEX_HEALTH_WARNING, ""}},
      {"drive error when warning", 3, 87, "WFK0MR01", NONE, NONE, NONE, "251:1", QEX_HEALTH_WARNING, -1,
       {0, false, QEX_STATE_ONLINE, QEX_HEALTH_WARNING, ""}},
      {"removed", 2, 112, "WFK0MR01", 251, 1, NONE, "251:1", QEX_HEALTH_OK, -1,
       {538, false, QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL, "push;rebuild;"}},
      {"removed again", 2, 112, "WFK0MR01", 251, 1, NONE, "251:1", QEX_HEALTH_CRITICAL, -1,
       {0, false, QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL, "push;rebuild;"}},
      {"online again", 2, 114, "WFK0MR01", 251, 1, 0x18, "251:1", QEX_HEALTH_CRITICAL, -1,
       {540, false, QEX_STATE_ONLINE, QEX_HEALTH_OK, ""}},
      {"online when OK", 2, 114, "WFK0MR01", 251, 1, 0x18, "251:1", QEX_HEALTH_OK, -1,
       {0, false, QEX_STATE_ONLINE, QEX_HEALTH_OK, ""}},
      {"unconfigured bad", 2, 114, "WFK0MR01", 251, 1, 0x01, "251:1", QEX_HEALTH_OK, -1,
       {538, true, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL, ""}},
      {"unconfigured bad when critical", 2, 114, "WFK0MR01", 251, 1, 0x01, "251:1", QEX_HEALTH_CRITICAL, -1,
       {0, false, QEX_STATE_UNCONFIGURED_BAD, QEX_HEALTH_CRITICAL, ""}},
      {"unknown drive state", 2, 114, "WFK0MR01", 251, 1, 0x99, "251:1", QEX_HEALTH_CRITICAL, -1,
       {0, false, QEX_STATE_UNKNOWN, QEX_HEALTH_CRITICAL, ""}},
      {"state change without a state", 2, 114, "WFK0MR01", 251, 1, NONE, "251:1", QEX_HEALTH_CRITICAL, -1,
       {0, false, QEX_STATE_UNKNOWN, QEX_HEALTH_CRITICAL, ""}},
      {"failed, found by slot", 2, 114, "", 251, 2, 0x11, "251:2", QEX_HEALTH_OK, -1,
       {538, true, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL, ""}},
      {"found by serial without a slot", 4, 300, "Y7K0MR04LT1E", NONE, NONE, NONE, "252:1", QEX_HEALTH_OK, -1,
       {538, true, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL, ""}},
      {"fatal again, switch off", 5, 300, "WFK0MR01", NONE, NONE, NONE, "251:1", QEX_HEALTH_CRITICAL, 0,
       {0, false, QEX_STATE_ONLINE, QEX_HEALTH_CRITICAL, ""}},
      {"fatal again, switch on", 5, 300, "WFK0MR01", NONE, NONE, NONE, "251:1", QEX_HEALTH_CRITICAL, 1,
       {538, true, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL, ""}},
      {"dead", 6, 300, "WFK0MR01", NONE, NONE, NONE, "251:1", QEX_HEALTH_OK, -1,
       {0, false, QEX_STATE_ONLINE, QEX_HEALTH_OK, ""}},
      {"unknown slot", 4, 300, "NotAvailable", 9, 9, NONE, "251:1", QEX_HEALTH_OK, -1,
       {0, false, QEX_STATE_ONLINE, QEX_HEALTH_OK, ""}},
  };
  Host host;
  for (const Row& row : rows) {
    if (!holds(row.forward)) continue;
    SCOPED_TRACE(row.name);
    // Each row starts with the whole set of drives healthy; otherwise the count at the end of the
    // loop would include drives changed by earlier rows.
    for (qexDiskInfo& d : host.c->physicalDrives) setStatus(d, QEX_STATE_ONLINE, QEX_HEALTH_OK);
    qexDiskInfo& d = host.c->drive(row.drive);
    // Only the health is set to the row's start and the state stays ONLINE. That is why a row
    // whose event is ignored expects ONLINE together with CRITICAL or WARNING.
    d.setEventHealth(row.before);
    d.setHealth(row.before);
    host.recorder.clear();
    QEX_SAS_EVENT_DETAIL e = event("PD_EVENT", row.cls, row.code, "State change on PD");
    e.driveSerialNumber = row.serial;
    e.enclosureIndex = row.enclosure;
    e.slotNumber = row.slot;
    e.newState = row.newState;
    host.c->analyzeAndGenerateEvent(&e);
    // A drive's return to health, event 540, carries an empty information text; the other ids
    // carry the message text.
    expectOutcome(host.recorder, row.outcome, host.c->drive(row.drive), row.outcome.event == 540 ? "" : info(e));
    if (row.outcome.event) {
      EXPECT_EQ(host.recorder.events[0].location, host.c->drive(row.drive).getPhysicalLocation());
      EXPECT_EQ(host.recorder.events[0].payload["Type"].asString(), "Drive");
    }
    // At most one drive may be away from OK, the one the event was for. The count is 0 where the
    // row ends healthy or finds no drive.
    size_t changed = 0;
    for (qexDiskInfo& other : host.c->physicalDrives)
      if (other.getHealth() != QEX_HEALTH_OK) ++changed;
    EXPECT_LE(changed, 1u) << "only the event's drive changes";
  }
  EXPECT_NE(storelibKit::mainLog().find("received for PD [NotAvailable] @ slot [9] absent in QEX inventory."),
            std::string::npos);
}

// A drive serial in an event is the drive's own text: the lines that name
// it show it escaped, whether the drive is in the inventory or not.
TEST(MegaRAIDEventAnalysis, DriveSerialsInTheLogAreEscaped) {
  Host host;
  // No drive has this serial, but slot 1 of enclosure 251 exists. The event reaches the drive by
  // slot, and the line must still show the serial from the event.
  QEX_SAS_EVENT_DETAIL error = event("PD_EVENT", 2, 87, "Error on PD");
  error.driveSerialNumber = "\x1b[2JWFK";
  error.enclosureIndex = 251;
  error.slotNumber = 1;
  host.c->analyzeAndGenerateEvent(&error);
  QEX_SAS_EVENT_DETAIL absent = event("PD_EVENT", 4, 300, "Fatal on PD");
  // Here neither serial nor slot matches, which leads to the other log line, the one for an absent
  // drive.
  absent.driveSerialNumber = "\x1b]0;x\x07";
  absent.enclosureIndex = 9;
  absent.slotNumber = 9;
  host.c->analyzeAndGenerateEvent(&absent);
  const std::string log = storelibKit::mainLog();
  // The doubled backslash in the expected text means that the log must hold the four characters
  // \x1b and not the single escape byte.
  EXPECT_NE(log.find("Error reported on PD [\\x1b[2JWFK] @ slot [1] for controller [SKC3100001]."), std::string::npos);
  EXPECT_NE(log.find("received for PD [\\x1b]0;x\\x07] @ slot [9] absent in QEX inventory."), std::string::npos);
  EXPECT_EQ(log.find_first_of("\x1b\x07"), std::string::npos) << "no raw control byte";
}

TEST(MegaRAIDEventAnalysis, DriveInsertion) {
  Host host;
  Json::Value s = defaultScenario();
  // A copy of the first drive, changed so that it has its own device id, sits in slot 5 and has a
  // firmware state the controller reads as Failed.
  Json::Value added = s["controllers"][0]["drives"][0];
  added["deviceId"] = 20;
  added["slot"] = 5;
  added["fwState"] = 0x11;
  s["controllers"][0]["drives"].append(added);
  host.scope.setScenario(s);
  // The host filled its cache before the scenario changed, so the drive table is built again to
  // take in the drive in slot 5.
  qexStoreLibInterface::getInstance().cacheBuild(qexStoreLibInterface::Tables::Drives);
  size_t before = host.c->physicalDrives.size();
  // Known to storelib and healthy: the record of that slot is replaced.
  QEX_SAS_EVENT_DETAIL e = event("PD_EVENT", 2, 91, "Inserted: PD 0a");
  e.enclosureIndex = 251;
  e.slotNumber = 1;
  // The old record is made bad on purpose: the ONLINE checked below can then only come from the
  // fresh record that replaced it.
  setStatus(host.c->drive("251:1"), QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL);
  host.c->analyzeAndGenerateEvent(&e);
  ASSERT_EQ(host.recorder.events.size(), 1u);
  EXPECT_EQ(host.recorder.events[0].id, 540);
  EXPECT_FALSE(host.recorder.events[0].service);
  EXPECT_EQ(host.recorder.events[0].payload["EventInfo"].asString(), "");
  EXPECT_EQ(host.recorder.events[0].location, host.c->drive("251:1").getPhysicalLocation());
  EXPECT_EQ(host.recorder.requests, "push;rebuild;");
  EXPECT_EQ(host.c->physicalDrives.size(), before);
  EXPECT_EQ(host.c->drive("251:1").getState(), QEX_STATE_ONLINE);

  // A failed drive storelib reports in a new slot: appended, 538 with the state sentence.
  host.recorder.clear();
  // The same event with code 91 is reused and only the slot differs, so the different result comes
  // from what storelib reports for that slot.
  e.slotNumber = 5;
  host.c->analyzeAndGenerateEvent(&e);
  ASSERT_EQ(host.recorder.events.size(), 1u);
  EXPECT_EQ(host.recorder.events[0].id, 538);
  // A failed drive found on insertion raises 538 without the service flag, whereas a failure in
  // the drive table raises 538 with it.
  EXPECT_FALSE(host.recorder.events[0].service);
  EXPECT_EQ(host.recorder.events[0].payload["EventInfo"].asString(),
            std::string("[Msg # 0x005b] Inserted: PD 0a. Drive is in Failed state") + CLOSING);
  EXPECT_EQ(host.c->physicalDrives.size(), before + 1);

  // A slot storelib does not report: only the warning.
  host.recorder.clear();
  // With no record to be had for slot 8, the controller must leave its list alone and send no push
  // or rebuild request.
  e.slotNumber = 8;
  host.c->analyzeAndGenerateEvent(&e);
  EXPECT_TRUE(host.recorder.events.empty());
  EXPECT_EQ(host.recorder.requests, "");
  EXPECT_EQ(host.c->physicalDrives.size(), before + 1);
  EXPECT_NE(storelibKit::mainLog().find("Unable to fetch inventory of newly inserted drive [Slot 8]"),
            std::string::npos);
}

namespace {
using CCState = qexMegaRAIDLogicalDiskConsistencyCheckState;
// The volume holds its state through a base pointer. Callers must be sure that a state of the
// MegaRAID type is there, because the result of the cast is dereferenced.
CCState& current(qexLogicalDiskInfo& v) { return *dynamic_cast<CCState*>(v.getCurrentCCState()); }
CCState& previous(qexLogicalDiskInfo& v) { return *dynamic_cast<CCState*>(v.getPreviousCCState()); }
}  // namespace

TEST(MegaRAIDConsistencyCheck, Sequences) {
  // The codes go in one after the other and only the last may raise the event; result is the value
  // left in the previous state. For {57, 57, 63, 58} the two 57s count two corrected errors, 63
  // counts one inconsistency, and 58 ends the check with 1387 and result 2.
  struct Row {
    const char* name;
    std::vector<uint32_t> codes;
    int event;  // of the last code; 0 none
    int result;
    // The detail depends on how the check ends. 59 after a 63 gives "> 10" instead of the count,
    // and with no 63 before it gives nothing. 56 after a fault repeats the fault's message, here
    // "fault 60", while 62 after the same fault lists the counter.
    const char* detail;  // of the raised event
  } rows[] = {
      {"corrected errors then done", {57, 57, 63, 58}, 1387, 2,
       "# Corrected medium errors = 2; # Inconsistent parity = 1"},
      {"done without fault", {58}, 1388, 1, ""},
      {"too many inconsistencies", {64, 63, 59}, 1387, 2, "# Inconsistent parity > 10"},
      {"too many without a count", {64, 59}, 1387, 2, ""},
      {"aborted after a fault", {60, 56}, 1385, 3, "fault 60"},
      {"aborted without a fault", {56}, 1387, 3, ""},
      {"failed uncorrectable without a fault", {62}, 1385, 5, ""},
      {"failed uncorrectable after a fault", {60, 62}, 1385, 5, "# Uncorrectable multiple medium errors = 1"},
      {"failed", {61}, 1385, 4, ""},
      {"ownership loss", {198}, 1387, 3, ""},
  };
  Host host;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    qexLogicalDiskInfo& v = host.c->volume("1");
    // Fresh states for each row; counts left from the row before would otherwise appear in the
    // detail text.
    v.initializeConsistencyCheckState<CCState>();
    host.recorder.clear();
    // Declared outside the inner loop because the expected text needs the code and description of
    // the last event sent.
    QEX_SAS_EVENT_DETAIL e;
    for (uint32_t code : row.codes) {
      std::string text = "fault " + std::to_string(code);
      if (code == 57 && host.recorder.events.empty() && current(v).getCCFaultDetected()) text = "later 57";
      e = event("LD_EVENT", 2, code, text.c_str());
      e.logicalDiskTargetId = 1;
      host.c->analyzeAndGenerateEvent(&e);
    }
    // One event for the whole sequence, so the codes before the last must have been counted
    // silently.
    ASSERT_EQ(host.recorder.events.size(), 1u);
    EXPECT_EQ(host.recorder.events[0].id, row.event);
    EXPECT_FALSE(host.recorder.events[0].service);
    std::string detail = row.detail;
    EXPECT_EQ(host.recorder.events[0].payload["EventInfo"].asString(),
              "[Msg # " + int_to_hex(static_cast<int>(e.eventCode)) + "] " + e.description +
                  (detail.empty() ? "" : ", (" + detail + ")") + CLOSING);
    // The closing code moves the running check into the previous state and leaves the current one
    // empty: no result, no fault and zero counts, ready for the next check.
    EXPECT_EQ(previous(v).getCCResult(), row.result);
    EXPECT_EQ(current(v).getCCResult(), 0);
    EXPECT_FALSE(current(v).getCCFaultDetected());
    EXPECT_EQ(current(v).getCorrectedMediumErrorCount() + current(v).getInconsistentParityCount(), 0u);
  }
  // The first sequence's finished check, in full.
  qexLogicalDiskInfo& v = host.c->volume("1");
  v.initializeConsistencyCheckState<CCState>();
  for (uint32_t code : {57u, 57u, 63u, 58u}) {
    // Only the 57 that finds no fault yet gets the text "first", and the three later events say
    // "next". The finished check must still hold "first", so later faults do not overwrite the
    // first message.
    QEX_SAS_EVENT_DETAIL e = event("LD_EVENT", 2, code, code == 57 && !current(v).getCCFaultDetected() ? "first" : "next");
    e.logicalDiskTargetId = 1;
    host.c->analyzeAndGenerateEvent(&e);
  }
  EXPECT_TRUE(previous(v).getCCFaultDetected());
  EXPECT_EQ(previous(v).getCCEventMessage(), "first");
  EXPECT_EQ(previous(v).getCorrectedMediumErrorCount(), 2u);
  EXPECT_EQ(previous(v).getInconsistentParityCount(), 1u);
  EXPECT_EQ(current(v).getCCEventMessage(), "");
}

TEST(MegaRAIDConsistencyCheck, CodesThatRaiseNothing) {
  Host host;
  qexLogicalDiskInfo& v = host.c->volume("0");
  // An arbitrary value that is not zero: a code that counted this error or reset the check would
  // change the 4.
  current(v).setCorrectedMediumErrorCount(4);
  // Consumed, and not a consistency-check code at all (114 takes the volume table).
  for (uint32_t code : {65u, 114u}) {
    host.recorder.clear();
    QEX_SAS_EVENT_DETAIL e = event("LD_EVENT", 2, code);
    e.logicalDiskTargetId = 0;
    host.c->analyzeAndGenerateEvent(&e);
    EXPECT_TRUE(host.recorder.events.empty());
    EXPECT_EQ(current(v).getCorrectedMediumErrorCount(), 4u);
  }
  // A volume record without states gets fresh ones first.
  v.cleanExistingObjReferences();
  // The states were dropped just before, so this 57 has to create them and then count. A count of
  // 1 and not 5 shows that the earlier 4 did not survive.
  QEX_SAS_EVENT_DETAIL e = event("LD_EVENT", 3, 57);
  e.logicalDiskTargetId = 0;
  host.c->analyzeAndGenerateEvent(&e);
  // Checked with ASSERT because current() on the next line dereferences the same pointer.
  ASSERT_NE(dynamic_cast<CCState*>(v.getCurrentCCState()), nullptr);
  EXPECT_EQ(current(v).getCorrectedMediumErrorCount(), 1u);
  EXPECT_EQ(previous(v).getCCResult(), 0);
}

TEST(MegaRAIDConsistencyCheck, StateCopies) {
  CCState s;
  s.setCorrectedMediumErrorCount(3);
  s.setInconsistentParityCount(7);
  EXPECT_EQ(s.getStateInfoString(), "# Corrected medium errors = 3; # Inconsistent parity = 7");
  // clone() hands over a new object, and the unique_ptr takes ownership of it.
  std::unique_ptr<qexLogicalDiskConsistencyCheckStateBase> copy(s.clone());
  CCState& c = *dynamic_cast<CCState*>(copy.get());
  // The map holds three counters although only two were set here; those at zero are left out of
  // the text.
  EXPECT_EQ(c.getCounterMap().size(), 3u);
  // Changing the copy must not reach the original, so the counters have to be copied and not
  // shared.
  c.setCorrectedMediumErrorCount(9);
  EXPECT_EQ(s.getCorrectedMediumErrorCount(), 3u);
  EXPECT_EQ(c.getInconsistentParityCount(), 7u);
  // With the counters back at zero nothing is left to list, and the text is empty.
  s.resetCCState();
  EXPECT_EQ(s.getStateInfoString(), "");
}

TEST(MegaRAIDEventDispatch, Filters) {
  // The second controller has its own serial number, so the table can show that an event reaches
  // the one it names.
  Host host(twoControllers("SKC3100002"));
  std::vector<IqexStorageController*> out = discovered();
  ASSERT_EQ(out.size(), 2u);
  for (IqexStorageController* c : out) {
    // Fills in the inventory of each controller, from which the serial number in the payload is
    // checked below.
    qexStorageControllerInfo info;
    c->discoverInventory(info);
  }
  struct Row {
    const char* name;
    const char* locale;
    int32_t cls;
    const char* serial;
    int event;
    const char* log;  // a line this event leaves, or empty
  } rows[] = {
      {"enclosure locale", "ENCLOSURE_EVENT", 4, "SKC3100002", 0, ""},
      {"no locale", "", 4, "SKC3100002", 0, ""},
      {"all locales", "ALL_EVENT", 3, "SKC3100002", 0, "Received event of other locale ignoring the FW event."},
      {"progress", "CTRL_EVENT", 1, "SKC3100002", 0, "Event received for lesser severity ignoring the FW event."},
      {"unknown class", "CTRL_EVENT", 7, "SKC3100002", 0, "Event received for lesser severity ignoring the FW event."},
      {"fatal for no controller", "CTRL_EVENT", 5, "NOSUCH", 0,
       "Ignoring CRITICAL/FATAL/DEAD event (15, 5) received for controller[NOSUCH] absent in QEX inventory."},
      {"fatal for the second", "CTRL_EVENT", 5, "SKC3100002", 398, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    host.recorder.clear();
    // The code is 15 in each row, which is the first number in "(15, 5)" of the expected line; the
    // second is the class.
    QEX_SAS_EVENT_DETAIL e = event(row.locale, row.cls, 15);
    e.controllerSerialNumber = row.serial;
    handleEvent(&e);
    ASSERT_EQ(host.recorder.events.size(), row.event ? 1u : 0u);
    if (row.event) {
      EXPECT_EQ(host.recorder.events[0].payload["Data"]["SerialNumber"].asString(), row.serial);
    }
    // An empty text means that the row makes no claim about the log. Otherwise the line may be in
    // either the main or the debug log.
    if (*row.log) {
      EXPECT_TRUE(storelibKit::mainLog().find(row.log) != std::string::npos ||
                  storelibKit::debugLog().find(row.log) != std::string::npos);
    }
  }
  // A warning for no controller leaves no line.
  QEX_SAS_EVENT_DETAIL e = event("CTRL_EVENT", 3, 15);
  // A serial number of its own keeps this check apart from the line already logged for NOSUCH.
  e.controllerSerialNumber = "QUIET";
  handleEvent(&e);
  EXPECT_EQ(storelibKit::mainLog().find("controller[QUIET]"), std::string::npos);
  // One reference belongs to this test and one to the factory's list. A reference kept by the
  // dispatch would make it 3.
  for (IqexStorageController* c : out) EXPECT_EQ(c->referenceCount(), 2u) << "the dispatch released its references";
  for (IqexStorageController* c : out) c->release();
  // The factory is a singleton, so controllers left in its list would carry over into the next
  // test.
  qexMegaRAIDControllerFactory::getInstance().shutdownFactory();
}

// Two controller objects that report the same serial number both receive the
// event; the first one's failure stays with it.
TEST(MegaRAIDEventDispatch, OneControllersFailureStaysWithIt) {
  // The host's own controller has this serial number too, but it was not made by the factory and
  // gets nothing from the dispatch: two calls are expected, not three.
  Host host(twoControllers("SKC3100001"));
  std::vector<IqexStorageController*> out = discovered();
  ASSERT_EQ(out.size(), 2u);
  std::vector<std::string> raised;  // by each controller in turn: its PCI address, or the failure
  qexStorageNotifierSink failingFirst;
  // The first call finds the list empty, notes a failure and throws; the next notes its
  // controller's description. The dispatch has to catch the exception and go on.
  failingFirst.event = [&](int, const std::string&, bool, qexInventoryBase& item) {
    if (raised.empty()) {
      raised.push_back("failed");
      throw std::runtime_error("sink gone");
    }
    raised.push_back(item.getVariableData()["Data"]["Oem"]["Description"].asString());
  };
  qexStorageNotifierSink saved = qexStorageNotifier::setSink(failingFirst);
  QEX_SAS_EVENT_DETAIL e = event("CTRL_EVENT", 6, 15);
  EXPECT_NO_THROW(handleEvent(&e));
  // Puts the recorder back before the lambda's captured locals go out of scope.
  qexStorageNotifier::setSink(saved);
  // The description shows the address given to the second controller, so the failure hit the first
  // and the event still reached the other.
  EXPECT_EQ(raised, std::vector<std::string>({"failed", "PCI 0000:5e:00.0 r001u01p0i02"}));
  EXPECT_NE(storelibKit::mainLog().find("Analysis of event (15) for controller [SKC3100001] failed: sink gone"),
            std::string::npos);
  for (IqexStorageController* c : out) EXPECT_EQ(c->referenceCount(), 2u) << "the dispatch released its references";
  for (IqexStorageController* c : out) c->release();
  qexMegaRAIDControllerFactory::getInstance().shutdownFactory();
}

namespace {
// One pass as the SAS resource manager makes it, events switched on.
size_t pass(qexMegaRAIDControllerFactory& factory) {
  // Each controller is released after its events are enabled, which leaves the factory's list
  // holding it. The returned size tells the caller how many controllers this discovery still
  // listed.
  std::vector<IqexStorageController*> out;
  factory.discoverControllers(out);
  for (IqexStorageController* c : out) {
    qexStorageControllerInfo info;
    c->discoverInventory(info);
    c->enableEvents();
    c->release();
  }
  return out.size();
}
}  // namespace

TEST(MegaRAIDEventRegistration, EndsWithTheLastControllerInTheFactory) {
  Json::Value two = twoControllers("SKC3100002");
  Json::Value one = two;
  // Keeps the first controller, the one whose serial number event() fills in, so the events sent
  // below still find a receiver.
  one["controllers"].resize(1);
  Json::Value none = parse(R"({ "controllers": [] })");
  Host host(two);
  qexMegaRAIDControllerFactory& factory = qexMegaRAIDControllerFactory::getInstance();
  qexMegaRAIDControllerFactory::isLSILibLoaded = true;
  ASSERT_FALSE(qexSASLSIEvent::getInstance().isRegistered()) << "nothing held from an earlier case";
  ASSERT_EQ(pass(factory), 2u);
  // The arguments are type and command: (0, 1) counts registrations and (0, 2) unregistrations,
  // and both keep adding up over the life of the scope.
  ASSERT_EQ(host.scope.count(0, 1), 1u) << "one registration for both";
  uint32_t id = qexSASLSIEvent::getInstance().registrationId();

  // The first of two vanishes: the count of the last discovery is already
  // one, yet the other controller keeps its events.
  host.scope.setScenario(one);
  // A vanished controller may stay listed for a pass or more. The loop repeats until one is left,
  // with a limit of three so that a list that does not shrink ends in a failed check and not in an
  // endless test.
  for (int i = 0; i < 3 && pass(factory) > 1; ++i) {
  }
  EXPECT_EQ(host.scope.count(0, 2), 0u);
  EXPECT_TRUE(qexSASLSIEvent::getInstance().isRegistered());
  QEX_SAS_EVENT_DETAIL e = event("CTRL_EVENT", 6, 15);
  handleEvent(&e);
  ASSERT_EQ(host.recorder.events.size(), 1u) << "the remaining controller still analyses its events";

  // The last one goes: one unregistration with the registered id.
  host.scope.setScenario(none);
  for (int i = 0; i < 3 && pass(factory) > 0; ++i) {
  }
  // ASSERT, because the loop below compares the id of whichever unregistration it finds and would
  // check nothing if there were none.
  ASSERT_EQ(host.scope.count(0, 2), 1u);
  for (const Json::Value& c : host.scope.calls())
    if (c["type"].asInt() == 0 && c["cmd"].asInt() == 2) {
      EXPECT_EQ(c["uniqueId"].asUInt(), id);
    }
  EXPECT_FALSE(qexSASLSIEvent::getInstance().isRegistered());

  // Back again: registered anew, and its events arrive.
  host.scope.setScenario(one);
  // The cache is filled again from the restored scenario, so the returning controller can be
  // inventoried.
  qexStoreLibInterface::getInstance().cacheBuild(qexStoreLibInterface::Tables::All);
  EXPECT_EQ(pass(factory), 1u);
  // The count includes the first registration, so 2 means one new registration.
  EXPECT_EQ(host.scope.count(0, 1), 2u);
  host.recorder.clear();
  // A raw storelib event, sent through the registered callback function itself and not handed
  // straight to handleEvent, so the conversion is covered as well.
  _SL_EVENT_DETAIL_T raw{};
  raw.ctrlId = 0;
  raw.evtDetail.code = 15;
  raw.evtDetail.locale = 0x20;
  raw.evtDetail.eventClass = 4;
  AENCallBack(&raw);
  EXPECT_EQ(host.recorder.events.size(), 1u);
  factory.shutdownFactory();
  EXPECT_EQ(host.scope.count(0, 2), 2u) << "shutdown removes the last controller";
}

// The resource manager's pass holds the factory's controller list while a
// callback that has already entered waits for that list. The removal of the
// last controller waits for the callback, so it must come after the pass has
// let the list go.
TEST(MegaRAIDEventRegistration, RemovalWhileACallbackWaitsForTheControllerList) {
  Host host;
  qexMegaRAIDControllerFactory& factory = qexMegaRAIDControllerFactory::getInstance();
  qexMegaRAIDControllerFactory::isLSILibLoaded = true;
  ASSERT_FALSE(qexSASLSIEvent::getInstance().isRegistered()) << "nothing held from an earlier case";
  ASSERT_EQ(pass(factory), 1u);
  // Taken as a baseline, so the check at the end measures what this removal adds.
  size_t unregistered = host.scope.count(0, 2);
  // The registration itself holds one reference, each callback inside adds one, and the count
  // falls to 0 once the removal is done and the callback has left.
  ASSERT_EQ(qexSASLSIEvent::epRemoveLock.referenceCount(), 1u);
  _SL_EVENT_DETAIL_T raw{};
  raw.evtDetail.code = 15;
  raw.evtDetail.locale = 0x20;
  raw.evtDetail.eventClass = 4;
  host.scope.setScenario(parse(R"({ "controllers": [] })"));

  // The manager's pass stops at a known point with the factory's list taken:
  // a discovery that loads storelib rebuilds its cache under the list's
  // mutex, and the test holds the cache lock.
  auto within = [](std::function<bool()> ready) {
    // Polls every 10 ms for at most 2000 rounds, about 20 seconds of waiting, then asks once more
    // so that a late success still counts.
    for (int i = 0; i < 2000 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ready();
  };
  const char* const DISCOVERING = "Discovering LSI MR controllers instances list";
  // Earlier passes have logged this line too, so the wait below looks for a count above this one.
  size_t discovering = storelibKit::occurrences(storelibKit::debugLog(), DISCOVERING);
  // Clearing the flag sends the next discovery down the path that loads storelib and rebuilds the
  // cache, where it will meet the lock taken next.
  qexMegaRAIDControllerFactory::isLSILibLoaded = false;
  // Must be held before the manager thread starts; otherwise its pass could run through without
  // stopping.
  std::unique_lock<std::mutex> cache(qexStoreLibInterface::cache_lock);
  // Atomic because the two threads write them while this one polls.
  std::atomic<bool> managerDone{false}, callbackDone{false};
  std::thread manager([&] {
    for (int i = 0; i < 3 && pass(factory) > 0; ++i) {
    }
    managerDone = true;
  });
  ASSERT_TRUE(within([&] { return storelibKit::occurrences(storelibKit::debugLog(), DISCOVERING) > discovering; }));
  std::thread callback([&] {
    AENCallBack(&raw);
    callbackDone = true;
  });
  // Two references mean the registration and the callback. The cache is released only after this,
  // so the removal is sure to find a callback inside.
  ASSERT_TRUE(within([] { return qexSASLSIEvent::epRemoveLock.referenceCount() == 2; })) << "the callback entered";
  // Lets the manager finish its discovery and give the list back, after which the callback can
  // take it and the removal can wait for the callback.
  cache.unlock();
  if (!within([&] { return managerDone && callbackDone; })) {
    // Neither thread can be joined any more.
    ADD_FAILURE() << "the removal and the callback wait for each other";
    // _Exit does not flush the streams, so without this the failure message could be lost. It also
    // skips destructors, which matters because destroying a thread that is still joinable
    // terminates the program.
    std::fflush(stdout);
    std::_Exit(1);
  }
  manager.join();
  callback.join();
  EXPECT_EQ(host.scope.count(0, 2), unregistered + 1) << "the removal unregistered once";
  // Either none or one is right: it depends on whether the callback got the list before or after
  // the last controller left it.
  EXPECT_LE(host.recorder.events.size(), 1u);
  EXPECT_EQ(qexSASLSIEvent::epRemoveLock.referenceCount(), 0u) << "removed, and the callback released";
  std::vector<IqexStorageController*> left;
  factory.getControllers(left);
  EXPECT_TRUE(left.empty());
}
