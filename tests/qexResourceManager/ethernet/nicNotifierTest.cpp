// The Ethernet link-state notifier: attachments, the reference statuses and
// the event decision of one poll.
#include <gtest/gtest.h>

#include "nicCapturingObserver.h"
#include "nicTestHost.h"
#include "qexNICVmwareEventNotifier.h"
#include "qexNICVmwareInterface.h"

namespace {

// Drives the process-wide link-state notifier with a capturing observer and a simulated NIC list,
// and checks what it records and what it raises. Since the notifier is one shared instance,
// observer counts are compared with a starting value and the reference statuses are emptied before
// use. A poll compares a port's listed admin and link columns with its recorded status, tells the
// attached observer of the events and then records the new status. Attachment and the reference
// map are tested first, because the decision table depends on both.
qexNICVmwareEventNotifier* notifier() { return qexNICVmwareEventNotifier::getInstance(); }

const qexDeviceStatus kOnline{QEX_STATE_ONLINE, QEX_HEALTH_OK};
const qexDeviceStatus kLinkdown{QEX_STATE_LINKDOWN, QEX_HEALTH_OK};
const qexDeviceStatus kErrors{QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL};
const qexDeviceStatus kAdminDown{QEX_STATE_OFFLINE, QEX_HEALTH_OK};
const qexDeviceStatus kOther{QEX_STATE_OTHER, QEX_HEALTH_UNKNOWN};

TEST(NicNotifierAttach, AspectsRefusalsAndRepeats) {
  nicCapturingObserver first, refusing(QEX_OBSERVER_ATTACHED_ELSEWHERE);
  // The notifier may already hold observers from elsewhere in the process, so later counts are
  // relative to this one.
  const size_t before = notifier()->getObserverCount();
  // An unsupported aspect is refused whatever the observer would answer, and the count stays as it
  // was.
  EXPECT_EQ(notifier()->attach(&first, static_cast<qexObservableAspect>(0)), QEX_ASPECT_NOT_SUPPORTED);
  EXPECT_EQ(notifier()->attach(&first, QEX_ASPECT_FC_POLLING), QEX_ASPECT_NOT_SUPPORTED);
  EXPECT_EQ(notifier()->getObserverCount(), before);
  EXPECT_EQ(notifier()->attach(&first, QEX_ASPECT_ETHERNET_POLLING), QEX_OBSERVER_REGISTERED);
  EXPECT_EQ(notifier()->attach(&first, QEX_ASPECT_ETHERNET_POLLING), QEX_OBSERVER_REGISTERED);
  EXPECT_EQ(notifier()->getObserverCount(), before + 1) << "attached twice, held once";

  // The observer's own answer is what attach returns, and it decides whether the observer is held.
  EXPECT_EQ(notifier()->attach(&refusing, QEX_ASPECT_ETHERNET_POLLING), QEX_OBSERVER_ATTACHED_ELSEWHERE);
  EXPECT_EQ(notifier()->getObserverCount(), before + 1);
  // One that was registered and now refuses is no longer registered.
  first.answer = QEX_OBSERVER_HAS_DETACHED_SUBJECT;
  EXPECT_EQ(notifier()->attach(&first, QEX_ASPECT_ETHERNET_POLLING), QEX_OBSERVER_HAS_DETACHED_SUBJECT);
  EXPECT_EQ(notifier()->getObserverCount(), before);
  notifier()->detach(&first);
  EXPECT_TRUE(first.detachAspects.empty()) << "detaching one not registered tells it nothing";

  first.answer = QEX_OBSERVER_REGISTERED;
  // Registered again so that detach has something to tell; the list of detach notices was still
  // empty, so exactly one is expected below.
  ASSERT_EQ(notifier()->attach(&first, QEX_ASPECT_ETHERNET_POLLING), QEX_OBSERVER_REGISTERED);
  notifier()->detach(&first);
  EXPECT_EQ(first.detachAspects, std::vector<qexObservableAspect>{QEX_ASPECT_ETHERNET_POLLING});
  EXPECT_EQ(notifier()->getObserverCount(), before);
}

// An update decides which ports are recorded but does not refresh known ones. A recorded Online
// stays when the update says Linkdown, so the next poll still sees the difference and can raise
// the event; taking over the new status would hide the change.
TEST(NicNotifierMap, NewPortsEnterKnownPortsKeepTheirsMissingPortsLeave) {
  // An empty update drops every entry. Without it a port left by another test would keep its old
  // status, as known ports do.
  notifier()->updateNICDevicesStatusMap({});
  notifier()->updateNICDevicesStatusMap({{"A", kOnline}});
  EXPECT_EQ(notifier()->recordedStatuses(), (std::map<std::string, qexDeviceStatus>{{"A", kOnline}}));
  notifier()->updateNICDevicesStatusMap({{"A", kLinkdown}, {"B", kOnline}});
  EXPECT_EQ(notifier()->recordedStatuses(), (std::map<std::string, qexDeviceStatus>{{"A", kOnline}, {"B", kOnline}}));
  notifier()->updateNICDevicesStatusMap({{"B", kLinkdown}});
  EXPECT_EQ(notifier()->recordedStatuses(), (std::map<std::string, qexDeviceStatus>{{"B", kOnline}}));
  notifier()->updateNICDevicesStatusMap({});
  EXPECT_TRUE(notifier()->recordedStatuses().empty());
}

// One row of the decision table: the status before, the columns polled, and the events and status
// expected. Where recorded is false, prev and after are not used.
struct DecisionCase {
  const char* what;
  bool recorded;         // whether the port has a reference status
  qexDeviceStatus prev;  // the recorded one
  const char* admin;     // the NIC list's columns at the poll
  const char* link;
  // Expected ids in the order raised; empty when the change is silent.
  std::vector<int> events;
  qexDeviceStatus after;  // recorded after the poll
};

class NicDecision : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(notifier()->attach(&observer, QEX_ASPECT_ETHERNET_POLLING), 0); }
  // The observer is a member of the fixture while the notifier outlives it, so it must be detached
  // before the fixture is destroyed.
  void TearDown() override { notifier()->detach(&observer); }
  nicCapturingObserver observer;
};

