// The one storelib event registration of the MegaRAID controllers: made
// again, after the old one is cancelled, when the listed controllers change;
// a failed cancellation keeps its handle and is retried before any new
// registration; and no controller mutex is held while storelib registers.
#include "qexMegaRAIDController.h"
#include "qexMegaRAIDControllerFactory.h"
#include "qexMegaRAIDEventDispatch.h"
#include "qexSASLSIEvent.h"
#include "qexStorageNotifier.h"
#include "qexUtils.h"
#include "storelibKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using storelibKit::parse;
using storelibKit::Scope;

namespace {

Json::Value controllers(int n) {
  Json::Value s = parse(qexTest::readFile(qexTest::simDir() + "/megaraid.json"));
  Json::Value first = s["controllers"][0];
  s["controllers"] = Json::Value(Json::arrayValue);
  for (int id = 0; id < n; ++id) {
    Json::Value c = first;
    c["id"] = id;
    c["serial"] = "SKC310000" + std::to_string(id + 1);
    c["pci"] = id == 0 ? "0000:18:00.0" : id == 1 ? "0000:5e:00.0" : "0000:af:00.0";
    s["controllers"].append(c);
  }
  return s;
}

// The event-sequence query of one controller fails `calls` times.
Json::Value withSequenceFailures(Json::Value s, int controller, int calls) {
  Json::Value f(Json::objectValue);
  f["type"] = 7;
  f["cmd"] = 0;
  f["controller"] = controller;
  f["status"] = 0x800A;
  f["calls"] = calls;
  s["failures"].append(f);
  return s;
}

Json::Value withUnregisterFailures(Json::Value s, int calls) {
  Json::Value f(Json::objectValue);
  f["type"] = 0;
  f["cmd"] = 2;
  f["status"] = 0x8009;
  f["calls"] = calls;
  s["failures"].append(f);
  return s;
}

// Storelib loaded, on n simulated controllers whose tables are built.
struct Host {
  explicit Host(int n) : scope(controllers(n)) {
    static bool mapped = (qexUtils::initializeSMBIOS(), qexUtils::initGeoIDMap(), true);
    (void)mapped;
    qexMegaRAIDControllerFactory::isLSILibLoaded = true;
    qexMegaRAIDController::isLSILibLoaded = true;
    qexStoreLibInterface::getInstance().cacheBuild(qexStoreLibInterface::Tables::All);
  }
  Scope scope;
};

// One pass as the SAS resource manager makes it, events switched on last.
size_t pass() {
  std::vector<IqexStorageController*> out;
  qexMegaRAIDControllerFactory::getInstance().discoverControllers(out);
  for (IqexStorageController* c : out) {
    qexStorageControllerInfo info;
    if (c->discoverInventory(info) == 0) c->enableEvents();
    c->release();
  }
  return out.size();
}

// The controllers the factory discovers, each with its inventory read
// (their events still off); empty when an inventory cannot be read.
std::vector<IqexStorageController*> discoveredWithInventory() {
  std::vector<IqexStorageController*> out;
  qexMegaRAIDControllerFactory::getInstance().discoverControllers(out);
  for (IqexStorageController* c : out) {
    qexStorageControllerInfo info;
    if (c->discoverInventory(info) != 0) {
      for (IqexStorageController* d : out) d->release();
      return {};
    }
  }
  return out;
}

// The registration and unregistration commands from call `from` on, in order.
struct EventCall {
  int cmd;  // 1 register, 2 unregister
  uint32_t status, uniqueId;
  Json::Value registered, from;  // a registration's controllers and their first sequence numbers
};
std::vector<EventCall> eventCalls(Scope& scope, size_t from = 0) {
  std::vector<EventCall> list;
  const std::vector<Json::Value> all = scope.calls();
  for (size_t i = from; i < all.size(); ++i) {
    const Json::Value& c = all[i];
    if (c["type"].asInt() != 0 || (c["cmd"].asInt() != 1 && c["cmd"].asInt() != 2)) continue;
    list.push_back({c["cmd"].asInt(), c["status"].asUInt(), c["uniqueId"].asUInt(), c["registered"], c["from"]});
  }
  return list;
}

Json::Value ids(std::initializer_list<int> list) {
  Json::Value v(Json::arrayValue);
  for (int id : list) v.append(Json::UInt(id));
  return v;
}

// The controllers that the registration storelib holds asks events of.
Json::Value heldByStorelib(const Scope& scope) {
  Json::Value v(Json::arrayValue);
  const qexSimStorelib::Registration held = scope.registration();
  if (held.active)
    for (const auto& entry : held.from) v.append(Json::UInt(entry.first));
  return v;
}

// The calls cancelled the registration held, then made one over the given
// controllers; the new one's unique id.
uint32_t expectReplaced(const std::vector<EventCall>& calls, uint32_t held, const Json::Value& over) {
  EXPECT_EQ(calls.size(), 2u);
  if (calls.size() != 2) return 0;
  EXPECT_EQ(calls[0].cmd, 2);
  EXPECT_EQ(calls[0].uniqueId, held);
  EXPECT_EQ(calls[0].status, 0u);
  EXPECT_EQ(calls[1].cmd, 1);
  EXPECT_EQ(calls[1].registered, over);
  return calls[1].uniqueId;
}

// The numbered events the controllers raise, in order.
struct Rmc {
  Rmc() {
    saved = qexStorageNotifier::setSink(qexStorageNotifierSink{});
    qexStorageNotifierSink s = saved;
    s.event = [this](int id, const std::string&, bool, qexInventoryBase&) { events.push_back(id); };
    s.eventWithoutLocation = [this](int id, bool, qexInventoryBase&) { events.push_back(id); };
    s.invalidate = [] {};
    s.pushOnBuild = [] {};
    qexStorageNotifier::setSink(s);
  }
  ~Rmc() { qexStorageNotifier::setSink(saved); }
  std::vector<int> events;
  qexStorageNotifierSink saved;
};

// A controller event of controller 0: fatal (398 from a controller that is
// OK) or running (397 from one that is not).
_SL_EVENT_DETAIL_T controllerEvent(bool fatal) {
  _SL_EVENT_DETAIL_T e{};
  e.ctrlId = 0;
  e.evtDetail.code = fatal ? 15 : 452;
  e.evtDetail.locale = 0x20;
  e.evtDetail.eventClass = fatal ? 3 : 0;
  std::strncpy(e.evtDetail.description, fatal ? "Controller encountered a fatal error" : "Controller running",
               sizeof e.evtDetail.description - 1);
  return e;
}

}  // namespace

