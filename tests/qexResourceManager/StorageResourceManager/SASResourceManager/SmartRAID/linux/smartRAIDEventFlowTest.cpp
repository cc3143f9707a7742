// SmartRAID event registration, removal and delivery through the
// storage-core stand-ins: the queue the configuration selects (QEX_SR_QUEUE
// is the index the library must see), library failures, the back-online and
// offline events, and events dropped into the stand-in's spool folder that
// reach the controller through the sink.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "genericKit.h"
#include "qexSmartRAIDControllerFactory.h"
#include "qexStorageCoreInterface.h"
#include "smartRAIDEventKit.h"
#include "srLockProbe.h"
#include "storageCoreHost.h"

using namespace qexTest;

namespace {

// The library's event-queue entry points, each in place of the real one
// while a test runs: before forwarding, another thread delivers an event to
// the controller (taking its mutex), as a library whose event thread calls
// the sink while it registers or stops a queue would.
struct QueueCallProbe {
  // The replacement entry points are plain functions and cannot capture anything, so the
  // controller and the findings are kept in statics they can reach.
  static SRProbe*& controller() {
    static SRProbe* c = nullptr;
    return c;
  }
  // Names the library calls during which a delivery did not finish in time. An empty list means
  // the mutex was free each time.
  static std::vector<std::string>& blocked() {
    static std::vector<std::string> b;
    return b;
  }
  static void deliverOnAnotherThread(const char* during) {
    SRProbe* c = controller();
    // The pointer is captured by value because a blocked delivery can outlast this function. The
    // tests call waitForTakers() before they let go of the controller.
    bool in = takenWithin([c] {
      _ControllerEvent e = makeEvent(LibraryEvent(7, 0, 0));  // a class that is only logged
      c->analyzeAndGenerateEvent(&e);
    });
    if (!in) blocked().push_back(during);
  }
};

// Replaces one library entry for the length of a scope. The destructor puts the old one back even
// when an ASSERT leaves the test early; otherwise later tests would still call the replacement.
template <typename Entry>
struct Swap {
  Swap(Entry& slot, Entry replacement) : slot(slot), saved(slot) { slot = replacement; }
  ~Swap() { slot = saved; }
  Entry& slot;
  Entry saved;
};

// Joins the product log and the debug log, so a check need not know which of the two a message
// went to.
std::string logs() { return productLog() + readFile(hostRoot() + "/var/log/ozrqex/qexdebug.log"); }

// Drops one event file into the stand-in's spool folder (written aside,
// then renamed, so that the event thread never reads half a file) and waits
// until the stand-in has handled it.
bool dropEvent(const std::string& name, const std::string& json) {
  std::string folder = simDir() + "/storagecore-events";
  mkdir(folder.c_str(), 0755);
  writeFile(folder + "/" + name + ".tmp", json);
  std::rename((folder + "/" + name + ".tmp").c_str(), (folder + "/" + name + ".json").c_str());
  // Waits at most 100 times 50 ms, about 5 seconds. "Dropped" counts as handled too, so callers
  // check separately whether the event arrived. Each name can be used only once per log, since an
  // old line for the same name would end the wait at once.
  for (int i = 0; i < 100; i++) {
    std::string log = scLog();
    if (log.find("event " + name + ".json delivered") != std::string::npos ||
        log.find("event " + name + ".json dropped") != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class SREventFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    sci = qexStorageCoreInterface::getInstance();
    ASSERT_TRUE(sci->Initialize());
    use("");
  }
  void TearDown() override {
    // Google Test also runs TearDown when SetUp has failed, and then there may be no probe yet.
    // The probe is released before the records because it was built on one of them.
    if (probe) probe->release();
    for (auto* r : records) r->release();
  }
  // The stand-in's one controller, with these extra fields, as a probe.
  void use(const std::string& more) {
    // A test may call this several times, so the previous controller and its records are given
    // back first.
    if (probe) probe->release();
    for (auto* r : records) r->release();
    setControllers(controller("0:194:0.0", "FLOW", "\"clockOffset\": 100" + (more.empty() ? "" : ", " + more)));
    // The controller list was just rewritten, so the cache has to be rebuilt before the records
    // are fetched from it.
    sci->cacheBuild();
    records = sci->getControllerCollection();
    ASSERT_EQ(records.size(), 1u);
    probe = new SRProbe(records[0]);
    // The second flag matters for the events: with true, enabling reports nothing, while
    // LateControllerReportsItselfOnlineOnce passes false and expects the back-online events.
    probe->setNew(true, true);  // found on the first discovery pass
    probe->record().setState(QEX_STATE_RUNNING);
    probe->record().setHealth(QEX_HEALTH_OK);
  }
  // One controller, two drives and one volume made of both explain the four event ids that the
  // tests expect when all of them go offline or come back.
  void withDrivesAndVolumes() {
    probe->drives() = {srDrive("D1", "CN0:1:1", QEX_STATE_RUNNING, QEX_HEALTH_OK),
                       srDrive("D2", "CN0:1:2", QEX_STATE_RUNNING, QEX_HEALTH_OK)};
    probe->volumes().push_back(srVolume("1", QEX_STATE_OPTIMAL, QEX_HEALTH_OK, {"D1", "D2"}));
  }
  std::string cda() { return std::to_string(headerId(records[0]->cda)); }
  // Reads the 64-bit id stored 24 bytes before the block. That is valid only for blocks handed out
  // by the simulated library, which logs this id in place of an address.
  static uint64_t headerId(void* block) { return reinterpret_cast<uint64_t*>(block)[-3]; }

  // As a member it exists before SetUp and until after TearDown, so events raised while the
  // fixture builds or releases a controller are recorded as well.
  NotifierRecorder rec;
  qexStorageCoreInterface* sci = nullptr;
  std::vector<SCI_CONTROLLER_METADATA*> records;
  SRProbe* probe = nullptr;
};

}  // namespace

TEST_F(SREventFlow, RegistrationOnceWithTheConfiguredQueue) {
  int before = countOf(scLog(), "call SA_RegisterEventSink");
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  ASSERT_TRUE(probe->enableEvents());
  // 7 means that all three low flag bits are set, which is the fully registered state; 0 means
  // that none is.
  EXPECT_EQ(probe->flags(), 7u);
  EXPECT_NE(scLog().find("call SA_StartEventQueue cda=" + cda() + " index=" + env("QEX_SR_QUEUE")), std::string::npos);
  EXPECT_NE(scLog().find("call SA_RegisterEventSink cda=" + cda() + " param=null"), std::string::npos);
  // The simulated clock runs 100 seconds ahead. The tolerance allows for a second passing between
  // the two clock readings.
  EXPECT_NEAR(static_cast<double>(probe->getControllerClockOffset()), 100.0, 1.0);
  EXPECT_NEAR(static_cast<double>(probe->getEventRegistrationTimestamp()), static_cast<double>(now), 2.0);
  if (env("QEX_SR_QUEUE") == "3") {
    EXPECT_NE(logs().find("MicrochipEventQueueIndex value (3) is more than 2."), std::string::npos);
  }
  // The second enableEvents must succeed without registering again. Moving the time stamp forward
  // would make events raised in between look older than the registration.
  int64_t registered = probe->getEventRegistrationTimestamp();
  EXPECT_TRUE(probe->enableEvents());
  EXPECT_EQ(countOf(scLog(), "call SA_RegisterEventSink"), before + 1) << "registered once";
  EXPECT_EQ(probe->getEventRegistrationTimestamp(), registered);
  EXPECT_NE(logs().find("Events already enabled for controller with CDA 0x"), std::string::npos);
  EXPECT_TRUE(rec.ids().empty()) << "found on the first pass: no back-online events";
  int stops = countOf(scLog(), "call SA_StopEventQueue");
  EXPECT_TRUE(probe->disableEvents());
  EXPECT_EQ(probe->flags(), 0u);
  EXPECT_TRUE(probe->disableEvents());
  EXPECT_EQ(countOf(scLog(), "call SA_StopEventQueue"), stops + 1) << "the second found events disabled";
}

TEST_F(SREventFlow, NoControllerLockAcrossTheEventQueueCalls) {
  using Start = decltype(sci->SA_StartEventQueue);
  using Register = decltype(sci->SA_RegisterEventSink);
  using Stop = decltype(sci->SA_StopEventQueue);
  // The lambdas below must convert to function pointers and so cannot capture. Statics hold the
  // real entries, and they are read before the swaps put the replacements in place.
  static Start realStart = sci->SA_StartEventQueue;
  static Register realRegister = sci->SA_RegisterEventSink;
  static Stop realStop = sci->SA_StopEventQueue;
  Swap<Start> start(sci->SA_StartEventQueue, [](void* cda, unsigned char queue) -> unsigned char {
    QueueCallProbe::deliverOnAnotherThread("SA_StartEventQueue");
    return realStart(cda, queue);
  });
  Swap<Register> reg(sci->SA_RegisterEventSink, [](void* cda, qexScEventCallback sink, void* param) -> unsigned char {
    QueueCallProbe::deliverOnAnotherThread("SA_RegisterEventSink");
    return realRegister(cda, sink, param);
  });
  Swap<Stop> stop(sci->SA_StopEventQueue, [](void* cda) -> unsigned char {
    QueueCallProbe::deliverOnAnotherThread("SA_StopEventQueue");
    return realStop(cda);
  });
  // The replacements use this controller from the first library call on, so it has to be set
  // before events are enabled.
  QueueCallProbe::controller() = probe;
  QueueCallProbe::blocked().clear();
  withDrivesAndVolumes();
  ASSERT_TRUE(probe->enableEvents());
  EXPECT_EQ(probe->flags(), 7u);
  EXPECT_TRUE(probe->disableEvents());
  ASSERT_TRUE(probe->enableEvents());
  probe->acquire();
  probe->processDeviceRemoval();  // stops the queue on its way
  // The recorder was not cleared in this test, so these ids, one for the controller, two for the
  // drives and one for the volume, also show that enabling and disabling reported nothing.
  EXPECT_EQ(rec.ids(), (std::vector<int>{398, 538, 538, 681}));
  // Lets any delivery that was blocked run to its end before the findings are compared and the
  // fixture releases the controller.
  waitForTakers();
  EXPECT_EQ(QueueCallProbe::blocked(), std::vector<std::string>{})
      << "the controller's mutex was held across these library calls";
  // One stop comes from disableEvents and one from the removal.
  EXPECT_EQ(countOf(scLog(), "call SA_StopEventQueue cda=" + cda()), 2);
}

// A registration asked for on another thread while the library is still
// starting the queue for the first is refused, not made twice.
TEST_F(SREventFlow, OneRegistrationAtATime) {
  using Start = decltype(sci->SA_StartEventQueue);
  static Start realStart = sci->SA_StartEventQueue;
  static SRProbe* target = nullptr;
  static int starts;
  static std::atomic<bool> secondEnabled;
  static bool secondReturned;
  // Statics keep their values when the test is repeated in one process, so they are set again
  // here. secondEnabled starts as true, so only a second call that really returned false can
  // satisfy the check below.
  starts = 0;
  secondEnabled = true;
  secondReturned = false;
  Swap<Start> start(sci->SA_StartEventQueue, [](void* cda, unsigned char queue) -> unsigned char {
    // Only the first start asks for another registration. If that one got through to the library
    // too, it would count a second start but not set off a third.
    if (starts++ == 0) secondReturned = takenWithin([] { secondEnabled = target->enableEvents(); });
    return realStart(cda, queue);
  });
  target = probe;
  int registers = countOf(scLog(), "call SA_RegisterEventSink");
  ASSERT_TRUE(probe->enableEvents());
  waitForTakers();
  EXPECT_TRUE(secondReturned) << "the second registration waited for the first";
  EXPECT_FALSE(secondEnabled) << "the first registration was still under way";
  EXPECT_EQ(starts, 1) << "the queue was started once";
  EXPECT_EQ(countOf(scLog(), "call SA_RegisterEventSink") - registers, 1);
  EXPECT_EQ(probe->flags(), 7u);
}

TEST_F(SREventFlow, LibraryFailures) {
  // A queue that does not start must keep the sink from being registered, hence 0 calls. A failed
  // registration comes after the start, hence 1 call, and it still has to leave the flags at 0.
  struct Case {
    const char* results;
    bool enabled;
    int registers;
  } cases[] = {{"\"SA_StartEventQueue\": 5", false, 0}, {"\"SA_RegisterEventSink\": 7", false, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.results);
    use(std::string("\"results\": {") + k.results + "}");
    int before = countOf(scLog(), "call SA_RegisterEventSink");
    EXPECT_EQ(probe->enableEvents(), k.enabled);
    EXPECT_EQ(probe->flags(), 0u);
    EXPECT_EQ(countOf(scLog(), "call SA_RegisterEventSink") - before, k.registers);
  }
  EXPECT_NE(logs().find("Failed to start event queue on controller with CDA 0x"), std::string::npos);
  // The message carries the configured index, which is 256 unless QEX_SR_QUEUE is 3.
  std::string configured = env("QEX_SR_QUEUE") == "3" ? "3" : "256";
  EXPECT_NE(logs().find("@ logIndex " + configured + ". (ret: 0x05)"), std::string::npos);
  EXPECT_NE(logs().find(". (ret: 0x07)"), std::string::npos);
  use("\"results\": {\"SA_StopEventQueue\": 2}");
  ASSERT_TRUE(probe->enableEvents());
  EXPECT_FALSE(probe->disableEvents());
  // With the flags kept, the controller still counts as registered, in line with a queue that is
  // still running.
  EXPECT_EQ(probe->flags(), 7u) << "flags stay when the queue did not stop";
}

TEST_F(SREventFlow, LateControllerReportsItselfOnlineOnce) {
  withDrivesAndVolumes();
  probe->setNew(true, false);
  ASSERT_TRUE(probe->enableEvents());
  EXPECT_EQ(rec.ids(), (std::vector<int>{397, 540, 540, 683}));
  for (const auto& e : rec.events) EXPECT_EQ(e.data["EventInfo"].asString(), "The SmartRAID storage controller is online.");
  rec.clear();
  // Enabling again must not report the controller online a second time.
  EXPECT_TRUE(probe->enableEvents());
  EXPECT_TRUE(rec.ids().empty());
}

TEST_F(SREventFlow, RemovalMarksEverythingOffline) {
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "events enabled" : "events never enabled");
    use("");
    withDrivesAndVolumes();
    if (enabled) {
      ASSERT_TRUE(probe->enableEvents());
    }
    rec.clear();
    probe->acquire();
    probe->processDeviceRemoval();
    // Offline events are reported only if events had been enabled. The states, drives and volume
    // checked below go offline in both rounds.
    EXPECT_EQ(rec.ids(), enabled ? (std::vector<int>{398, 538, 538, 681}) : std::vector<int>{});
    for (const auto& e : rec.events)
      EXPECT_EQ(e.data["EventInfo"].asString(),
                "The SmartRAID storage controller is offline. This may have been caused by controller driver unload.");
    EXPECT_EQ(probe->record().getState(), QEX_STATE_OFFLINE);
    for (const auto& d : probe->drives()) EXPECT_EQ(d.getHealth(), QEX_HEALTH_CRITICAL);
    for (const auto& d : probe->previousDrives()) EXPECT_EQ(d.getState(), QEX_STATE_OFFLINE);
    EXPECT_EQ(probe->volumes()[0].getHealth(), QEX_HEALTH_CRITICAL);
    EXPECT_EQ(probe->flags(), 0u);
    EXPECT_FALSE(probe->enableEvents()) << "a removed controller refuses events";
    EXPECT_FALSE(probe->disableEvents());
    // The test's own acquire was used up by the removal. The one reference left is the one the
    // fixture gives back.
    EXPECT_EQ(probe->referenceCount(), 1u);
  }
}

