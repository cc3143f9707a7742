// The storelib event registration, the callback's reading of firmware
// events and the unregistration, against the storelib stand-in's simulated
// controllers in-process.
#include "qexSASLSIEvent.h"
#include "storelibKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

using storelibKit::parse;
using storelibKit::Scope;

namespace {

Json::Value defaultScenario() { return parse(qexTest::readFile(qexTest::simDir() + "/megaraid.json")); }

// Controller 0 stays as the file has it and is copied twice. The copy with id 1 gets serial
// SKC3100002 and event sequence 2001, the one with id 2 gets SKC3100003 and 2002, so a number seen
// in a test tells which controller it came from.
Json::Value threeControllers() {
  Json::Value s = defaultScenario();
  for (int id : {1, 2}) {
    // Must be a copy: through a reference the lines below would rewrite controller 0 itself.
    Json::Value c = s["controllers"][0];
    c["id"] = id;
    c["serial"] = "SKC310000" + std::to_string(id + 1);
    c["eventSequence"] = 2000 + id;
    s["controllers"].append(c);
  }
  return s;
}

// One list for the whole program, without a lock. A test that runs a callback on another thread
// has to join that thread before reading the list, and must clear it if it counts events from
// zero.
std::vector<QEX_SAS_EVENT_DETAIL>& delivered() {
  static std::vector<QEX_SAS_EVENT_DETAIL> list;
  return list;
}
void record(QEX_SAS_EVENT_DETAIL* event) { delivered().push_back(*event); }

struct Arg {
  size_t at, width;
  uint32_t value;
};

// Packs the arguments low byte first: {2, 2, 0x1FC} puts 0xFC in args[2] and 0x01 in args[3]. A
// width may be at most 4, the size of the value, and offset plus width has to stay within the
// array.
_SL_EVENT_DETAIL_T makeEvent(uint32_t ctrl, uint32_t code, uint16_t locale, int8_t cls, uint8_t argType,
                             std::vector<Arg> args = {}, const char* description = "something happened") {
  _SL_EVENT_DETAIL_T e;
  // Zeroing also sets status to 0, which the tests rely on: the callback hands back any other
  // status without delivering the event.
  std::memset(&e, 0, sizeof e);
  e.ctrlId = ctrl;
  e.evtDetail.code = code;
  e.evtDetail.locale = locale;
  e.evtDetail.eventClass = cls;
  e.evtDetail.argType = argType;
  for (const Arg& a : args)
    for (size_t i = 0; i < a.width; ++i) e.evtDetail.args[a.at + i] = static_cast<uint8_t>(a.value >> (8 * i));
  std::strncpy(e.evtDetail.description, description, sizeof e.evtDetail.description);
  return e;
}

// Registers the recording handler on a scenario; the registration is undone at the end.
class Registered {
 public:
  // The order counts. The scope binds the entry point, the cache build then fills the controller
  // and drive tables, and the list is emptied before the handler can be called. The result is kept
  // in ok instead of being checked here, since some tests expect a refusal.
  explicit Registered(const Json::Value& scenario) : scope(scenario) {
    qexStoreLibInterface::getInstance().cacheBuild(qexStoreLibInterface::Tables::All);
    delivered().clear();
    ok = qexSASLSIEvent::getInstance().RegisterForAEN(record);
  }
  // The body runs before the members are destroyed, so the unregister command still finds the
  // entry point that scope has bound. After a failed registration there is nothing to undo and no
  // command is sent.
  ~Registered() { qexSASLSIEvent::getInstance().UnregisterForAEN(); }
  Scope scope;
  bool ok = false;
};

}  // namespace

