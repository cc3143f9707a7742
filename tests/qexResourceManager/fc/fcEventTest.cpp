// The port-state notifier and the Fibre Channel event manager. Polls run on
// the default host, whose vmhba2 port state the test sets in hba.json.
#include <gtest/gtest.h>

#include <cstdarg>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "qexFCEventManager.h"
#include "qexFCEventNotifier.h"
#include "qexFCInventoryManager.h"
#include "qexFCTestHost.h"

namespace {

// An observer that keeps what it was told.
class CapturingObserver : public IObserver {
 public:
  // Each notification is copied out by value, so a test can look at the name and record after the
  // notifier's call has returned, when the pointers it passed may no longer be valid.
  struct Change {
    qexObservableAspect aspect;
    std::string text, name;
    int eventId;
    bool serviceEvent;
    FCDeviceInfo record;
  };
  // The answer can be changed between calls. An observer that accepted its first attach can refuse
  // the next one, which the attach test uses.
  explicit CapturingObserver(qexObservableStatus answer = QEX_OBSERVER_REGISTERED) : answer(answer) {}
  int init() override { return 0; }
  void notifyChange(ISubject*, qexObservableAspect aspect, std::string text, ...) override {
    va_list args;
    // The trailing arguments carry no type information, so they have to be read in the order and
    // with the types the sender used: name pointer, event id, service flag, record pointer. The
    // flag is read as int because a bool is promoted to int when passed through an ellipsis.
    va_start(args, text);
    const std::string* name = va_arg(args, const std::string*);
    int eventId = va_arg(args, int);
    bool serviceEvent = va_arg(args, int) != 0;
    const FCDeviceInfo* record = va_arg(args, const FCDeviceInfo*);
    va_end(args);
    changes.push_back({aspect, text, *name, eventId, serviceEvent, *record});
  }
  qexObservableStatus notifyAttach(ISubject*, qexObservableAspect) override { return answer; }
  void notifyDetach(ISubject*, qexObservableAspect aspect) override { detaches.push_back(aspect); }
  std::string getObserverName() override { return "capture"; }
  ISubject* getSubject() override { return nullptr; }