TEST_F(SREventFlow, InsertionRereadsTheDriveFromTheLibrary) {
  std::string drives =
      "\"drives\": [{\"index\": 4, \"basicInfo\": \"0x21\", \"model\": \"SEAGATE ST600MM0009\", "
      "\"serial\": \"NEW1\", \"firmware\": \"N003\", \"vendor\": \"SEAGATE\", \"size\": 600127266816, "
      "\"status\": 0, \"location\": \"CN1:1:5\", \"connector\": 1}]";
  use(drives);
  // Another drive is recorded in the same bay, CN1:1:5, as offline and critical. The event names
  // that bay and index 4, the index under which the library now lists NEW1.
  probe->drives() = {srDrive("OLD1", "CN1:1:5", QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL)};
  probe->event({1, 0, 1, removalBytes(1, 1, 5, 4), "Drive inserted"});
  ASSERT_EQ(probe->drives().size(), 1u);
  EXPECT_EQ(probe->drives()[0].getSerialNumber(), "NEW1") << "reread from the library";
  EXPECT_EQ(rec.ids(), std::vector<int>{540}) << "the last reported health (Critical) was kept";
  EXPECT_EQ(rec.pushes, 1) << "another drive in the bay";
  EXPECT_EQ(rec.invalidations, 1);
  // The same drive again: nothing changed, nothing to push.
  rec.clear();
  // The record is healthy by now and holds the same serial number, so neither the health nor the
  // drive differs from the last report.
  probe->event({1, 0, 1, removalBytes(1, 1, 5, 4), "Drive inserted"});
  EXPECT_TRUE(rec.ids().empty());
  EXPECT_EQ(rec.pushes, 0);
}