TEST_F(NicDecision, Table) {
  // The event depends on the old status as well as the new one. Coming up from Offline/Critical
  // gives 680 and then 1390, from Offline/OK nothing, and from Offline/Warning 1390 alone. Link
  // down raises 1384 from Online but nothing from Degraded. The column words match in either case,
  // as UP with unknown shows.
  const DecisionCase cases[] = {
      {"link lost", true, kOnline, "Up", "Down", {1384}, kLinkdown},
      {"link back", true, kLinkdown, "Up", "Up", {1390}, kOnline},
      {"errors cleared", true, kErrors, "Up", "Up", {680, 1390}, kOnline},
      {"administratively up again", true, kAdminDown, "Up", "Up", {}, kOnline},
      {"found again after unknown", true, kOther, "Up", "Up", {}, kOnline},
      {"offline with another health, then up", true, {QEX_STATE_OFFLINE, QEX_HEALTH_WARNING}, "Up", "Up", {1390}, kOnline},
      {"other with another health, then up", true, {QEX_STATE_OTHER, QEX_HEALTH_OK}, "Up", "Up", {1390}, kOnline},
      {"administratively down, then link down", true, kAdminDown, "Up", "Down", {}, kLinkdown},
      {"degraded, then link down", true, {QEX_STATE_DEGRADED, QEX_HEALTH_OK}, "Up", "Down", {}, kLinkdown},
      {"errors", true, kOnline, "Up", "Unknown", {678}, kErrors},
      {"errors after link down", true, kLinkdown, "UP", "unknown", {678}, kErrors},
      {"taken down administratively", true, kOnline, "Down", "Down", {}, kAdminDown},
      {"lost from the list", true, kOnline, "Down", "Up", {}, kOther},
      {"no change", true, kOnline, "Up", "Up", {}, kOnline},
      // Without a reference the port is left alone until a rebuild gives one:
      // compared with nothing, these would raise 1390 and 678 at every pass.
      {"no reference status yet", false, kOnline, "Up", "Down", {}, kOnline},
      {"no reference status yet, link up", false, kOnline, "Up", "Up", {}, kOnline},
      {"no reference status yet, errors", false, kOnline, "Up", "Unknown", {}, kOnline},
  };
  std::string list = nicTest::header();
  std::map<std::string, qexDeviceStatus> reference;
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    // Each case has its own port, c0, c1 and so on, so all share one list and one map without
    // touching each other's entry.
    const std::string name = "c" + std::to_string(i);
    list += nicTest::row(name, cases[i].admin, cases[i].link);
    // A case without a reference is still in the list, so the poll meets a listed port that has no
    // recorded status.
    if (cases[i].recorded) reference[name] = cases[i].prev;
  }
  nicTest::setList(list);
  std::vector<std::string> names;
  qexNICVmwareInterface::getInstance()->populateNICInstances(names);
  // Emptied first because known ports keep their status: on a repeated run, c0 would otherwise
  // start from the result of the last poll.
  notifier()->updateNICDevicesStatusMap({});
  notifier()->updateNICDevicesStatusMap(reference);

  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const DecisionCase& c = cases[i];
    const std::string name = "c" + std::to_string(i);
    observer.clear();
    // The aspect passed in is 0, yet the notifications checked below must carry the Ethernet
    // polling aspect.
    notifier()->analyzePollingNotification(static_cast<qexObservableAspect>(0), name);
    EXPECT_EQ(observer.ids(), c.events) << c.what;
    // A copy of the map, so the indexing below cannot add a port to the notifier's own.
    auto recorded = notifier()->recordedStatuses();
    EXPECT_EQ(recorded.count(name), c.recorded ? 1u : 0u) << c.what << ": a poll adds no port";
    if (c.recorded) {
      EXPECT_EQ(recorded[name], c.after) << c.what;
    }
    for (const nicNotification& n : observer.notifications()) {
      EXPECT_EQ(n.aspect, QEX_ASPECT_ETHERNET_POLLING) << c.what;
      EXPECT_EQ(n.text, "") << c.what;
      EXPECT_EQ(n.name, name) << c.what;
      EXPECT_EQ(n.serviceEvent, 0) << c.what;
      EXPECT_EQ(n.record.status, c.after) << c.what << ": the polled record";
    }
    observer.clear();
    // The first poll recorded the new status, so the same columns now compare equal; a port
    // without a reference stays silent again.
    notifier()->analyzePollingNotification(static_cast<qexObservableAspect>(0), name);
    EXPECT_TRUE(observer.notifications().empty()) << c.what << ": a second poll raises nothing";
  }
}

// Linkdown and Online give 4 and 1 even with a health that does not fit them, while Offline needs
// the health: Critical gives 3, OK gives 5 and Warning gives -1. Letter case does not matter.
TEST_F(NicDecision, ConditionFromStateAndHealth) {
  struct Case {
    const char* state;
    const char* health;
    int condition;
  } cases[] = {{"Linkdown", "Unknown", 4}, {"online", "Critical", 1}, {"Offline", "Critical", 3},
               {"OFFLINE", "ok", 5},       {"Offline", "Warning", -1}, {"Other", "Unknown", -1}, {"", "", -1}};
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a result of -1 must have been written by the call.
    int condition = 99;
    notifier()->computeNICPortAdapterCondition(c.state, c.health, condition);
    EXPECT_EQ(condition, c.condition) << c.state << "/" << c.health;
  }
  observer.clear();
  notifier()->notifyRegisteredObservers("x", 0, false, NICDeviceInfo());
  notifier()->notifyRegisteredObservers("x", -3, false, NICDeviceInfo());
  EXPECT_TRUE(observer.notifications().empty()) << "no event for ids of 0 or less";
}

}  // namespace
