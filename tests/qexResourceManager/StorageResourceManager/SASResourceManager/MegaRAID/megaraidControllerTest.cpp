// MegaRAID factory passes, controller records, drives, volumes and the
// status-change rules, against the simulated controllers of the storelib
// stand-in on the default host.
#include "qexMegaRAIDController.h"
#include "qexMegaRAIDControllerFactory.h"
#include "qexStorageNotifier.h"
#include "qexUtils.h"
#include "storelibKit.h"

#include <gtest/gtest.h>

using storelibKit::parse;
using storelibKit::Scope;

namespace {

// Drives the MegaRAID factory and controllers with JSON scenarios and checks the records,
// reference counts and events that result. A test edits a copy of the default scenario, hands it
// to a Scope and, where the call under test does not do it, rebuilds the storelib cache before
// asking for inventory. Loaded sets up process-wide state, and Recorder diverts notifier events
// into a list while it lives. Controllers obtained from the factory are given back with release,
// while those a test creates itself end with processDeviceRemoval.
Json::Value defaultScenario() { return parse(qexTest::readFile(qexTest::simDir() + "/megaraid.json")); }

// The second controller is a full copy of the first, so its drives and volumes repeat the first
// one's. Only id, serial number and PCI address differ, which is what lets the tests tell the two
// apart.
Json::Value twoControllers() {
  Json::Value s = defaultScenario();
  Json::Value second = s["controllers"][0];
  second["id"] = 1;
  second["serial"] = "SKC3100002";
  second["pci"] = "0000:5e:00.0";
  s["controllers"].append(second);
  return s;
}

// Declared at the start of the tests that run discovery. The flags are set on each construction
// and are not put back afterwards.
struct Loaded {
  Loaded() {
    // A function static, so the host tables are built once per process however many tests create a
    // Loaded. The comma operator fixes the order, with SMBIOS first and the GeoID map last.
    static bool mapped = (qexUtils::initializeSMBIOS(), qexUtils::getPlatformFamily(), qexUtils::initGeoIDMap(), true);
    (void)mapped;
    // The factory and the controller class each have a flag of their own, so both must be set.
    qexMegaRAIDControllerFactory::isLSILibLoaded = true;
    qexMegaRAIDController::isLSILibLoaded = true;
  }
};

// One pass as the SAS resource manager makes it: discovery, then each
// controller's inventory; the references handed out are released.
std::vector<std::string> pass(qexMegaRAIDControllerFactory& factory, int* result = nullptr) {
  std::vector<IqexStorageController*> out;
  int rc = factory.discoverControllers(out);
  if (result) *result = rc;
  std::vector<std::string> serials;
  for (IqexStorageController* c : out) {
    qexStorageControllerInfo info;
    // A controller whose inventory fails is left out of the result but still released. The
    // returned list can therefore be shorter than what discovery handed out, which the vanishing
    // controller test relies on.
    if (c->discoverInventory(info) == 0) serials.push_back(info.getSerialNumber());
    c->release();
  }
  return serials;
}

// The lambdas capture this, so a Recorder must stay where it was built and must not be copied. Its
// destructor puts the earlier sink back before the events vector goes away.
struct Recorder {
  Recorder() {
    qexStorageNotifierSink s;
    s.event = [this](int id, const std::string& loc, bool service, qexInventoryBase&) {
      events.push_back({id, loc, service});
    };
    // Events sent without a location are stored with an empty one, so they count in the same list.
    s.eventWithoutLocation = [this](int id, bool service, qexInventoryBase&) { events.push_back({id, "", service}); };
    saved = qexStorageNotifier::setSink(s);
  }
  ~Recorder() { qexStorageNotifier::setSink(saved); }
  struct Event {
    int id;
    std::string location;
    bool service;
  };
  std::vector<Event> events;
  qexStorageNotifierSink saved;
};

// A controller whose drive records the test may mark.
class Drives : public qexMegaRAIDController {
 public:
  // Returns the controller's own record, not a copy, so a mark set through it is what the next
  // pass finds. The pointer is good until the drive list is rebuilt; null means no drive is in
  // that slot.
  qexDiskInfo* drive(const std::string& slot) {
    for (qexDiskInfo& d : physicalDrives)
      if (d.getSlot() == slot) return &d;
    return nullptr;
  }
};

}  // namespace

