// The Ethernet event manager: its attach states, what a change notification
// builds, and the store update that follows it.
#include <gtest/gtest.h>

#include "nicTestHost.h"
#include "qexNICEventManager.h"
#include "qexNICInventoryManager.h"
#include "qexNICVmwareEventNotifier.h"
#include "qexNICVmwareInterface.h"

namespace {

class NamedSubject : public ISubject {
 public:
  explicit NamedSubject(std::string name) : name(std::move(name)) {}
  qexObservableStatus attach(IObserver*, qexObservableAspect) override { return QEX_OBSERVER_REGISTERED; }
  void detach(IObserver*) override {}
  size_t getObserverCount() override { return 0; }
  std::string getSubjectName() override { return name; }
  std::string name;
};

TEST(NicEventManager, AttachAndDetachStates) {
  NamedSubject one("one"), two("two");
  qexNICEventManager manager;
  EXPECT_EQ(manager.init(), -1);
  EXPECT_EQ(manager.getObserverName(), "qexNICEventManager");
  EXPECT_EQ(manager.notifyAttach(&one, QEX_ASPECT_FC_POLLING), QEX_ASPECT_NOT_SUPPORTED);
  EXPECT_FALSE(manager.isAttached());
  EXPECT_EQ(manager.notifyAttach(&one, QEX_ASPECT_ETHERNET_POLLING), QEX_OBSERVER_REGISTERED);
  // Attaching the same subject again is accepted, while a second subject is refused and the first
  // one stays in place.
  EXPECT_EQ(manager.notifyAttach(&one, QEX_ASPECT_ETHERNET_POLLING), QEX_OBSERVER_REGISTERED);
  EXPECT_EQ(manager.notifyAttach(&two, QEX_ASPECT_ETHERNET_POLLING), QEX_OBSERVER_ATTACHED_ELSEWHERE);
  EXPECT_EQ(manager.getSubject(), &one);
  // A detach takes effect only when both the subject and the aspect match, so each of the first
  // two calls gets one of them wrong.
  manager.notifyDetach(&one, QEX_ASPECT_SUBJECT_SHUTDOWN);
  EXPECT_TRUE(manager.isAttached()) << "another aspect: still attached";
  manager.notifyDetach(&two, QEX_ASPECT_ETHERNET_POLLING);
  EXPECT_TRUE(manager.isAttached()) << "a foreign subject: still attached";
  manager.notifyDetach(&one, QEX_ASPECT_ETHERNET_POLLING);
  EXPECT_FALSE(manager.isAttached());
  EXPECT_EQ(manager.getSubject(), nullptr);
  // Once detached, the manager is free for the subject it refused before.
  EXPECT_EQ(manager.notifyAttach(&two, QEX_ASPECT_ETHERNET_POLLING), QEX_OBSERVER_REGISTERED);
}

TEST(NicEventManager, EventTexts) {
  EXPECT_EQ(qexNICEventManager::getEventInfoDescription(0), "Injected Event");
  EXPECT_EQ(qexNICEventManager::getEventInfoDescription(678),
            "Errors detected on NIC, use 'ip' command for status. Refer to syslog for further details.");
  EXPECT_EQ(qexNICEventManager::getEventInfoDescription(1384),
            "The connectivity between the Ethernet port and the switch has been lost.");
  // An id without a text gives an empty string rather than an error.
  for (int id : {680, 1390, 5, -1}) EXPECT_EQ(qexNICEventManager::getEventInfoDescription(id), "") << id;
}

TEST(NicEventManager, EventOfAPort) {
  NICDeviceInfo record;
  record.setBasicProperties("", "1.0", "Intel", "aa:bb", "vmnic1", "vmnic1", 10000);
  record.physicalLocation = "0002000101000005";
  qexEvent event = qexNICEventManager::buildEvent(1384, false, record);
  EXPECT_EQ(event.getEventID(), 1384);
  EXPECT_EQ(event.getPhyLoc(), "0002000101000005");
  EXPECT_EQ(event.getModuleName(), "NICEVENT");
  EXPECT_EQ(event.getPartNum(), "Not Available");
  EXPECT_EQ(event.getSource(), "QEX");
  EXPECT_FALSE(event.getisServiceEvent());
  Json::Value data = event.getVariableData();
  EXPECT_EQ(data["Type"], "EthernetDevice");
  EXPECT_EQ(data["EventInfo"], "The connectivity between the Ethernet port and the switch has been lost.");
  EXPECT_EQ(data["Data"], record.getNICDeviceInfoJson());
  // The event is still built for an id without a text; its EventInfo is then empty.
  EXPECT_EQ(qexNICEventManager::buildEvent(1390, false, record).getVariableData()["EventInfo"], "");
}

// A change from the notifier it is attached to updates the stored port,
// also when the event handler drops the event (no inventory sent here);
// other aspects and other subjects change nothing.
TEST(NicEventManager, ChangeUpdatesTheStore) {
  // The list row, up with its link down, agrees with the polled record below, so both sources
  // describe the port as link-down.
  nicTest::setList(std::string(nicTest::header()) + nicTest::row("vmnic1", "Up", "Down"));
  std::vector<std::string> names;
  qexNICVmwareInterface::getInstance()->populateNICInstances(names);
  NICDeviceInfo stored;
  stored.setBasicProperties("", "", "", "", "vmnic1", "vmnic1", 0);
  // The stored port starts online, which makes any update to link-down visible.
  stored.status = {QEX_STATE_ONLINE, QEX_HEALTH_OK};
  qexNICInventoryManager* store = qexNICInventoryManager::getInstance();
  store->saveInventory({stored});

  ISubject* notifier = qexNICVmwareEventNotifier::getInstance();
  NamedSubject other("other");
  qexNICEventManager manager;
  ASSERT_EQ(manager.notifyAttach(notifier, QEX_ASPECT_ETHERNET_POLLING), 0);
  // The polled record is given only a status; the port is named by the argument after the text.
  NICDeviceInfo polled;
  polled.status = {QEX_STATE_LINKDOWN, QEX_HEALTH_OK};
  // Each call queries the store into a new record, so it shows the current state and not an
  // earlier copy.
  auto storedStatus = [store] {
    NICDeviceInfo r;
    store->queryNICInstanceInventoryInfo("vmnic1", r);
    return r.status;
  };
  // Each of these two calls differs from the accepted one below in a single point, first the
  // aspect and then the subject, so each check is tested by itself.
  manager.notifyChange(notifier, QEX_ASPECT_FC_POLLING, "", "vmnic1", 1384, 0, &polled);
  manager.notifyChange(&other, QEX_ASPECT_ETHERNET_POLLING, "", "vmnic1", 1384, 0, &polled);
  EXPECT_EQ(storedStatus(), (qexDeviceStatus{QEX_STATE_ONLINE, QEX_HEALTH_OK}));
  manager.notifyChange(notifier, QEX_ASPECT_ETHERNET_POLLING, "", "vmnic1", 1384, 0, &polled);
  EXPECT_EQ(storedStatus(), (qexDeviceStatus{QEX_STATE_LINKDOWN, QEX_HEALTH_OK}));
}

}  // namespace