  qexObservableStatus answer;
  std::vector<Change> changes;
  std::vector<qexObservableAspect> detaches;
};

// A subject that serves only by its address and name. It keeps no observers, so its count stays 0
// and the manager under test alone decides whether it is attached.
class NamedSubject : public ISubject {
 public:
  explicit NamedSubject(std::string name) : name(std::move(name)) {}
  qexObservableStatus attach(IObserver*, qexObservableAspect) override { return QEX_OBSERVER_REGISTERED; }
  void detach(IObserver*) override {}
  size_t getObserverCount() override { return 0; }
  std::string getSubjectName() override { return name; }
  std::string name;
};

using StatusMap = std::map<std::string, qexDeviceStatus>;
const qexDeviceStatus kOnlineOK{QEX_STATE_ONLINE, QEX_HEALTH_OK};

// When the name has no entry, the returned status still has its default values. The polling test
// compares the row that was not fed with exactly that default.
qexDeviceStatus recorded(qexFCEventNotifier& notifier, const std::string& name, bool& found) {
  qexDeviceStatus status;
  found = notifier.getFCPrevStatusInfo(name, status.state, status.health);
  return status;
}

TEST(FCNotifier, AttachAcceptsOnlyThePollingAspectAndTheObserversYes) {
  qexFCEventNotifier notifier;
  CapturingObserver observer, refusing;
  EXPECT_EQ(QEX_ASPECT_NOT_SUPPORTED, notifier.attach(&observer, QEX_ASPECT_ETHERNET_POLLING));
  EXPECT_EQ(0u, notifier.getObserverCount());
  EXPECT_EQ(QEX_OBSERVER_REGISTERED, notifier.attach(&observer, QEX_ASPECT_FC_POLLING));
  // Attaching the same observer again is accepted but does not add a second entry, so one change
  // is not told twice.
  EXPECT_EQ(QEX_OBSERVER_REGISTERED, notifier.attach(&observer, QEX_ASPECT_FC_POLLING));
  EXPECT_EQ(1u, notifier.getObserverCount());
  EXPECT_EQ(QEX_OBSERVER_REGISTERED, notifier.attach(&refusing, QEX_ASPECT_FC_POLLING));
  // This observer said yes a moment ago and is registered, so the count is 2 here. Its refusal at
  // the next attach takes it out again and brings the count back to 1.
  refusing.answer = QEX_OBSERVER_ATTACHED_ELSEWHERE;
  EXPECT_EQ(QEX_OBSERVER_ATTACHED_ELSEWHERE, notifier.attach(&refusing, QEX_ASPECT_FC_POLLING));
  EXPECT_EQ(1u, notifier.getObserverCount()) << "a refusal removes an earlier registration";
  // The observer is already out of the list, so this detach does not call it back. The empty list
  // also shows that the refusal itself sent no detach notice.
  notifier.detach(&refusing);
  EXPECT_TRUE(refusing.detaches.empty());
  notifier.detach(&observer);
  EXPECT_EQ((std::vector<qexObservableAspect>{QEX_ASPECT_FC_POLLING}), observer.detaches);
  EXPECT_EQ(0u, notifier.getObserverCount());
  notifier.attach(&observer, QEX_ASPECT_FC_POLLING);
  // A shutdown of all observers is announced with its own aspect, while the single detach above
  // reports the polling aspect the observer was registered for.
  notifier.detachAllObservers();
  EXPECT_EQ(QEX_ASPECT_SUBJECT_SHUTDOWN, observer.detaches.back());
  EXPECT_EQ(0u, notifier.getObserverCount());
}

TEST(FCNotifier, FedStatusesAddNewKeepKnownDropMissing) {
  qexFCEventNotifier notifier;
  bool found = false;
  notifier.updateFCDevicesStatusMap({{"A", kOnlineOK}});
  // The second feed reports A as offline, yet the recorded status stays online. Polls compare
  // against this record, so a feed that overwrote it would hide the change from the next poll and
  // no event would be told.
  notifier.updateFCDevicesStatusMap({{"A", {QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL}}, {"B", kOnlineOK}});
  EXPECT_EQ(kOnlineOK, recorded(notifier, "A", found));
  EXPECT_TRUE(found);
  recorded(notifier, "B", found);
  EXPECT_TRUE(found);
  // Names missing from a feed are dropped, so an empty feed clears the whole map.
  notifier.updateFCDevicesStatusMap({});
  recorded(notifier, "A", found);
  EXPECT_FALSE(found);
  recorded(notifier, "B", found);
  EXPECT_FALSE(found);
}

// The new state picks the event, and for a port that comes online the previous state decides
// between two: 1391 after a link down, 384 after offline. States without an event return false.
TEST(FCNotifier, EventChoiceByNewAndPreviousState) {
  struct Case {
    QEX_RESOURCE_STATE current, previous;
    bool applies;
    int eventId;
    bool service;
  } cases[] = {
      {QEX_STATE_ERROR, QEX_STATE_ONLINE, true, 388, true},     {QEX_STATE_LINKDOWN, QEX_STATE_ONLINE, true, 386, true},
      {QEX_STATE_OFFLINE, QEX_STATE_ONLINE, true, 385, false},  {QEX_STATE_ONLINE, QEX_STATE_LINKDOWN, true, 1391, false},
      {QEX_STATE_ONLINE, QEX_STATE_OFFLINE, true, 384, false},  {QEX_STATE_LOOPBACK, QEX_STATE_ONLINE, false, 0, false},
      {QEX_STATE_UNKNOWN, QEX_STATE_ONLINE, false, 0, false},   {QEX_STATE_BYPASSED, QEX_STATE_ONLINE, false, 0, false},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that the function itself writes the 0 expected in the rows where no
    // event applies.
    int eventId = -1;
    bool service = false;
    EXPECT_EQ(c.applies, qexFCEventNotifier::identifyEventInfo(c.current, c.previous, eventId, service)) << c.current;
    EXPECT_EQ(c.eventId, eventId) << c.current;
    EXPECT_EQ(c.service, service) << c.current;
  }
}

class FCPoll : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qexFCTest::prepareHost();
    original = qexTest::readFile(qexFCTest::hbaJsonPath());
    // The names are not used. The call has the FC interface list its ports before the first poll
    // asks for vmhba2.
    std::list<std::string> names;
    qexSystemInterfaceFactory::getSystemInterface()->getFCInterface()->populateFCInstances(names);
  }
  // The port states are written into a file that other tests of the host read too, so the original
  // text goes back after each test, also after a failed assertion.
  void TearDown() override { qexTest::writeFile(qexFCTest::hbaJsonPath(), original); }
  static std::string original;
};
std::string FCPoll::original;

