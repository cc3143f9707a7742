// The chipset's SATA RAID controller on canned ports and drives: slots
// from the ATA numbers, port order and count within a discovery, the
// controller texts (all per platform family), and the drive
// synchronisation with its events and push requests.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../../generic/genericKit.h"
#include "qexLewisburgSATARAIDController.h"
#include "qexUtils.h"

namespace {

using qexTest::NotifierRecorder;

// The platform family comes from SMBIOS, which the daemon opens at start.
const std::string kFamily = (qexUtils::initializeSMBIOS(), qexUtils::getPlatformFamily());
// Compares the whole name; kFamily is read once during static initialisation and stays fixed for
// the run, so every expectation below follows the same family.
bool family(const char* f) { return kFamily == f; }

// The controller with drive statuses from a table instead of the drives.
class Controller : public qexLewisburgSATARAIDController {
 public:
  Controller() {
    pciLocation = "0000:00:11.5";
    familyFlags = 1;
    foundOnFirstDiscoveryPass = true;  // enableEvents raises nothing of its own
  }
  std::map<std::string, QEX_RESOURCE_STATE> states;  // by serial number; Running otherwise
  // Status reads since the last reset, which lets a test tell a drive that was examined from one
  // whose earlier record was kept.
  int refreshes = 0;

  // Takes the state from the table and derives the health from it: Running is OK, every other
  // state is critical. It reports success each time, so a failing status read is not covered by
  // these tests.
  int32_t discoverPhysicalDiskStatus(qexDiskInfo& d) override {
    refreshes++;
    auto it = states.find(d.getSerialNumber());
    QEX_RESOURCE_STATE s = it == states.end() ? QEX_STATE_RUNNING : it->second;
    d.setState(s);
    d.setHealth(s == QEX_STATE_RUNNING ? QEX_HEALTH_OK : QEX_HEALTH_CRITICAL);
    return 0;
  }
  // Port names host<n> with their records, ATA numbers as given.
  void setPorts(const std::vector<std::pair<int, int>>& hostAndAta) {
    // Names and records are cleared and filled together, so the same index means the same host in
    // both; {10, 12} adds host10 with ATA number 12.
    portList.clear();
    inventory.clearControllerPortList();
    for (const auto& p : hostAndAta) {
      std::string name = "/sys/class/scsi_host/host" + std::to_string(p.first);
      portList.push_back(name);
      qexStorageControllerPortInfo r;
      r.setOSInstanceName(name);
      r.setATADeviceNumber(p.second);
      r.setState(QEX_STATE_RUNNING);
      inventory.addControllerPort(r);
    }
  }
  std::vector<qexStorageControllerPortInfo> records() { return inventory.getControllerPortVector(); }
  // One discovery cycle that found these drives.
  void cycle(const std::vector<qexDiskInfo>& found) {
    // The old list has to be saved before the new one replaces it, since the synchronisation
    // compares the two. Whatever is in previousPhysicalDrives before the call is overwritten here.
    previousPhysicalDrives = physicalDrives;
    physicalDrives = found;
    synchronizePhysicalDrivesInventory();
  }
  // A reference to the live list, so tests can edit it between cycles. cycle() assigns the whole
  // vector, so references to its elements should be taken after the call.
  std::vector<qexDiskInfo>& current() { return physicalDrives; }
  std::vector<qexDiskInfo>& previous() { return previousPhysicalDrives; }
  void newCycle() { inventory.setState(QEX_STATE_UNKNOWN); }
};

// A fully described drive, so that a test can blank or change one field and see the effect of that
// field alone. Without a link argument the drive can be followed by its bay only.
qexDiskInfo disk(const std::string& serial, const std::string& slot, const std::string& location,
                 const std::string& link = "") {
  qexDiskInfo d;
  d.setSerialNumber(serial);
  d.setSlot(slot);
  d.setPhysicalLocation(location);
  d.setOSSCSILink(link);
  d.setModel("ST1000NX0423");
  d.setCapacityBytes(1000204886016ULL);
  d.setProtocol("SATA");
  d.setMediaType("HDD");
  d.setRevision("SN04");
  d.setPartNumber("VQ-HD1T-NL");
  return d;
}

const char* const kLoc1 = "0000000101000011";
const char* const kLoc2 = "0000000101000012";

// The rfind at position 0 is a prefix test. It makes sure that the run is on the kind of family
// the build expects, as the tests below choose their expected values by family and would otherwise
// pass on the wrong branch.
TEST(LewisburgSlots, FamilyOfTheHost) { EXPECT_EQ(kFamily.rfind("PLATFORMID", 0) == 0, QEX_KNOWN_FAMILY); }

TEST(LewisburgSlots, FromTheOffsetToTheFirstPort) {
  // {port ATA numbers, drive ATA number, slot per family 1 / 2 and 3 / other}
  struct Case {
    const char* what;
    std::vector<int> ports;
    int drive;
    int f1, f23, other;
  } cases[] = {
      {"ports 1 to 8, drive 3", {1, 2, 3, 4, 5, 6, 7, 8}, 3, 3, 2, -1},
      {"base is the smallest known number", {3, 5, -1}, 5, 3, 2, -1},
      {"base is the smallest, not the first", {9, 7, 8}, 7, 1, 0, -1},
      {"drive on no port", {1, 2, 3}, 4, -1, -1, -1},
      {"no port with a number", {-1, -1}, 1, -1, -1, -1},
      {"drive without a number matches no unnumbered port", {-1, 0}, -1, -1, -1, -1},
  };
  for (const auto& c : cases) {
    Controller ctl;
    std::vector<std::pair<int, int>> ports;
    // The host number is just the position in the row; the ATA number carries the case.
    for (size_t i = 0; i < c.ports.size(); i++) ports.emplace_back(static_cast<int>(i), c.ports[i]);
    ctl.setPorts(ports);
    // Slot 7 is no expected result, so the check at the end shows that the slot is written even
    // when the lookup fails.
    qexDiskInfo d = disk("S1", "7", "");
    d.setATADeviceNumber(c.drive);
    int want = family("PLATFORMID00001") ? c.f1
               : family("PLATFORMID00002") || family("PLATFORMID00003") ? c.f23 : c.other;
    EXPECT_EQ(ctl.getDiskSlotNumberFromATADeviceNumber(d), want) << c.what << " on " << kFamily;
    // Slot 0 is a valid result on the second and third families, so failure is judged by a
    // negative number and not by zero.
    EXPECT_EQ(ctl.discoverPhysicalDiskSlotNumber(d), want < 0 ? -1 : 0) << c.what;
    EXPECT_EQ(d.getSlot(), std::to_string(want)) << c.what;
  }
}

// The number of ports kept per family. 0 stands for a family without a fixed count, where the port
// list is ordered but not cut.
size_t wiredPorts() {
  if (family("PLATFORMID00001")) return 8;
  if (family("PLATFORMID00002") || family("PLATFORMID00003")) return 4;
  return 0;
}

TEST(LewisburgPorts, OrderedAndTrimmedOncePerDiscovery) {
  Controller ctl;
  // Ten ports in mixed order with host8 missing, so both the sorting and the cut to 8 or 4 become
  // visible.
  ctl.setPorts({{10, 10}, {12, 12}, {2, 2}, {9, 9}, {3, 3}, {11, 11}, {4, 4}, {5, 5}, {6, 6}, {7, 7}});
  EXPECT_EQ(ctl.getMaxSupportedControllerPorts(), wiredPorts());
  ctl.computeControllerStatus();
  // Ordered by number, where a text sort would put host10 before host2. After the cut, 8 ports are
  // 2 to 7, 9 and 10, and 4 ports are 2 to 5; without a fixed count all ten stay.
  std::vector<int> order = {2, 3, 4, 5, 6, 7, 9, 10, 11, 12};
  if (wiredPorts() != 0) order.resize(wiredPorts());
  std::vector<std::string> names;
  for (int n : order) names.push_back("/sys/class/scsi_host/host" + std::to_string(n));
  EXPECT_EQ(ctl.getPortVector(), names);
  // The records have to be sorted and cut along with the names; otherwise a port's state and ATA
  // number would be read under another host.
  auto records = ctl.records();
  ASSERT_EQ(records.size(), names.size());
  for (size_t i = 0; i < names.size(); i++) {
    EXPECT_EQ(records[i].getOSInstanceName(), names[i]);
    EXPECT_EQ(records[i].getATADeviceNumber(), order[i]) << "records move with their names";
  }
  EXPECT_EQ(ctl.getInventory().getEventInfoString(), "All ports of the Intel SATA RAID controller are now online.");

  // Later status passes of the same discovery leave the ports as they are.
  std::string extra = "/sys/class/scsi_host/host1";
  // host1 would sort to the front and push the list back to its limit if the ports were arranged
  // again, so a list one longer shows they were left alone.
  ctl.addPort(extra);
  ctl.computeControllerStatus();
  EXPECT_EQ(ctl.getPortListSize(), names.size() + 1);

  // The next discovery, whose hosts now include host1, arranges them again.
  std::vector<int> again = order;
  // Insert first, cut second: with 4 ports, 2 3 4 5 becomes 1 2 3 4 5 and then 1 2 3 4, so host1
  // displaces the highest port.
  again.insert(again.begin(), 1);
  if (wiredPorts() != 0) again.resize(wiredPorts());
  std::vector<std::string> nextNames;
  for (int n : again) nextNames.push_back("/sys/class/scsi_host/host" + std::to_string(n));
  qexStorageControllerInfo info;
  ASSERT_EQ(ctl.discoverInventory(info), 0);
  EXPECT_EQ(ctl.getPortVector(), nextNames);
  ASSERT_EQ(info.getControllerPortListSize(), nextNames.size());
  // The inventory handed to the caller has to follow the same order as the controller's own port
  // list.
  for (size_t i = 0; i < nextNames.size(); i++) EXPECT_EQ(info.getControllerPort(i).getOSInstanceName(), nextNames[i]);
}

TEST(LewisburgTexts, PortCountsOfThePlatform) {
  Controller ctl;
  ctl.setPorts({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}});
  // The texts use the platform's port count and not the six ports set here: "7 of 8" or "3 of 4".
  // Where no count is fixed, the list size is used, giving "5 of 6".
  size_t n = wiredPorts() != 0 ? wiredPorts() : 6;
  std::string critical = "At least " + std::to_string(n - 1) + " of " + std::to_string(n) +
                         " ports of the Intel SATA RAID controller have gone offline or will be removed from the "
                         "system, or have been in recovery state for >= 60 seconds.";
  EXPECT_EQ(ctl.formatControllerEventInfoString(STORAGE_EVENT_INFO_CRITICAL), critical);
  EXPECT_EQ(ctl.formatControllerEventInfoString(STORAGE_EVENT_INFO_DEGRADED), "");
  // A value outside the known types gives an empty text, like the degraded type, which has none
  // for this controller.
  EXPECT_EQ(ctl.formatControllerEventInfoString(static_cast<STORAGE_EVENT_INFO_TYPE>(7)), "");
  EXPECT_EQ(ctl.formatControllerEventInfoString(STORAGE_EVENT_INFO_PORTS_ONLINE),
            "All ports of the Intel SATA RAID controller are now online.");
}