// Three controllers are asked for their newest sequence number (type 7, cmd 0) and controller 1
// refuses with 32778, which is 0x800a. Registration has to go on with controllers 0 and 2.
TEST(StorelibEvents, RegistrationSkipsAControllerWhoseSequenceQueryFails) {
  Json::Value s = threeControllers();
  s["failures"] = parse(R"([ { "type": 7, "cmd": 0, "controller": 1, "status": 32778 } ])");
  Registered r(s);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.scope.mismatches(), 0u) << "locale, byte 6, class and sequence numbers as the stand-in expects";
  EXPECT_EQ(r.scope.count(7, 0), 3u);
  // Stays null if no registration command was logged. A null value has size 0, so the first ASSERT
  // below then ends the test before an element is read.
  Json::Value registration;
  for (const Json::Value& c : r.scope.calls())
    if (c["type"].asInt() == 0 && c["cmd"].asInt() == 1) registration = c;
  ASSERT_EQ(registration["registered"].size(), 2u);
  EXPECT_EQ(registration["registered"][0].asUInt(), 0u);
  EXPECT_EQ(registration["registered"][1].asUInt(), 2u);
  ASSERT_EQ(registration["from"].size(), 2u);
  EXPECT_EQ(registration["from"][0].asUInt(), 1000u) << "each at its newest sequence number";
  EXPECT_EQ(registration["from"][1].asUInt(), 2002u);
  qexSASLSIEvent& events = qexSASLSIEvent::getInstance();
  EXPECT_TRUE(events.isRegistered());
  EXPECT_EQ(events.registrationId(), registration["uniqueId"].asUInt());
  EXPECT_NE(storelibKit::debugLog().find("AEN Registration successful for [2] LSI MR controllers."), std::string::npos);
  EXPECT_NE(storelibKit::mainLog().find("Skipping AEN registration for this controller. (ID: [1]; rval = [0x800a])"),
            std::string::npos);
}

TEST(StorelibEvents, RegistrationFailures) {
  {
    // The inner block ends this registration before the next Scope is made. A Scope clears the
    // shared entry point and bench when it is destroyed, so with two overlapping ones the first to
    // go would unbind the other.
    Registered none(parse(R"({ "controllers": [] })"));
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.scope.count(0, 1), 0u);
    EXPECT_NE(storelibKit::mainLog().find("No controllers could be selected. (Total: [0]; Selected: [0])"),
              std::string::npos);
  }
  Json::Value s = defaultScenario();
  s["failures"] = parse(R"([ { "type": 0, "cmd": 1, "status": 32777 } ])");
  Registered refused(s);
  EXPECT_FALSE(refused.ok);
  EXPECT_FALSE(qexSASLSIEvent::getInstance().isRegistered());
  EXPECT_NE(storelibKit::mainLog().find("RegisterAENCall failed Command Timeout"), std::string::npos);
  // The handler stays stored: a later registration delivers to it.
  refused.scope.setScenario(defaultScenario());
  ASSERT_TRUE(qexSASLSIEvent::getInstance().RegisterForAEN(record));
  _SL_EVENT_DETAIL_T e = makeEvent(0, 452, 0x20, 0, 0);
  AENCallBack(&e);
  EXPECT_EQ(delivered().size(), 1u);
}