TEST(MegaRAIDRegistration, FollowsTheListedControllersAndKeepsAFailedCancellation) {
  Host host(1);
  Scope& scope = host.scope;
  qexSASLSIEvent& events = qexSASLSIEvent::getInstance();
  ASSERT_EQ(pass(), 1u);
  std::vector<EventCall> calls = eventCalls(scope);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].registered, ids({0}));
  const uint32_t first = calls[0].uniqueId;

  // A second controller appears: the old registration is cancelled, then
  // one registration covers both; later passes leave it alone.
  size_t mark = scope.calls().size();
  scope.setScenario(controllers(2));
  pass();
  EXPECT_EQ(pass(), 2u);
  pass();
  const uint32_t second = expectReplaced(eventCalls(scope, mark), first, ids({0, 1}));
  EXPECT_EQ(events.registrationId(), second);
  EXPECT_EQ(scope.mismatches(), 0u);

  // Both controllers go and every cancellation fails (three attempts at each
  // removal): the handle and the flag stay.
  mark = scope.calls().size();
  scope.setScenario(withUnregisterFailures(controllers(0), 6));
  pass();
  EXPECT_EQ(pass(), 0u);
  calls = eventCalls(scope, mark);
  ASSERT_EQ(calls.size(), 6u);
  for (const EventCall& c : calls) EXPECT_EQ(c.cmd, 2);
  EXPECT_TRUE(events.isRegistered());
  EXPECT_EQ(events.registrationId(), second);

  // A controller comes back while the cancellation still fails: it is
  // retried, and nothing is registered beside the held one.
  mark = scope.calls().size();
  scope.setScenario(withUnregisterFailures(controllers(1), 3));
  EXPECT_EQ(pass(), 1u);
  calls = eventCalls(scope, mark);
  ASSERT_EQ(calls.size(), 3u);
  for (const EventCall& c : calls) EXPECT_EQ(c.cmd, 2);
  EXPECT_EQ(events.registrationId(), second);
  EXPECT_NE(storelibKit::mainLog().find("could not be cancelled; not registering again."), std::string::npos);

  // Next pass the retry succeeds: the held one goes first, then the new one,
  // which starts afresh (the old one was given up with the controllers):
  // at the newest event, not where the old one stopped.
  scope.raise(controllerEvent(true));
  scope.raise(controllerEvent(false));
  mark = scope.calls().size();
  pass();
  calls = eventCalls(scope, mark);
  expectReplaced(calls, second, ids({0}));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].from, ids({1002}));
  EXPECT_TRUE(qexSASLSIEvent::getInstance().isRegistered());
  EXPECT_FALSE(qexSASLSIEvent::epRemoveLock.isRemoving()) << "the new registration delivers";
  EXPECT_EQ(scope.mismatches(), 0u);
  qexMegaRAIDControllerFactory::getInstance().shutdownFactory();
  EXPECT_FALSE(qexSASLSIEvent::getInstance().isRegistered());
}