class LewisburgSync : public ::testing::Test {
 protected:
  // Runs one cycle to put A1 and B2 in their bays, then forgets the events, pushes and status
  // reads this caused, so a test counts its own cycles alone. Tests also call it between their
  // cases; it resets neither the states table nor enabled events.
  void SetUp() override {
    ctl.cycle({disk("A1", "1", kLoc1, "7:0:0:0"), disk("B2", "3", kLoc2, "9:0:0:0")});
    rec.clear();
    ctl.refreshes = 0;
  }
  void eventsOn() { ctl.enableEvents(); }
  // Declared before the controller, so it is there before the controller is built and outlives it.
  NotifierRecorder rec;
  Controller ctl;
};

TEST_F(LewisburgSync, FirstCycleFindsDrivesInEmptyBays) {
  // A controller without an earlier cycle, hence with empty bays to compare against.
  Controller fresh;
  NotifierRecorder r;
  fresh.enableEvents();
  fresh.states["N1"] = QEX_STATE_FAILED;
  // N1 and N2 arrive in known bays, and each asks for a push. N1 has failed and gives 538, N2 runs
  // and gives 540. N3 has neither slot nor location and causes no push or event.
  fresh.cycle({disk("N1", "1", kLoc1), disk("N2", "2", kLoc2), disk("N3", "-1", "FFFFFFFFFFFFFFFF", "5:0:0:0")});
  EXPECT_EQ(r.pushes, 2);
  EXPECT_EQ(r.ids(), (std::vector<int>{538, 540})) << "each against an Offline copy of itself";
  EXPECT_EQ(fresh.refreshes, 3) << "the drive without a bay still gets its status";
  EXPECT_EQ(fresh.current()[2].getState(), QEX_STATE_RUNNING);
  EXPECT_EQ(fresh.previous().size(), 3u);
}