TEST(StorelibEvents, CallbackReadsTheFirmwareEvent) {
  Registered r(defaultScenario());
  ASSERT_TRUE(r.ok);
  const uint32_t NONE = 0xFFFFFFFF;
  // The argument type tells where the data lies. Type 15 has the device id in two bytes at 0, the
  // enclosure at 2, the slot at 3 and the new state at 8. Types 12 and 26 have the same drive
  // layout at 8 and 16. Type 29 has a two-byte enclosure at 2 and the slot at 5, so 0x1FC is not
  // cut to 0xFC. For volumes, type 8 has the target at 0 and the state at 8, type 6 the target at
  // 16.
  struct Case {
    const char* name;
    _SL_EVENT_DETAIL_T event;
    bool delivered;
    // A single bit picks the name: 0x01 LD_EVENT, 0x02 PD_EVENT, 0x08 BBU_EVENT, 0x20 CTRL_EVENT.
    // With 0x03 or 0 the event code decides: 0x4F gives LD_EVENT and 0x144 CTRL_EVENT, while 0x72
    // with 0x03 is dropped.
    const char* locale;
    // The event's class plus 2: -1 gives 1, 0 gives 2 and 4 gives 6. Classes 5 and -3 are out of
    // range and both give 7.
    int32_t cls;
    const char* ctrlSerial;
    const char* driveSerial;
    uint32_t enclosure, slot, newState, target;
  } cases[] = {
      {"drive state change", makeEvent(0, 0x72, 0x02, 0, 15, {{0, 2, 10}, {2, 1, 251}, {3, 1, 1}, {8, 4, 0x11}}), true,
       "PD_EVENT", 2, "SKC3100001", "WFK0MR01", 251, 1, 0x11, NONE},
      {"drive at offset 8", makeEvent(0, 0x60, 0x02, 1, 12, {{8, 2, 11}, {10, 1, 251}, {11, 1, 2}}), true, "PD_EVENT",
       3, "SKC3100001", "WFK0MR02", 251, 2, NONE, NONE},
      {"drive at offset 16", makeEvent(0, 0x60, 0x02, 2, 26, {{16, 2, 12}, {18, 1, 251}, {19, 1, 3}}), true,
       "PD_EVENT", 4, "SKC3100001", "S45PNA0MR03", 251, 3, NONE, NONE},
      {"wide enclosure", makeEvent(0, 0x60, 0x02, 3, 29, {{0, 2, 13}, {2, 2, 0x1FC}, {5, 1, 9}}), true, "PD_EVENT", 5,
       "SKC3100001", "Y7K0MR04LT1E", 0x1FC, 9, NONE, NONE},
      {"drive argument type without a drive", makeEvent(0, 0x70, 0x02, 0, 2, {{0, 2, 10}}), true, "PD_EVENT", 2,
       "SKC3100001", "NotAvailable", NONE, NONE, NONE, NONE},
      {"drive the binding does not know", makeEvent(0, 0x70, 0x02, 0, 10, {{0, 2, 99}, {2, 1, 251}, {3, 1, 7}}), true,
       "PD_EVENT", 2, "SKC3100001", "NotAvailable", 251, 7, NONE, NONE},
      {"volume state", makeEvent(0, 0x51, 0x01, 0, 8, {{0, 2, 1}, {8, 4, 2}}), true, "LD_EVENT", 2, "SKC3100001",
       "NotAvailable", NONE, NONE, 2, 1},
      {"volume at offset 16", makeEvent(0, 0xFB, 0x01, 2, 6, {{16, 2, 3}}), true, "LD_EVENT", 4, "SKC3100001",
       "NotAvailable", NONE, NONE, NONE, 3},
      {"volume argument type without a volume", makeEvent(0, 0xFB, 0x01, 2, 99), true, "LD_EVENT", 4, "SKC3100001",
       "NotAvailable", NONE, NONE, NONE, NONE},
      {"several locale bits: by code", makeEvent(0, 0x4F, 0x03, 0, 2), true, "LD_EVENT", 2, "SKC3100001",
       "NotAvailable", NONE, NONE, NONE, 0},
      {"several locale bits, code of no set", makeEvent(0, 0x72, 0x03, 0, 15), false, "", 0, "", "", 0, 0, 0, 0},
      {"locale 0: controller by code", makeEvent(0, 0x144, 0, 4, 0), true, "CTRL_EVENT", 6, "SKC3100001",
       "NotAvailable", NONE, NONE, NONE, NONE},
      {"SAS locale dropped", makeEvent(0, 0x10, 0x10, 2, 0), false, "", 0, "", "", 0, 0, 0, 0},
      {"enclosure locale dropped", makeEvent(0, 0x10, 0x04, 2, 0), false, "", 0, "", "", 0, 0, 0, 0},
      {"all locales dropped", makeEvent(0, 0x10, 0xFFFF, 2, 0), false, "", 0, "", "", 0, 0, 0, 0},
      {"class 5 is outside", makeEvent(0, 452, 0x20, 5, 0), true, "CTRL_EVENT", 7, "SKC3100001", "NotAvailable",
       NONE, NONE, NONE, NONE},
      {"class -3 is outside", makeEvent(0, 452, 0x20, -3, 0), true, "CTRL_EVENT", 7, "SKC3100001", "NotAvailable",
       NONE, NONE, NONE, NONE},
      {"progress class", makeEvent(0, 452, 0x20, -1, 0), true, "CTRL_EVENT", 1, "SKC3100001", "NotAvailable", NONE,
       NONE, NONE, NONE},
      {"unknown controller", makeEvent(7, 452, 0x20, 0, 0), true, "CTRL_EVENT", 2, "NotAvailable", "NotAvailable",
       NONE, NONE, NONE, NONE},
      {"battery", makeEvent(0, 211, 0x08, 1, 0), true, "BBU_EVENT", 3, "SKC3100001", "", NONE, NONE, NONE, NONE},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    delivered().clear();
    size_t before = r.scope.calls().size();
    EXPECT_EQ(AENCallBack(&k.event), 0);
    // ASSERT, because the code below reads element 0, which an empty list does not have.
    ASSERT_EQ(delivered().size(), k.delivered ? 1u : 0u);
    if (!k.delivered) {
      EXPECT_EQ(r.scope.calls().size(), before) << "a dropped event rebuilds nothing";
      continue;
    }
    const QEX_SAS_EVENT_DETAIL& d = delivered()[0];
    EXPECT_EQ(d.eventCode, k.event.evtDetail.code);
    EXPECT_EQ(d.eventLocale, k.locale);
    EXPECT_EQ(d.eventClass, k.cls);
    EXPECT_EQ(d.controllerId, k.event.ctrlId);
    EXPECT_EQ(d.controllerSerialNumber, k.ctrlSerial);
    EXPECT_EQ(d.driveSerialNumber, k.driveSerial);
    EXPECT_EQ(d.enclosureIndex, k.enclosure);
    EXPECT_EQ(d.slotNumber, k.slot);
    EXPECT_EQ(d.newState, k.newState);
    EXPECT_EQ(d.logicalDiskTargetId, k.target);
    EXPECT_EQ(d.description, "something happened");
    if (d.eventLocale == "BBU_EVENT") {
      EXPECT_EQ(r.scope.calls().size(), before) << "a battery event rebuilds nothing";
    }
    if (d.eventLocale == "PD_EVENT") {
      EXPECT_GT(r.scope.count(1, 4), 0u);
    }
  }
  // An argument type that does not fit the locale costs the event its drive or volume fields, not
  // its delivery. Type 2 is refused here for a drive event, though the volume row with code 0x4F
  // accepts it.
  EXPECT_NE(storelibKit::mainLog().find("Ignoring LSI MegaRAID PD-locale event argument type: [2]; Event code: [0x70]"),
            std::string::npos);
  EXPECT_NE(storelibKit::mainLog().find("Ignoring LSI MegaRAID LD-locale event argument type: [99]; Event code: [0xfb]"),
            std::string::npos);
}