// A controller skipped because its event sequence could not be read is not
// covered: the next controller that switches its events on registers again
// over every listed controller, and after that nothing is registered again.
TEST(MegaRAIDRegistration, AControllerSkippedAtRegistrationIsTriedAgain) {
  Host host(3);
  Scope& scope = host.scope;
  scope.setScenario(withSequenceFailures(controllers(3), 1, 2));
  qexMegaRAIDControllerFactory& factory = qexMegaRAIDControllerFactory::getInstance();
  std::vector<IqexStorageController*> out = discoveredWithInventory();
  ASSERT_EQ(out.size(), 3u);
  qexSASLSIEvent& events = qexSASLSIEvent::getInstance();
  size_t mark = scope.calls().size();
  EXPECT_TRUE(out[0]->enableEvents());
  std::vector<EventCall> calls = eventCalls(scope, mark);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].registered, ids({0, 2})) << "the first and the third, in that order";
  EXPECT_EQ(heldByStorelib(scope), ids({0, 2}));

  mark = scope.calls().size();
  EXPECT_TRUE(out[1]->enableEvents());
  EXPECT_TRUE(eventCalls(scope, mark).empty()) << "the second still unreadable: the registration held is kept";
  EXPECT_EQ(events.registrationId(), calls[0].uniqueId);

  mark = scope.calls().size();
  EXPECT_TRUE(out[1]->enableEvents());
  expectReplaced(eventCalls(scope, mark), calls[0].uniqueId, ids({0, 1, 2}));
  EXPECT_EQ(heldByStorelib(scope), ids({0, 1, 2}));
  mark = scope.calls().size();
  EXPECT_TRUE(out[2]->enableEvents());
  EXPECT_TRUE(eventCalls(scope, mark).empty()) << "covered: nothing registered again";
  EXPECT_EQ(scope.mismatches(), 0u);
  for (IqexStorageController* c : out) c->release();
  factory.shutdownFactory();
  EXPECT_FALSE(events.isRegistered());
}

namespace {
// A library that, while it registers, waits for its event thread to finish
// an event the thread is delivering under the library's own delivery lock.
// The wait is bounded, so a registration made under a lock the event's
// handling needs shows as a timed-out wait rather than a hung test.
struct DeliveringLibrary {
  std::timed_mutex delivery;
  std::mutex m;
  std::condition_variable cv;
  bool inside = false;
  bool timedOut = false;
  std::thread eventThread;
  _SL_EVENT_DETAIL_T event{};
};
DeliveringLibrary* library = nullptr;

extern "C" uint32_t deliveringEntry(_SL_LIB_CMD_PARAM_T* param) {
  uint32_t status = storelibKit::entry(param);
  if (param->cmdType != 0 || param->cmd != 1 || status != 0) return status;
  DeliveringLibrary& lib = *library;
  lib.eventThread = std::thread([&lib] {
    std::lock_guard<std::timed_mutex> held(lib.delivery);
    {
      std::lock_guard<std::mutex> g(lib.m);
      lib.inside = true;
    }
    lib.cv.notify_all();
    AENCallBack(&lib.event);
  });
  {
    std::unique_lock<std::mutex> g(lib.m);
    if (!lib.cv.wait_for(g, std::chrono::seconds(10), [&lib] { return lib.inside; })) return status;
  }
  if (lib.delivery.try_lock_for(std::chrono::seconds(5)))
    lib.delivery.unlock();
  else
    lib.timedOut = true;
  return status;
}
}  // namespace