TEST_F(LewisburgSync, GoneDrive) {
  // The case without events must come first, because SetUp keeps the same controller and does not
  // switch events off again.
  for (bool events : {false, true}) {
    SetUp();
    if (events) eventsOn();
    // B2 is missing from this cycle. The push request goes out with events on or off, since the
    // inventory changed in either case; the event needs enableEvents.
    ctl.cycle({disk("A1", "1", kLoc1, "7:0:0:0")});
    EXPECT_EQ(rec.pushes, 1);
    EXPECT_EQ(ctl.current().size(), 1u) << "the drive does not stay in the inventory";
    if (!events) {
      EXPECT_TRUE(rec.events.empty()) << "no events before enableEvents";
      continue;
    }
    ASSERT_EQ(rec.ids(), (std::vector<int>{538}));
    const auto& e = rec.events[0];
    EXPECT_EQ(e.location, kLoc2);
    EXPECT_TRUE(e.service);
    // The event describes the drive that left, taken from the earlier record, as the current list
    // no longer holds it.
    EXPECT_EQ(e.data["Data"]["SerialNumber"].asString(), "B2");
    EXPECT_EQ(e.data["EventInfo"].asString(),
              "Disk (SCSI link: 9:0:0:0) detected to be offline in the current discovery cycle.");
  }
}