TEST(StorelibEvents, CallbackEdges) {
  Registered r(defaultScenario());
  ASSERT_TRUE(r.ok);
  // A status word other than 0 is handed back, nothing else.
  _SL_EVENT_DETAIL_T e = makeEvent(0, 452, 0x20, 0, 0);
  e.status = 3;
  size_t before = r.scope.calls().size();
  EXPECT_EQ(AENCallBack(&e), 3);
  EXPECT_TRUE(delivered().empty());
  EXPECT_EQ(r.scope.calls().size(), before);
  // A description without its NUL: the whole 128-byte field.
  e = makeEvent(0, 452, 0x20, 0, 0);
  // Overwrites the padding and the terminator too, so a reader looking for a NUL would run on past
  // the field.
  std::memset(e.evtDetail.description, 'D', sizeof e.evtDetail.description);
  AENCallBack(&e);
  ASSERT_EQ(delivered().size(), 1u);
  EXPECT_EQ(delivered()[0].description, std::string(128, 'D'));
  EXPECT_EQ(qexSASLSIEvent::epRemoveLock.referenceCount(), 1u) << "every callback released its reference";
  // A handler that throws: nothing reaches the library's thread, the reference is released.
  qexSASLSIEvent::getInstance().UnregisterForAEN();
  ASSERT_TRUE(qexSASLSIEvent::getInstance().RegisterForAEN([](QEX_SAS_EVENT_DETAIL*) {
    throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
  }));
  e = makeEvent(0, 452, 0x20, 0, 0);
  EXPECT_NO_THROW(EXPECT_EQ(AENCallBack(&e), 0));
  EXPECT_EQ(qexSASLSIEvent::epRemoveLock.referenceCount(), 1u);
  EXPECT_NE(storelibKit::mainLog().find("Event callback failed: "), std::string::npos);
}