TEST(MegaRAIDRegistration, NoControllerMutexHeldWhileStorelibRegisters) {
  Host host(1);
  qexMegaRAIDControllerFactory& factory = qexMegaRAIDControllerFactory::getInstance();
  std::vector<IqexStorageController*> out;
  factory.discoverControllers(out);
  ASSERT_EQ(out.size(), 1u);
  qexStorageControllerInfo info;
  ASSERT_EQ(out[0]->discoverInventory(info), 0);

  DeliveringLibrary lib;
  library = &lib;
  // A controller event of that controller: its dispatch takes the
  // controller's mutex to match the serial number.
  lib.event.ctrlId = 0;
  lib.event.evtDetail.code = 452;
  lib.event.evtDetail.locale = 0x20;
  std::strncpy(lib.event.evtDetail.description, "Controller event", sizeof lib.event.evtDetail.description);
  qexStoreLibInterface::pfnProcessLibCommandMR = deliveringEntry;
  qexStoreLibInterface::pfnProcessLibCommand = deliveringEntry;
  EXPECT_TRUE(out[0]->enableEvents());
  if (lib.eventThread.joinable()) lib.eventThread.join();
  EXPECT_TRUE(lib.inside) << "the library delivered during the registration";
  EXPECT_FALSE(lib.timedOut) << "the registration waited for an event that waited for the controller's mutex";
  EXPECT_TRUE(out[0]->isEventsEnabled());
  library = nullptr;
  out[0]->release();
  factory.shutdownFactory();
}

namespace {
// A library that, while it registers for the first time, has a second
// caller ask for a registration from another thread, and goes on once that
// caller waits for its turn, or once it reaches the library itself (which
// it must not while the first registration is not recorded). The wait is
// bounded: a registration made under a lock the second caller needs to
// reach its turn shows as a timed-out wait rather than a hung test.
struct SecondCaller {
  qexSASLSIEvent* events = nullptr;
  std::thread thread;
  std::mutex m;
  std::condition_variable cv;
  bool waiting = false;     // the second caller waits for its turn
  bool inLibrary = false;   // the second caller called the library
  bool timedOut = false;
  std::atomic<int> registrations{0};  // a second registration would count on another thread
};
SecondCaller* second = nullptr;
thread_local bool onSecondCaller = false;

void noteSecond(bool SecondCaller::*what) {
  std::lock_guard<std::mutex> g(second->m);
  second->*what = true;
  second->cv.notify_all();
}

// The registration state as the product keeps it, telling when a caller
// finds another change in progress.
class WatchedEvents : public qexSASLSIEvent {
 protected:
  void waitingForTurn() override { noteSecond(&SecondCaller::waiting); }
};

extern "C" uint32_t secondCallerEntry(_SL_LIB_CMD_PARAM_T* param) {
  if (onSecondCaller) noteSecond(&SecondCaller::inLibrary);
  if (param->cmdType == 0 && param->cmd == 1 && second->registrations++ == 0) {
    SecondCaller& s = *second;
    s.thread = std::thread([&s] {
      onSecondCaller = true;
      s.events->registerUnlessCovered(handleEvent);
    });
    std::unique_lock<std::mutex> g(s.m);
    if (!s.cv.wait_for(g, std::chrono::seconds(10), [&s] { return s.waiting || s.inLibrary; })) s.timedOut = true;
  }
  return storelibKit::entry(param);
}
}  // namespace