TEST_F(LewisburgSync, ReplacedInPlace) {
  for (bool events : {false, true}) {
    SetUp();
    if (events) eventsOn();
    qexDiskInfo n = disk("C3", "3", kLoc2, "9:0:0:0");
    // A blank model and zero capacity would be filled in from the earlier record if the serial
    // number were the same; with C3 in place of B2 they must stay blank.
    n.setModel("");
    n.setCapacityBytes(0);
    ctl.cycle({disk("A1", "1", kLoc1, "7:0:0:0"), n});
    EXPECT_EQ(rec.pushes, 1);
    EXPECT_EQ(ctl.current()[1].getModel(), "") << "nothing carried over from another drive";
    EXPECT_EQ(ctl.current()[1].getCapacityBytes(), 0u);
    if (!events) {
      EXPECT_TRUE(rec.events.empty());
      continue;
    }
    // One replacement is a single push but two events, and the departure comes before the arrival.
    ASSERT_EQ(rec.ids(), (std::vector<int>{538, 540}));
    const auto& gone = rec.events[0];
    EXPECT_EQ(gone.location, kLoc2);
    EXPECT_EQ(gone.data["Data"]["SerialNumber"].asString(), "B2") << "the departed drive";
    EXPECT_EQ(gone.data["EventInfo"].asString(),
              "Detected change in disk serial number (Current serial number: C3; Last known serial number: B2).");
    const auto& arrived = rec.events[1];
    EXPECT_EQ(arrived.data["Data"]["SerialNumber"].asString(), "C3");
    EXPECT_EQ(arrived.data["EventInfo"].asString(), "");
    // Only the departure is marked for service; the new drive's event has no such mark and an
    // empty info text.
    EXPECT_FALSE(arrived.service);
  }
}