// Insertion (91) and state change (114) of a drive restart its serial-number
// retries, so the rebuild that follows asks the drive again; other drive
// events leave the count where it stopped.
TEST(StorelibEvents, InsertionAndStateChangeRestartSerialRetries) {
  Json::Value s = defaultScenario();
  // This model answers INQUIRY with zeros and has no answer for VPD page 0x80, so no serial number
  // can be had from it. The drive is the one looked up below as device 11.
  s["controllers"][0]["drives"][1]["model"] =
      storelibKit::writeModel("t-noserial.json", R"({ "answers": [ { "cdb": "12 00", "data": "00", "length": 96 } ] })");
  Registered r(s);
  ASSERT_TRUE(r.ok);
  qexStoreLibInterface& lib = qexStoreLibInterface::getInstance();
  // 99 marks a missing drive: it ends the rebuild loop and fails the check after it, where 0 could
  // pass for a real count.
  auto count = [&] {
    for (const qexStoreLibInterface::PD_INFO& d : lib.getPDInventoryForCtrl(0))
      if (d.deviceId == 11) return d.serialRetryCount;
    return 99u;
  };
  auto asked = [&] {
    size_t n = 0;
    for (const Json::Value& c : r.scope.calls())
      if (c["type"].asInt() == 6 && c["cmd"].asInt() == 0 && c["device"].asInt() == 11) ++n;
    return n;
  };
  struct Case {
    uint32_t code;
    bool asksAgain;
  } cases[] = {{0x5B, true}, {0x72, true}, {0x70, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    // Brings the counter to its limit of 3. After a case that restarted it the count stands at 1,
    // so two rebuilds are enough; three are needed from 0.
    for (int i = 0; i < 3 && count() < 3; ++i) lib.cacheBuild(qexStoreLibInterface::Tables::Drives);
    ASSERT_EQ(count(), 3u) << "the drive has stopped being asked";
    size_t before = asked();
    _SL_EVENT_DETAIL_T e = makeEvent(0, k.code, 0x02, 0, 10, {{0, 2, 11}, {2, 1, 251}, {3, 1, 2}});
    AENCallBack(&e);
    ASSERT_EQ(delivered().size(), 1u);
    delivered().clear();
    EXPECT_EQ(asked() - before, k.asksAgain ? 1u : 0u);
    // The callback resets the count to 0 and its own rebuild then makes one failed attempt, which
    // gives 1. Without a reset the count stays at 3 and the drive is not asked.
    EXPECT_EQ(count(), k.asksAgain ? 1u : 3u);
  }
  EXPECT_NE(storelibKit::debugLog().find("Resetting retry/failure counters on PD inserted/state-change event @ [251:2]."),
            std::string::npos);
}

namespace {
// A handler that holds the callback until told to go on.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, open = false;
};
// A handler is given nothing but the event, so the gate reaches it through this global. It has to
// be set before registering and stay valid until no callback can still be in the handler.
Gate* gate = nullptr;
void waitingHandler(QEX_SAS_EVENT_DETAIL* event) {
  record(event);
  std::unique_lock<std::mutex> lock(gate->m);
  gate->entered = true;
  gate->cv.notify_all();
  gate->cv.wait(lock, [] { return gate->open; });
}
}  // namespace