TEST_F(SREventFlow, SpooledEventsReachTheirController) {
  // This test uses a controller made by the factory instead of the probe, because the sink gets
  // only a CDA and has to find the controller object itself.
  qexSmartRAIDControllerFactory* factory = qexSmartRAIDControllerFactory::getInstance();
  std::vector<IqexStorageController*> listed;
  ASSERT_EQ(factory->discoverControllers(listed), 0);
  ASSERT_EQ(listed.size(), 1u);
  auto* controller = dynamic_cast<qexSmartRAIDController*>(listed[0]);
  ASSERT_NE(controller, nullptr);
  ASSERT_TRUE(controller->enableEvents());
  // Taken once events are enabled, as the baseline for showing that deliveries leave no reference
  // behind.
  uint32_t references = controller->referenceCount();
  rec.clear();
  const char* hot = R"({"class": 2, "subclass": 11, "detail": 208, "message": "Temperature above threshold"})";
  ASSERT_TRUE(dropEvent("hot1", hot));
  ASSERT_TRUE(dropEvent("hot2", hot));
  EXPECT_EQ(rec.ids(), (std::vector<int>{1183, 1183}));
  ASSERT_FALSE(rec.events.empty());
  EXPECT_EQ(rec.events[0].data["EventInfo"].asString(), "[CC# 2, SC# 11, D# 208] Temperature above threshold");
  // A stamp from before the registration (controller clock 100 s ahead).
  ASSERT_TRUE(dropEvent("old", R"({"class": 2, "subclass": 11, "detail": 208, "stampRelative": -1})"));
  EXPECT_EQ(rec.ids().size(), 2u);
  EXPECT_NE(logs().find("Skipping pre-registration event [CC=2, SCC=11, DC=208"), std::string::npos);
  // An event stamped at the very moment of registration still counts; only earlier ones are
  // skipped. The total therefore goes from 2 to 3.
  ASSERT_TRUE(dropEvent("now", R"({"class": 2, "subclass": 11, "detail": 208, "stampRelative": 0})"));
  EXPECT_EQ(rec.ids().size(), 3u);
  EXPECT_EQ(controller->referenceCount(), references) << "the sink gave back what it took";
  // An event for a CDA no controller has.
  _ControllerEvent e = makeEvent({2, 11, 0xD0, {}, "stray"});
  int warnings = countOf(logs(), "Unable to find controller object with CDA");
  // The sink is called directly with an address that belongs to no controller. It must log a
  // warning and leave the listed controller's references alone.
  smartRAIDEventSink(reinterpret_cast<void*>(0x1234), &e, nullptr);
  EXPECT_EQ(countOf(logs(), "Unable to find controller object with CDA 0x0000000000001234"), warnings + 1);
  EXPECT_EQ(controller->referenceCount(), references);
  // Once the queue stops, nothing more is delivered.
  ASSERT_TRUE(controller->disableEvents());
  // This succeeds because a dropped file counts as handled; the log line and the unchanged count
  // of 3 show that nothing was delivered.
  ASSERT_TRUE(dropEvent("late", hot));
  EXPECT_NE(scLog().find("event late.json dropped: queue stopped"), std::string::npos);
  EXPECT_EQ(rec.ids().size(), 3u);
  // Discovery handed out a reference for each listed controller. They are given back before the
  // factory shuts down.
  for (auto* c : listed) c->release();
  factory->shutdownFactory();
}