TEST_F(LewisburgSync, SameDriveKeepsWhatThisReadingLacks) {
  eventsOn();
  struct Case {
    const char* what;
    // Applied to a fresh reading of A1 that otherwise equals the earlier one, so each row differs
    // in the fields named. A text contained in the earlier one counts as a partial reading and the
    // earlier one stays: "SN" is part of "SN04", but "SN07" is not, so it replaces it and asks for
    // a push.
    void (*edit)(qexDiskInfo&);
    int pushes;
    std::vector<int> events;
    const char* model;
    const char* protocol;
    const char* revision;
  } cases[] = {
      {"model read as a part of the earlier one", [](qexDiskInfo& d) { d.setModel("NX0423"); }, 0, {}, "ST1000NX0423", "SATA",
       "SN04"},
      {"capacity 0", [](qexDiskInfo& d) { d.setCapacityBytes(0); }, 0, {}, "ST1000NX0423", "SATA", "SN04"},
      {"protocol ATA", [](qexDiskInfo& d) { d.setProtocol("ATA"); }, 0, {}, "ST1000NX0423", "SATA", "SN04"},
      {"protocol 0xf", [](qexDiskInfo& d) { d.setProtocol("0xf"); }, 0, {}, "ST1000NX0423", "SATA", "SN04"},
      // An unread serial number is no reading: the last record stays.
      {"no serial read", [](qexDiskInfo& d) { d.setSerialNumber(""); d.setPartNumber(""); }, 0, {}, "ST1000NX0423",
       "SATA", "SN04"},
      {"revision changed", [](qexDiskInfo& d) { d.setRevision("SN07"); }, 1, {}, "ST1000NX0423", "SATA", "SN07"},
      {"revision read in part", [](qexDiskInfo& d) { d.setRevision("SN"); }, 0, {}, "ST1000NX0423", "SATA", "SN04"},
      {"another model", [](qexDiskInfo& d) { d.setModel("ST2000NX0403"); }, 1, {}, "ST2000NX0403", "SATA", "SN04"},
  };
  for (const auto& c : cases) {
    // Puts the original A1 back before each row; otherwise the "SN07" of one row would be the
    // earlier revision of the next.
    SetUp();
    eventsOn();
    ctl.previous()[0].setIfTempPageSupported(false);
    ctl.current()[0].setIfTempPageSupported(false);  // the list the next cycle starts from
    qexDiskInfo n = disk("A1", "1", kLoc1, "7:0:0:0");
    c.edit(n);
    ctl.cycle({n, disk("B2", "3", kLoc2, "9:0:0:0")});
    // Taken after the cycle, which replaces the list this refers to.
    const qexDiskInfo& d = ctl.current()[0];
    EXPECT_EQ(rec.pushes, c.pushes) << c.what;
    EXPECT_EQ(d.getSerialNumber(), "A1") << c.what;
    EXPECT_EQ(d.getPartNumber(), "VQ-HD1T-NL") << c.what;
    EXPECT_EQ(d.getModel(), c.model) << c.what;
    EXPECT_EQ(d.getCapacityBytes(), 1000204886016ULL) << c.what;
    EXPECT_EQ(d.getProtocol(), c.protocol) << c.what;
    EXPECT_EQ(d.getRevision(), c.revision) << c.what;
    // The mark was set on the earlier record and not on the new reading, so finding it here shows
    // that it is carried over with the drive.
    EXPECT_FALSE(d.getIfTempPageSupported()) << c.what;
    EXPECT_EQ(rec.ids(), c.events) << c.what;
  }
}