TEST(StorelibEvents, UnregistrationWaitsForARunningCallback) {
  Scope scope(defaultScenario());
  qexStoreLibInterface::getInstance().cacheBuild(qexStoreLibInterface::Tables::All);
  qexSASLSIEvent& events = qexSASLSIEvent::getInstance();
  // Remembered and not assumed, since earlier tests in the same process may have left the lock in
  // either state.
  bool removing = qexSASLSIEvent::epRemoveLock.isRemoving();
  EXPECT_EQ(events.UnregisterForAEN(), 0u) << "nothing registered";
  EXPECT_EQ(scope.count(0, 2), 0u);
  EXPECT_EQ(qexSASLSIEvent::epRemoveLock.isRemoving(), removing) << "the lock is left as it was";

  Gate g;
  gate = &g;
  delivered().clear();
  ASSERT_TRUE(events.RegisterForAEN(waitingHandler));
  uint32_t id = events.registrationId();
  _SL_EVENT_DETAIL_T e = makeEvent(0, 452, 0x20, 0, 0);
  std::thread callback([&] { AENCallBack(&e); });
  bool entered = false;
  {
    std::unique_lock<std::mutex> lock(g.m);
    entered = g.cv.wait_for(lock, std::chrono::seconds(10), [&] { return g.entered; });
  }
  // Destroying a std::thread that is still joinable ends the program, so it is joined before FAIL
  // returns from the test.
  if (!entered) {
    callback.join();  // it did not reach the handler, so it has nothing to wait for
    gate = nullptr;
    FAIL() << "the callback never reached the handler";
  }
  std::future<uint32_t> unregistered = std::async(std::launch::async, [&] { return events.UnregisterForAEN(); });
  EXPECT_EQ(unregistered.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_EQ(scope.count(0, 2), 0u) << "no unregister command while the callback runs";
  {
    // The flag changes under the mutex, so the handler cannot miss the notification between
    // testing the flag and going to sleep.
    std::lock_guard<std::mutex> lock(g.m);
    g.open = true;
  }
  g.cv.notify_all();
  callback.join();
  EXPECT_EQ(unregistered.get(), 0u);
  ASSERT_EQ(scope.count(0, 2), 1u);
  EXPECT_EQ(scope.calls().back()["uniqueId"].asUInt(), id);
  EXPECT_FALSE(events.isRegistered());
  // From here every callback releases at once.
  AENCallBack(&e);
  // Still the one event from before: the late callback was turned away without reaching the
  // handler, which would have made it 2.
  EXPECT_EQ(delivered().size(), 1u);
  gate = nullptr;

  // A later registration delivers again.
  ASSERT_TRUE(events.RegisterForAEN(record));
  EXPECT_FALSE(qexSASLSIEvent::epRemoveLock.isRemoving());
  EXPECT_EQ(qexSASLSIEvent::epRemoveLock.referenceCount(), 1u);
  EXPECT_NE(events.registrationId(), id);
  AENCallBack(&e);
  EXPECT_EQ(delivered().size(), 2u);
  EXPECT_EQ(events.UnregisterForAEN(), 0u);
}

TEST(StorelibEvents, UnregistrationRetries) {
  Json::Value s = defaultScenario();
  // The first five unregister commands fail with 32777, which is 0x8009. One call makes up to
  // three attempts, so the first call uses three of the failures; the second fails twice and
  // succeeds with the sixth command.
  s["failures"] = parse(R"([ { "type": 0, "cmd": 2, "status": 32777, "calls": 5 } ])");
  Scope scope(s);
  qexStoreLibInterface::getInstance().cacheBuild(qexStoreLibInterface::Tables::All);
  qexSASLSIEvent& events = qexSASLSIEvent::getInstance();
  ASSERT_TRUE(events.RegisterForAEN(record));
  EXPECT_EQ(events.UnregisterForAEN(), 0x8009u) << "three attempts fail";
  EXPECT_EQ(scope.count(0, 2), 3u);
  EXPECT_TRUE(events.isRegistered());
  EXPECT_EQ(events.UnregisterForAEN(), 0u) << "two more failures, then the third attempt succeeds";
  EXPECT_EQ(scope.count(0, 2), 6u);
  EXPECT_FALSE(events.isRegistered());
  EXPECT_NE(storelibKit::mainLog().find("Failed to unregister AEN for LSI MR controllers on attempt #3."),
            std::string::npos);
}

#include "qexSimStorelibEvents.h"

// The good rows show that code may be a number or a hex string and that the other keys may be left
// out. Among the bad ones, [95, 2, 1] would write bytes 95 and 96, and [0, 3, 1] asks for a width
// of 3.
TEST(StorelibStandIn, EventFiles) {
  struct Case {
    const char* file;
    bool good;
  } cases[] = {
      {R"({ "code": 114, "locale": 2, "class": -1, "argType": 15, "args": [[0, 2, 10], [8, 4, 17]],
            "description": "State change" })", true},
      {R"({ "code": "0x72", "controller": 1, "status": 3 })", true},
      {R"({ "locale": 2 })", false},
      {R"({ "code": 1, "class": 200 })", false},
      {R"({ "code": 1, "args": [[95, 2, 1]] })", false},
      {R"({ "code": 1, "args": [[0, 3, 1]] })", false},
      {R"({ "code": 1, "args": [[0, 1]] })", false},
      {R"({ "code": 1, "description": 5 })", false},
      {R"([ 1 ])", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    _SL_EVENT_DETAIL_T e;
    // New in each pass, because a good file must leave it empty and text from an earlier row would
    // break that check.
    std::string why;
    EXPECT_EQ(qexSimStorelibEvents::build(parse(k.file), e, why), k.good) << why;
    EXPECT_EQ(why.empty(), k.good);
  }
  _SL_EVENT_DETAIL_T e;
  std::string why;
  ASSERT_TRUE(qexSimStorelibEvents::build(parse(cases[0].file), e, why));
  EXPECT_EQ(e.evtDetail.code, 114u);
  EXPECT_EQ(e.evtDetail.eventClass, -1);
  EXPECT_EQ(e.evtDetail.args[0], 10);
  EXPECT_EQ(e.evtDetail.args[8], 17);
  EXPECT_STREQ(e.evtDetail.description, "State change");
  // 128 characters fit only without the NUL.
  Json::Value full = parse(R"({ "code": 1 })");
  full["description"] = std::string(128, 'D');
  EXPECT_FALSE(qexSimStorelibEvents::build(full, e, why));
  full["unterminated"] = true;
  EXPECT_TRUE(qexSimStorelibEvents::build(full, e, why));
}