// Two callers asking for the registration at once (two controllers
// switching their events on) share one: the second waits for the first to
// be recorded, then finds it covers both.
TEST(MegaRAIDRegistration, OneRegistrationForTwoCallersAtOnce) {
  Host host(2);
  ASSERT_FALSE(qexSASLSIEvent::getInstance().isRegistered()) << "nothing held from an earlier case";
  WatchedEvents events;
  SecondCaller s;
  s.events = &events;
  second = &s;
  qexStoreLibInterface::pfnProcessLibCommandMR = secondCallerEntry;
  qexStoreLibInterface::pfnProcessLibCommand = secondCallerEntry;
  size_t mark = host.scope.calls().size();
  EXPECT_TRUE(events.registerUnlessCovered(handleEvent));
  if (s.thread.joinable()) s.thread.join();
  qexStoreLibInterface::pfnProcessLibCommandMR = storelibKit::entry;
  qexStoreLibInterface::pfnProcessLibCommand = storelibKit::entry;
  second = nullptr;
  EXPECT_FALSE(s.timedOut) << "the second caller neither waited for its turn nor reached the library";
  EXPECT_TRUE(s.waiting) << "the second caller waited for the first registration to be recorded";
  std::vector<EventCall> calls = eventCalls(host.scope, mark);
  ASSERT_EQ(calls.size(), 1u) << "one registration, none cancelled";
  EXPECT_EQ(calls[0].cmd, 1);
  EXPECT_EQ(calls[0].registered, ids({0, 1}));
  EXPECT_EQ(events.registrationId(), calls[0].uniqueId);
  EXPECT_EQ(heldByStorelib(host.scope), ids({0, 1}));
  EXPECT_EQ(events.UnregisterForAEN(), 0u);
  EXPECT_FALSE(events.isRegistered());
}

namespace {
// Raises, at the first cancellation of the registration held, controller 0
// running again just before the library takes the command (storelib still
// delivers it, to a callback being removed) and a fatal fault just after it
// (while nothing is registered, or while the cancellation failed).
Scope* window = nullptr;
bool windowRaised = false;
extern "C" uint32_t windowEntry(_SL_LIB_CMD_PARAM_T* param) {
  const bool cancel = param->cmdType == 0 && param->cmd == 2 && !windowRaised;
  if (cancel) {
    windowRaised = true;
    window->raise(controllerEvent(false));
    window->deliverDue();
  }
  uint32_t status = storelibKit::entry(param);
  if (cancel) window->raise(controllerEvent(true));
  return status;
}
}  // namespace

Json::Value withRegistrationFailure(Json::Value s) {
  Json::Value f(Json::objectValue);
  f["type"] = 0;
  f["cmd"] = 1;
  f["status"] = 0x8009;
  f["calls"] = 1;
  s["failures"].append(f);
  return s;
}