TEST_F(LewisburgSync, AnUnreadSerialIsComparedAgainNextCycle) {
  eventsOn();
  // The table is keyed by serial number, so a record with an empty serial would come out as
  // Running and B2 as Failed. Keeping Running without an event shows that B2's status was not read
  // again.
  ctl.states["B2"] = QEX_STATE_FAILED;  // what its own status read would now say
  qexDiskInfo unread = disk("", "3", kLoc2, "9:0:0:0");
  unread.setModel("");
  ctl.cycle({disk("A1", "1", kLoc1, "7:0:0:0"), unread});
  EXPECT_TRUE(rec.events.empty());
  EXPECT_EQ(rec.pushes, 0);
  // The bay ties the unread drive to B2, and the whole earlier record takes its place instead of a
  // mix of both readings.
  EXPECT_EQ(ctl.current()[1].getSerialNumber(), "B2");
  EXPECT_EQ(ctl.current()[1].getModel(), "ST1000NX0423");
  EXPECT_EQ(ctl.current()[1].getState(), QEX_STATE_RUNNING) << "the last record, status and all";
  // The comparison list holds B2 as well, so the next cycle does not see an empty serial number as
  // a different drive.
  EXPECT_EQ(ctl.previous()[1].getSerialNumber(), "B2");

  // Read again: the same drive, now judged on its status.
  ctl.cycle({disk("A1", "1", kLoc1, "7:0:0:0"), disk("B2", "3", kLoc2, "9:0:0:0")});
  EXPECT_EQ(rec.ids(), (std::vector<int>{538}));
  EXPECT_EQ(rec.events[0].data["Data"]["SerialNumber"].asString(), "B2");
  // A status change alone raises an event and asks for no push; pushes go with changes to the
  // drive's record or its bay.
  EXPECT_EQ(rec.pushes, 0);

  // Running again; then an unread serial, then another drive in the bay:
  // that is a replacement.
  ctl.states.erase("B2");
  // This cycle raises the event for B2 running again, which is cleared so that the checks below
  // see the replacement alone.
  ctl.cycle({disk("A1", "1", kLoc1, "7:0:0:0"), disk("B2", "3", kLoc2, "9:0:0:0")});
  rec.clear();
  ctl.cycle({disk("A1", "1", kLoc1, "7:0:0:0"), unread});
  EXPECT_TRUE(rec.events.empty());
  // C3 is compared with the B2 kept through the unread cycle. Had the empty serial been stored,
  // the departure of B2 could not be reported.
  ctl.cycle({disk("A1", "1", kLoc1, "7:0:0:0"), disk("C3", "3", kLoc2, "9:0:0:0")});
  EXPECT_EQ(rec.ids(), (std::vector<int>{538, 540}));
  EXPECT_EQ(rec.pushes, 1);
}

TEST_F(LewisburgSync, FollowedByLinkAndBay) {
  eventsOn();
  // Slot and location unknown now: the drive is found by its SCSI link and
  // keeps its bay; a status change raises its event.
  ctl.states["B2"] = QEX_STATE_FAILED;
  // The unknown slot and the all-F location match no bay, so the link 9:0:0:0 is what identifies
  // B2. Its slot and location are then restored from the earlier record, and because the bay is
  // the same, no push is requested.
  ctl.cycle({disk("A1", "1", kLoc1, "7:0:0:0"), disk("B2", "-1", "FFFFFFFFFFFFFFFF", "9:0:0:0")});
  EXPECT_EQ(ctl.current()[1].getSlot(), "3");
  EXPECT_EQ(ctl.current()[1].getPhysicalLocation(), kLoc2);
  EXPECT_EQ(rec.pushes, 0);
  EXPECT_EQ(rec.ids(), (std::vector<int>{538}));
  // One status read for A1 and one for B2: a drive followed by its link is not examined twice.
  EXPECT_EQ(ctl.refreshes, 2);

  // An earlier record without bay or link takes no part.
  rec.clear();
  // Without an entry in the table B2 is Running again, and this change from Failed is what gives
  // 540.
  ctl.states.erase("B2");
  ctl.previous().push_back(disk("Z9", "-1", ""));
  ctl.cycle({disk("A1", "1", kLoc1, "7:0:0:0"), disk("B2", "3", kLoc2, "9:0:0:0")});
  EXPECT_EQ(rec.pushes, 0);
  EXPECT_EQ(rec.ids(), (std::vector<int>{540})) << "B2 runs again";
}

TEST_F(LewisburgSync, NoPolledEventsWhenTheClassDeliversThem) {
  ctl.enableEvents();
  // No drive found at all is a valid cycle: both drives are reported gone, in contrast to the
  // class below.
  ctl.cycle({});
  EXPECT_EQ(rec.ids().size(), 2u);
  SetUp();
  // A vendor class that delivers drive status itself raises these events.
  struct Delivering : Controller {
    // Adds its bit to the flags already set, so whatever enableEvents switched on stays on.
    void deliver() { eventFlags |= QEX_EVENTS_DRIVES_BY_CLASS; }
  };
  Delivering d;
  d.enableEvents();
  // Set with events already enabled, so the silence checked below comes from this flag and not
  // from events being off.
  d.deliver();
  d.cycle({disk("A1", "1", kLoc1)});
  // Created after the first cycle, so A1's arrival is not recorded and the counts belong to its
  // departure.
  NotifierRecorder r;
  d.cycle({});
  // The flag holds back the events alone; the push request for the changed inventory still goes
  // out.
  EXPECT_EQ(r.pushes, 1);
  EXPECT_TRUE(r.events.empty());
}

}  // namespace