TEST_F(FCPoll, AChangeIntoAnEventStateIsRecordedAndTold) {
  // Each row feeds a starting status, sets the simulated port state and states what must be told
  // and recorded. In the "health alone" row the state stays online and only the health goes from
  // warning to OK: that still counts as a change, and since the new state is online and the
  // previous one was not link down, the event is 384.
  struct Case {
    const char* what;
    bool fed;
    qexDeviceStatus before;
    int portState;
    int eventId;  // 0: none told
    bool service;
    qexDeviceStatus after;  // recorded after the poll
  } cases[] = {
      {"not fed in: nothing", false, {}, 3, 0, false, {}},
      {"online to link down", true, kOnlineOK, 6, 386, true, {QEX_STATE_LINKDOWN, QEX_HEALTH_CRITICAL}},
      {"link down to online", true, {QEX_STATE_LINKDOWN, QEX_HEALTH_CRITICAL}, 2, 1391, false, kOnlineOK},
      {"offline to online", true, {QEX_STATE_OFFLINE, QEX_HEALTH_WARNING}, 2, 384, false, kOnlineOK},
      {"online to error", true, kOnlineOK, 7, 388, true, {QEX_STATE_ERROR, QEX_HEALTH_CRITICAL}},
      {"online to offline", true, kOnlineOK, 3, 385, false, {QEX_STATE_OFFLINE, QEX_HEALTH_WARNING}},
      {"health alone", true, {QEX_STATE_ONLINE, QEX_HEALTH_WARNING}, 2, 384, false, kOnlineOK},
      {"online to loopback: nothing", true, kOnlineOK, 8, 0, false, kOnlineOK},
      {"no change", true, kOnlineOK, 2, 0, false, kOnlineOK},
  };
  for (const Case& c : cases) {
    // The observer is declared before the notifier, so the notifier is destroyed first. That
    // matters for the rows that leave the loop body early without a detach: the notifier does not
    // outlive an observer it still points to.
    CapturingObserver observer;
    qexFCEventNotifier notifier;
    ASSERT_EQ(QEX_OBSERVER_REGISTERED, notifier.attach(&observer, QEX_ASPECT_FC_POLLING));
    // Without this feed the poll has no previous status to compare with. It then tells nothing and
    // does not add the port to the record either.
    if (c.fed) notifier.updateFCDevicesStatusMap({{"vmhba2", c.before}});
    qexFCTest::setPortState(0, c.portState);
    notifier.pollAnalyzeAndNotifyObserver(QEX_ASPECT_FC_POLLING, "vmhba2");
    // The first poll has stored the new status, so the second finds no difference. For loopback
    // nothing is stored: the record stays online and both polls keep silent.
    notifier.pollAnalyzeAndNotifyObserver(QEX_ASPECT_FC_POLLING, "vmhba2");  // the same state again
    bool found = false;
    qexDeviceStatus after = recorded(notifier, "vmhba2", found);
    EXPECT_EQ(c.fed, found) << c.what;
    EXPECT_EQ(c.after, after) << c.what;
    if (c.eventId == 0) {
      EXPECT_TRUE(observer.changes.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(1u, observer.changes.size()) << c.what << ": told once, not at every poll";
    const CapturingObserver::Change& change = observer.changes[0];
    EXPECT_EQ(QEX_ASPECT_FC_POLLING, change.aspect);
    EXPECT_EQ("", change.text);
    EXPECT_EQ("vmhba2", change.name);
    EXPECT_EQ(c.eventId, change.eventId) << c.what;
    EXPECT_EQ(c.service, change.serviceEvent) << c.what;
    // The record handed to the observer already holds the new status, the same one that was
    // stored, and not the status before the change.
    EXPECT_EQ(c.after, change.record.status) << c.what;
    EXPECT_EQ("20:00:00:10:9b:aa:bb:01", change.record.getWWNN()) << c.what << ": the fetched properties";
    EXPECT_EQ("Emulex LPe32002-M2 2x32Gb Fibre Channel HBA", change.record.model) << c.what << ": the matrix's";
    notifier.detach(&observer);
  }
}

TEST(FCEventManager, AttachesToOneSubjectForThePollingAspect) {
  qexFCEventManager manager;
  NamedSubject first("first"), second("second");
  EXPECT_EQ("FC_EVENT_MANAGER", manager.getObserverName());
  EXPECT_EQ(-1, manager.init());
  EXPECT_EQ(QEX_ASPECT_NOT_SUPPORTED, manager.notifyAttach(&first, QEX_ASPECT_ETHERNET_POLLING));
  // An unsupported aspect must leave no subject behind, or the attach to the right aspect could be
  // refused as attached elsewhere.
  EXPECT_EQ(nullptr, manager.getSubject());
  EXPECT_EQ(QEX_OBSERVER_REGISTERED, manager.notifyAttach(&first, QEX_ASPECT_FC_POLLING));
  // The subject already held may attach again. Only a different one is turned away, and the first
  // stays in place.
  EXPECT_EQ(QEX_OBSERVER_REGISTERED, manager.notifyAttach(&first, QEX_ASPECT_FC_POLLING));
  EXPECT_EQ(QEX_OBSERVER_ATTACHED_ELSEWHERE, manager.notifyAttach(&second, QEX_ASPECT_FC_POLLING));
  EXPECT_EQ(&first, manager.getSubject());
  // This is the aspect that the notifier's detachAllObservers sends. The manager keeps its subject
  // then and lets go only on the polling aspect.
  manager.notifyDetach(&first, QEX_ASPECT_SUBJECT_SHUTDOWN);
  EXPECT_EQ(&first, manager.getSubject()) << "another aspect does not detach";
  manager.notifyDetach(&first, QEX_ASPECT_FC_POLLING);
  EXPECT_EQ(nullptr, manager.getSubject());
}

TEST(FCEventManager, AToldChangeUpdatesTheStoreOnlyFromItsSubject) {
  qexFCEventManager manager;
  NamedSubject subject("FC_EVENT_NOTIFIER");
  FCDeviceInfo stored;
  stored.setBasicProperties("S", "F", "R", "M", "N", "P", "vmhba7", 1, 0, 1);
  // The manager writes to the shared instance and not to a store of the test's own, so the test
  // has to fill, read and finally empty that same instance.
  qexFCInventoryManager::getInstance()->saveInventory({stored});
  FCDeviceInfo polled = stored;
  // Only the status differs from the stored record, so the stored status alone shows whether the
  // notification was processed.
  polled.status = {QEX_STATE_OFFLINE, QEX_HEALTH_WARNING};
  std::string name = "vmhba7";
  manager.notifyAttach(&subject, QEX_ASPECT_FC_POLLING);
  // The arguments after the text must match what the receiver reads by position: a pointer to the
  // name, the id, the flag as an int and a pointer to a const record. The cast gives the last one
  // exactly that type.
  manager.notifyChange(&subject, QEX_ASPECT_ETHERNET_POLLING, "", &name, 385, 0,
                       static_cast<const FCDeviceInfo*>(&polled));
  FCDeviceInfo found;
  ASSERT_TRUE(qexFCInventoryManager::getInstance()->queryFCInstanceInventoryInfo("vmhba7", found));
  EXPECT_EQ(QEX_STATE_UNKNOWN, found.status.state) << "another aspect is not processed";
  // Before the first inventory push the event itself is dropped; the store is updated all the same.
  manager.notifyChange(&subject, QEX_ASPECT_FC_POLLING, "", &name, 385, 0, static_cast<const FCDeviceInfo*>(&polled));
  ASSERT_TRUE(qexFCInventoryManager::getInstance()->queryFCInstanceInventoryInfo("vmhba7", found));
  EXPECT_EQ(polled.status, found.status);
  // The instance lives as long as the process, so the record is removed before another test can
  // find it.
  qexFCInventoryManager::getInstance()->saveInventory({});
}

TEST(FCEventManager, VariableDataCarriesTheRecordTypeAndText) {
  // An id without a text of its own, such as 384 or 389, gives an empty EventInfo. Id 0 is the
  // injected event.
  struct Case {
    int eventId;
    std::string text;
  } cases[] = {
      {0, "Injected Event"},
      {385, "The Fibre Channel device port has gone offline. Refer to /var/log/messages for further details."},
      {386, "Fibre channel device port has changed to a state of link down. Check the FC cabling to this port."},
      {388, "The Fibre Channel device port has failed. Refer to /var/log/messages for further details."},
      {384, ""},
      {1391, ""},
      {389, ""},
  };
  FCDeviceInfo record;
  record.WWNN = "20:00:00:10:9b:aa:bb:01";
  for (const Case& c : cases) {
    Json::Value data = qexFCEventManager::getVariableData(record, c.eventId);
    EXPECT_EQ(c.text, data["EventInfo"].asString()) << c.eventId;
    EXPECT_EQ("FibreChannelDevice", data["Type"].asString());
    EXPECT_EQ("20:00:00:10:9b:aa:bb:01", data["Data"]["WWNN"].asString());
    // EventInfo, Type and Data are the only members, so a field added to the event data fails
    // here.
    EXPECT_EQ(3u, data.size());
  }
}

}  // namespace