// A registration replaced for one that also covers a controller skipped
// before loses none of the events raised meanwhile, also when the first
// attempt at the replacement fails and the next caller makes it: the
// controllers it covered are asked again from the event after the last one
// delivered (the newly covered one from its newest), and those events reach
// the RMC.
TEST(MegaRAIDRegistration, EventsRaisedWhileTheRegistrationIsReplacedArrive) {
  struct Case {
    const char* name;
    Json::Value replacing;  // the scenario while the registration is replaced
    size_t handedBetween;   // events storelib hands over between a failed attempt and the next
    size_t commands;        // registration and cancellation commands of the replacement
  } cases[] = {
      {"cancelled and made at once", controllers(2), 0, 2},
      {"its cancellation failing first", withUnregisterFailures(controllers(2), 3), 1, 5},
      {"the new registration refused first", withRegistrationFailure(controllers(2)), 0, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Host host(2);
    Scope& scope = host.scope;
    scope.setScenario(withSequenceFailures(controllers(2), 1, 1));
    std::vector<IqexStorageController*> out = discoveredWithInventory();
    ASSERT_EQ(out.size(), 2u);
    Rmc rmc;
    size_t mark = scope.calls().size();
    EXPECT_TRUE(out[0]->enableEvents());
    std::vector<EventCall> calls = eventCalls(scope, mark);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].registered, ids({0}));
    EXPECT_EQ(calls[0].from, ids({1000})) << "a new registration starts at the newest";
    const uint32_t first = calls[0].uniqueId;

    scope.raise(controllerEvent(true));  // 1001
    EXPECT_EQ(scope.deliverDue(), 1u);
    EXPECT_EQ(rmc.events, std::vector<int>({398}));

    scope.setScenario(k.replacing);
    window = &scope;
    windowRaised = false;
    qexStoreLibInterface::pfnProcessLibCommandMR = windowEntry;
    qexStoreLibInterface::pfnProcessLibCommand = windowEntry;
    mark = scope.calls().size();
    EXPECT_TRUE(out[1]->enableEvents());
    if (k.commands > 2) {
      EXPECT_EQ(scope.deliverDue(), k.handedBetween) << "what storelib hands to a callback being removed";
      EXPECT_TRUE(out[1]->enableEvents());
    }
    qexStoreLibInterface::pfnProcessLibCommandMR = storelibKit::entry;
    qexStoreLibInterface::pfnProcessLibCommand = storelibKit::entry;
    window = nullptr;
    calls = eventCalls(scope, mark);
    ASSERT_EQ(calls.size(), k.commands);
    size_t cancelled = 0;
    for (const EventCall& c : calls)
      if (c.cmd == 2 && c.status == 0 && c.uniqueId == first) ++cancelled;
    EXPECT_EQ(cancelled, 1u);
    const EventCall& made = calls.back();
    EXPECT_EQ(made.cmd, 1);
    EXPECT_EQ(made.status, 0u);
    EXPECT_EQ(made.registered, ids({0, 1}));
    EXPECT_EQ(made.from, ids({1002, 1000})) << "controller 0 after its last event delivered, 1 at its newest";
    EXPECT_EQ(scope.deliverDue(), 2u) << "the two events of the window, each once";
    EXPECT_EQ(rmc.events, std::vector<int>({398, 397, 398}));
    EXPECT_EQ(scope.mismatches(), 0u);
    for (IqexStorageController* c : out) c->release();
    qexMegaRAIDControllerFactory::getInstance().shutdownFactory();
    EXPECT_FALSE(qexSASLSIEvent::getInstance().isRegistered());
  }
}

namespace {
// Raises an event of controller 0 as soon as the library has accepted the
// first registration it sees, and delivers it before the command returns,
// as storelib's own thread may.
bool deliveredDuringRegistration = false;
extern "C" uint32_t deliverAtOnceEntry(_SL_LIB_CMD_PARAM_T* param) {
  uint32_t status = storelibKit::entry(param);
  if (param->cmdType == 0 && param->cmd == 1 && status == 0 && !deliveredDuringRegistration) {
    deliveredDuringRegistration = true;
    window->raise(controllerEvent(false));
    window->deliverDue();
  }
  return status;
}
}  // namespace

// An event storelib delivers while the registration command is still in
// progress counts as taken: the next replacement does not ask for it again.
TEST(MegaRAIDRegistration, AnEventTakenDuringTheRegistrationCommandIsNotAskedForAgain) {
  Host host(3);
  Scope& scope = host.scope;
  scope.setScenario(withSequenceFailures(withSequenceFailures(controllers(3), 1, 1), 2, 2));
  std::vector<IqexStorageController*> out = discoveredWithInventory();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(out[0]->enableEvents());  // controller 0 alone
  window = &scope;
  deliveredDuringRegistration = false;
  qexStoreLibInterface::pfnProcessLibCommandMR = deliverAtOnceEntry;
  qexStoreLibInterface::pfnProcessLibCommand = deliverAtOnceEntry;
  EXPECT_TRUE(out[1]->enableEvents());  // 0 and 1; controller 0's event 1001 taken during the command
  qexStoreLibInterface::pfnProcessLibCommandMR = storelibKit::entry;
  qexStoreLibInterface::pfnProcessLibCommand = storelibKit::entry;
  window = nullptr;
  EXPECT_TRUE(deliveredDuringRegistration);
  size_t mark = scope.calls().size();
  EXPECT_TRUE(out[2]->enableEvents());  // all three
  std::vector<EventCall> calls = eventCalls(scope, mark);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].registered, ids({0, 1, 2}));
  EXPECT_EQ(calls[1].from, ids({1002, 1000, 1000}));
  EXPECT_EQ(scope.deliverDue(), 0u) << "nothing delivered twice";
  EXPECT_EQ(scope.mismatches(), 0u);
  for (IqexStorageController* c : out) c->release();
  qexMegaRAIDControllerFactory::getInstance().shutdownFactory();
}