TEST(MegaRAIDFactory, PassesFollowTheControllersStorelibReports) {
  Loaded loaded;
  Json::Value two = twoControllers();
  Scope scope(two);
  // Discovery reads the cache and not the scenario, so the cache has to be filled before the first
  // pass.
  qexStoreLibInterface::getInstance().cacheBuild(qexStoreLibInterface::Tables::All);
  qexMegaRAIDControllerFactory factory;
  EXPECT_EQ(pass(factory), std::vector<std::string>({"SKC3100001", "SKC3100002"}));
  std::vector<IqexStorageController*> held;
  factory.getControllers(held);
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0]->referenceCount(), 2u) << "the list's reference and ours";
  for (IqexStorageController* c : held) c->release();

  // A repeated pass must find the known controllers again rather than add them a second time.
  EXPECT_EQ(pass(factory).size(), 2u);
  EXPECT_EQ(factory.getSupportedControllerModels().size(), 6u);
  // Asked twice because a list that grew with each call would give 12 here.
  EXPECT_EQ(factory.getSupportedControllerModels().size(), 6u);

  // The second controller vanishes while we hold a reference: removed from
  // the list, kept alive until our release.
  factory.getControllers(held);
  // getControllers replaces the vector's contents, so index 1 is the second controller again, now
  // with a new reference held by the test.
  IqexStorageController* second = held[1];
  held[0]->release();
  Json::Value one = two;
  one["controllers"].resize(1);
  scope.setScenario(one);
  // Discovery reads what the last build left; the controllers' own
  // inventory rebuilds it, so the next pass sees the controller gone.
  EXPECT_EQ(pass(factory), std::vector<std::string>({"SKC3100001"}));
  // This pass still discovered both controllers from the old cache. The first one's inventory
  // rebuilt it, the second one's then failed, and so its serial number is missing although it is
  // not yet marked as removed.
  EXPECT_FALSE(second->isRemoving());
  EXPECT_EQ(pass(factory), std::vector<std::string>({"SKC3100001"}));
  EXPECT_TRUE(second->isRemoving());
  // The factory's reference is gone and the test's is the last one, so second must not be used
  // after the release below.
  EXPECT_EQ(second->referenceCount(), 1u);
  second->release();

  // All gone, then back: found again.
  scope.setScenario(parse(R"({ "controllers": [] })"));
  EXPECT_TRUE(pass(factory).empty());
  // The first pass can come back empty merely because the inventory fails; the second runs
  // discovery on the rebuilt cache and lets the factory drop the controller.
  EXPECT_TRUE(pass(factory).empty());
  scope.setScenario(two);
  // A returning controller is listed after a single pass, whereas removal needed two.
  EXPECT_EQ(pass(factory).size(), 2u);
  factory.shutdownFactory();
  factory.getControllers(held);
  // held still contained the pointers of the earlier call, so an empty vector shows both that the
  // shutdown cleared the factory's list and that getControllers clears its argument.
  EXPECT_TRUE(held.empty());
}

TEST(MegaRAIDController, ControllerRecord) {
  Loaded loaded;
  Scope scope(defaultScenario());
  qexStoreLibInterface::getInstance().cacheBuild(qexStoreLibInterface::Tables::All);
  qexMegaRAIDController* c = new qexMegaRAIDController();
  // The id selects the controller within the scenario; this object was made without the factory,
  // so the test has to set it.
  c->setControllerId(0);
  qexStorageControllerInfo info;
  ASSERT_EQ(c->discoverInventory(info), 0);
  EXPECT_EQ(info.getSerialNumber(), "SKC3100001");
  EXPECT_EQ(info.getFirmwareVersion(), "52.26.0-5179");
  EXPECT_EQ(info.getProtocol(), "SAS/SATA/NVMe");
  // The text after the address comes from the slot's GeoID. The two cases below check that without
  // one the description ends at the address, with no trailing blank.
  EXPECT_EQ(info.getDescription(), "PCI 0000:18:00.0 r001u01p0i05");
  EXPECT_EQ(info.getState(), QEX_STATE_RUNNING);
  EXPECT_EQ(info.getHealth(), QEX_HEALTH_OK);
  EXPECT_EQ(info.getChipsetID(), 0x10E21000u);
  EXPECT_NE(info.getPhysicalLocation(), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(c->getFamilyFlags(), 2);

  // At an address no slot of the host has: no GeoID, nothing after the address.
  Json::Value unmapped = defaultScenario();
  unmapped["controllers"][0]["pci"] = "0000:99:00.0";
  scope.setScenario(unmapped);
  qexStorageControllerInfo without;
  // No cache build is needed after the scenario change, because discoverInventory rebuilds the
  // cache itself.
  ASSERT_EQ(c->discoverInventory(without), 0);
  EXPECT_EQ(without.getDescription(), "PCI 0000:99:00.0");
  EXPECT_EQ(c->getPciLocation(), "0000:99:00.0");

  // In a slot whose designation gives an empty GeoID: nothing after the address either.
  qexUtils::geoIDMap["0000:98:00.0"] = "";
  unmapped["controllers"][0]["pci"] = "0000:98:00.0";
  scope.setScenario(unmapped);
  qexStorageControllerInfo blank;
  // An EXPECT and not an ASSERT, so that a failure still reaches the erase below.
  EXPECT_EQ(c->discoverInventory(blank), 0);
  EXPECT_EQ(blank.getDescription(), "PCI 0000:98:00.0");
  // The map is shared by the whole process, so the entry has to go before other tests run.
  qexUtils::geoIDMap.erase("0000:98:00.0");

  // Gone from the binding: -1 and the record as it was.
  scope.setScenario(parse(R"({ "controllers": [] })"));
  qexStorageControllerInfo after;
  EXPECT_EQ(c->discoverInventory(after), -1);
  // A failed discovery must leave the stored record alone, so the last known serial number can
  // still be read from the controller.
  EXPECT_EQ(c->getInventory().getSerialNumber(), "SKC3100001");

  // The return value does not say whether events are on: it is true here although registration had
  // no controller to use. Ask isEventsEnabled for that.
  EXPECT_TRUE(c->enableEvents());
  EXPECT_FALSE(c->isEventsEnabled()) << "no controller to register for";
  c->processDeviceRemoval();
}

TEST(MegaRAIDController, HealthCodes) {
  EXPECT_EQ(qexMegaRAIDController::getHealthEnum(1), QEX_HEALTH_OK);
  EXPECT_EQ(qexMegaRAIDController::getHealthEnum(2), QEX_HEALTH_WARNING);
  EXPECT_EQ(qexMegaRAIDController::getHealthEnum(4), QEX_HEALTH_CRITICAL);
  // Code 3 is unknown and not a mix of 1 and 2, so the codes are compared as whole values and not
  // as bits.
  for (int code : {0, 3, 5}) EXPECT_EQ(qexMegaRAIDController::getHealthEnum(code), QEX_HEALTH_UNKNOWN);
  // State names match whatever their case, and a name that is not known gives the unknown state.
  EXPECT_EQ(qexMegaRAIDController::stateByName("unconfigured BAD"), QEX_STATE_UNCONFIGURED_BAD);
  EXPECT_EQ(qexMegaRAIDController::stateByName("Undefined"), QEX_STATE_UNKNOWN);
}

TEST(MegaRAIDController, DrivesAndVolumes) {
  Loaded loaded;
  Json::Value s = defaultScenario();
  Scope scope(s);
  qexStoreLibInterface::getInstance().cacheBuild(qexStoreLibInterface::Tables::All);
  qexMegaRAIDController* c = new qexMegaRAIDController();
  c->setControllerId(0);
  qexStorageControllerInfo info;
  ASSERT_EQ(c->discoverInventory(info), 0);
  std::vector<qexDiskInfo> drives;
  ASSERT_EQ(c->discoverPhysicalDiskInventory(drives), 0);
  ASSERT_EQ(drives.size(), 5u);
  EXPECT_EQ(drives[0].getSlot(), "251:1");
  EXPECT_EQ(drives[0].getState(), QEX_STATE_ONLINE);
  EXPECT_EQ(drives[0].getHealth(), QEX_HEALTH_OK);
  EXPECT_EQ(drives[2].getManufacturer(), "OZR");
  EXPECT_EQ(drives[3].getSerialNumber(), "Y7K0MR04LT1E");
  EXPECT_EQ(drives[4].getProtocol(), "NVMe");
  // The first layout looks for the backplane, which cannot be found yet.
  for (qexDiskInfo& d : drives) EXPECT_EQ(d.getPhysicalLocation(), "FFFFFFFFFFFFFFFF");
  // The message is logged once for the whole pass, not once for each of the five drives.
  EXPECT_EQ(storelibKit::occurrences(storelibKit::mainLog(), "Unable to determine enclosure box #"), 1u);

  std::vector<qexLogicalDiskInfo> volumes;
  ASSERT_EQ(c->discoverLogicalDiskInventory(volumes), 0);
  ASSERT_EQ(volumes.size(), 2u);
  EXPECT_EQ(volumes[0].getRAIDLevel(), "RAID1");
  EXPECT_EQ(volumes[0].getState(), QEX_STATE_OPTIMAL);
  EXPECT_EQ(volumes[0].getHealth(), QEX_HEALTH_OK);
  // 1048576 is 1024 * 1024, so the capacity must be a whole number of mebibytes.
  EXPECT_EQ(volumes[0].getCapacityBytes() % 1048576, 0u);
  EXPECT_EQ(volumes[0].getPhysicalDiskVector(), std::vector<std::string>({"WFK0MR01", "WFK0MR02"}));
  EXPECT_EQ(volumes[1].getLogicalDiskID(), "1");
  std::vector<qexDiskInfo> members;
  // A volume names its members by serial number; this call turns the two serial numbers into drive
  // records.
  c->getPhyDiskListForLD(volumes[0], members);
  EXPECT_EQ(members.size(), 2u);

  // Event state and health survive passes; the consistency-check state is
  // cloned, not shared.
  std::vector<qexLogicalDiskInfo> again;
  qexLogicalDiskConsistencyCheckStateBase* before = c->getLogicalDiskInventory()[0].getCurrentCCState();
  (void)before;
  s["controllers"][0]["volumes"][0]["state"] = 2;  // degraded now
  scope.setScenario(s);
  qexStoreLibInterface::getInstance().cacheBuild(qexStoreLibInterface::Tables::All);
  ASSERT_EQ(c->discoverLogicalDiskInventory(again), 0);
  EXPECT_EQ(again[0].getState(), QEX_STATE_DEGRADED);
  // Discovery updates the state but not the last reported one. No event was generated between the
  // passes, so the volume is degraded now while its event state is still optimal.
  EXPECT_EQ(again[0].getEventState(), QEX_STATE_OPTIMAL) << "last reported state kept";
  EXPECT_EQ(again[0].getEventHealth(), QEX_HEALTH_OK);
  ASSERT_NE(again[0].getCurrentCCState(), nullptr);
  EXPECT_NE(again[0].getCurrentCCState(), volumes[0].getCurrentCCState());

  std::vector<qexStorageEnclosureInfo> enclosures;
  // Finding no enclosures is a success with an empty list, not an error.
  EXPECT_EQ(c->discoverStorageEnclosureInventory(enclosures), 0);
  EXPECT_TRUE(enclosures.empty());
  c->processDeviceRemoval();
}

// Each storelib volume state through discovery and the status-change rule,
// from a volume last seen OK: only an offline volume is Critical and raises 681.
TEST(MegaRAIDController, VolumeStatesFromStorelib) {
  Loaded loaded;
  Recorder recorder;
  Json::Value s = defaultScenario();
  Scope scope(s);
  qexMegaRAIDController* c = new qexMegaRAIDController();
  c->setControllerId(0);
  struct Case {
    int state;
    QEX_RESOURCE_STATE qexState;
    QEX_RESOURCE_HEALTH health;
    std::vector<int> events;
  } cases[] = {
      {3, QEX_STATE_OPTIMAL, QEX_HEALTH_OK, {}},
      {1, QEX_STATE_PARTIALLY_DEGRADED, QEX_HEALTH_WARNING, {}},
      {2, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING, {}},
      {0, QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL, {681}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("storelib state " + std::to_string(k.state));
    // One controller object serves all the cases, and only the volume's state changes between
    // them.
    s["controllers"][0]["volumes"][0]["state"] = k.state;
    scope.setScenario(s);
    // The volume discovery below does not follow a discoverInventory call here, so the new state
    // has to be put into the cache by hand.
    qexStoreLibInterface::getInstance().cacheBuild(qexStoreLibInterface::Tables::All);
    std::vector<qexLogicalDiskInfo> volumes;
    ASSERT_EQ(c->discoverLogicalDiskInventory(volumes), 0);
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes[0].getState(), k.qexState);
    EXPECT_EQ(volumes[0].getHealth(), k.health);
    // A new record with health OK is used instead of the controller's own last one, so each case
    // starts from the same point. State 0 then goes from OK to Critical and raises 681, while
    // states 1 and 2 stop at Warning and raise nothing.
    qexLogicalDiskInfo previous;
    previous.setHealth(QEX_HEALTH_OK);
    recorder.events.clear();
    c->generateEventOnStatusChange(&volumes[0], &previous);
    std::vector<int> ids;
    for (const auto& e : recorder.events) ids.push_back(e.id);
    EXPECT_EQ(ids, k.events);
  }
  c->processDeviceRemoval();
}

// A drive keeps the state and health last reported in an event while its
// serial number and slot stay the same; moved, or another drive in its slot,
// it starts again from what it reports now.
TEST(MegaRAIDController, EventStateFollowsSerialAndSlot) {
  Loaded loaded;
  Scope scope(defaultScenario());
  Drives* c = new Drives();
  c->setControllerId(0);
  struct Case {
    const char* name;
    const char* key;  // the change to the drive in 251:1, or none
    Json::Value value;
    const char* slot;  // where the drive is found afterwards
    bool kept;
  } cases[] = {
      {"unchanged", nullptr, Json::Value(), "251:1", true},
      {"moved", "slot", 6, "251:6", false},
      {"another drive in the slot", "model", "drives/mr-sas-hdd-2.json", "251:1", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case starts again from the default scenario, which undoes the change made by the case
    // before.
    Json::Value s = defaultScenario();
    scope.setScenario(s);
    qexStoreLibInterface::getInstance().cacheBuild(qexStoreLibInterface::Tables::All);
    qexStorageControllerInfo info;
    ASSERT_EQ(c->discoverInventory(info), 0);
    std::vector<qexDiskInfo> drives;
    c->discoverPhysicalDiskInventory(drives);
    ASSERT_NE(c->drive("251:1"), nullptr);
    // The mark goes into the controller's own record; marking the drives vector would change a
    // copy that the next pass does not read.
    c->drive("251:1")->setEventState(QEX_STATE_FAILED);  // as an event reported it
    c->drive("251:1")->setEventHealth(QEX_HEALTH_CRITICAL);
    if (k.key) s["controllers"][0]["drives"][0][k.key] = k.value;
    scope.setScenario(s);
    // Only the drives were changed, so only their table is rebuilt.
    qexStoreLibInterface::getInstance().cacheBuild(qexStoreLibInterface::Tables::Drives);
    c->discoverPhysicalDiskInventory(drives);
    // Looked up again because the pass rebuilt the drive records and earlier pointers may no
    // longer be valid.
    qexDiskInfo* d = c->drive(k.slot);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getState(), QEX_STATE_ONLINE);
    // The drive reports Online in every case, so a kept mark reads Failed and a fresh start reads
    // Online. Moved from 251:1 to 251:6, the drive has the same serial number but another slot and
    // starts again.
    EXPECT_EQ(d->getEventState(), k.kept ? QEX_STATE_FAILED : QEX_STATE_ONLINE);
    EXPECT_EQ(d->getEventHealth(), k.kept ? QEX_HEALTH_CRITICAL : QEX_HEALTH_OK);
  }
  c->processDeviceRemoval();
}

TEST(MegaRAIDController, StatusChangeRules) {
  Recorder recorder;
  qexMegaRAIDController* c = new qexMegaRAIDController();
  // For drives the states decide. Failed and Offline count as down: entering that pair raises 538
  // with the service flag, leaving it raises 540 without. Offline to Failed stays inside the pair
  // and Online to Rebuild outside it, so neither raises anything.
  struct DriveCase {
    QEX_RESOURCE_STATE from, to;
    int event;  // 0: none
    bool service;
  } driveCases[] = {
      {QEX_STATE_ONLINE, QEX_STATE_FAILED, 538, true},   {QEX_STATE_FAILED, QEX_STATE_ONLINE, 540, false},
      {QEX_STATE_REBUILD, QEX_STATE_OFFLINE, 538, true}, {QEX_STATE_OFFLINE, QEX_STATE_UNCONFIGURED_BAD, 540, false},
      {QEX_STATE_OFFLINE, QEX_STATE_FAILED, 0, false},   {QEX_STATE_ONLINE, QEX_STATE_REBUILD, 0, false},
      {QEX_STATE_ONLINE, QEX_STATE_ONLINE, 0, false},
  };
  for (const DriveCase& k : driveCases) {
    recorder.events.clear();
    qexDiskInfo previous, current;
    previous.setState(k.from);
    current.setState(k.to);
    // Health is Critical in all the rows, including those that expect no event, which shows that a
    // drive's health plays no part.
    current.setHealth(QEX_HEALTH_CRITICAL);
    // Set on the previous record alone, so the location in the event can have come from nowhere
    // else.
    previous.setPhysicalLocation("00000000000000A1");
    EXPECT_EQ(c->generateEventOnStatusChange(&current, &previous), k.event != 0) << k.from << "->" << k.to;
    // Asserted so that the element access below cannot run on an empty list.
    ASSERT_EQ(recorder.events.size(), k.event ? 1u : 0u);
    if (!k.event) continue;
    EXPECT_EQ(recorder.events[0].id, k.event);
    EXPECT_EQ(recorder.events[0].service, k.service);
    EXPECT_EQ(recorder.events[0].location, "00000000000000A1") << "the previous record's location";
  }
  // For volumes the health decides. Reaching Critical from OK or Warning raises 681 with the
  // service flag, and returning to OK raises 683 without it. A change to Warning or Unknown is
  // silent, so OK to Warning to Critical gives one event, at the last step.
  struct VolumeCase {
    QEX_RESOURCE_HEALTH from, to;
    int event;  // 0: none
    bool service;
  } volumeCases[] = {{QEX_HEALTH_WARNING, QEX_HEALTH_OK, 683, false},   {QEX_HEALTH_CRITICAL, QEX_HEALTH_OK, 683, false},
                     {QEX_HEALTH_OK, QEX_HEALTH_CRITICAL, 681, true},   {QEX_HEALTH_WARNING, QEX_HEALTH_CRITICAL, 681, true},
                     {QEX_HEALTH_OK, QEX_HEALTH_WARNING, 0, false},     {QEX_HEALTH_OK, QEX_HEALTH_UNKNOWN, 0, false},
                     {QEX_HEALTH_WARNING, QEX_HEALTH_WARNING, 0, false}};
  for (const VolumeCase& k : volumeCases) {
    recorder.events.clear();
    qexLogicalDiskInfo previous, current;
    previous.setHealth(k.from);
    current.setHealth(k.to);
    EXPECT_EQ(c->generateEventOnStatusChange(&current, &previous), k.event != 0) << k.from << "->" << k.to;
    ASSERT_EQ(recorder.events.size(), k.event ? 1u : 0u) << k.from << "->" << k.to;
    if (!k.event) continue;
    EXPECT_EQ(recorder.events[0].id, k.event) << k.from << "->" << k.to;
    EXPECT_EQ(recorder.events[0].service, k.service) << k.from << "->" << k.to;
  }
  c->processDeviceRemoval();
}
