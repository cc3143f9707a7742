// SmartRAID volumes through the storage-core stand-ins: volume IDs, the
// last-reported status carried from pass to pass, members, RAID levels,
// change detection and the drive records of a volume.
#include <gtest/gtest.h>

#include "qexPhysLocFactory.h"
#include "smartRAIDKit.h"

using namespace qexTest;

namespace {

// The slot in the location text is one above the index: pd(1, "B") sits at CN0:1:2.
std::string pd(int index, const std::string& serial) {
  return device(index, "\"basicInfo\": 1, \"serial\": \"" + serial + "\", \"location\": \"CN0:1:" +
                           std::to_string(index + 1) + "\", \"connector\": 0");
}

std::string ld(int index, const std::string& fields) { return device(index, fields); }

// Both lists are written even when empty, so a call with no drives gives an empty list and not a
// missing one.
std::string devices(const std::vector<std::string>& drives, const std::vector<std::string>& lds) {
  return "\"drives\": " + list(drives) + ", \"logicalDrives\": " + list(lds);
}

class SmartRAIDVolumes : public SmartRAIDHost {
 protected:
  // Runs a full discovery pass. It is not a plain getter: the controller compares the result with
  // its last list and carries the event status on, so a test must call it exactly once per step.
  std::vector<qexLogicalDiskInfo> volumes() {
    std::vector<qexLogicalDiskInfo> out;
    EXPECT_EQ(sr->discoverLogicalDiskInventory(out), 0);
    return out;
  }
};

}  // namespace

// Describes five volumes to the library and checks which come back and how their fields are
// derived. Positions in the result are not library indexes: found[0], found[1] and found[2] are
// the volumes with index 1, 2 and 14.
TEST_F(SmartRAIDVolumes, IdsMembersAndLevels) {
  // The third drive is present but has no serial number, which makes it the unreadable member of
  // the volume with index 1.
  const std::vector<std::string> drives = {pd(0, "A"), pd(1, "B"),
                                           device(2, "\"basicInfo\": 1, \"texts\": {\"SA_GetPhysicalDriveSerialNumber\": \"null\"}")};
  claim(devices(drives, {
                            ld(0, "\"volumeID\": \"000000000000\", \"array\": 0, \"members\": [0]"),
                            ld(1, "\"volumeID\": \"000000100000\", \"raid\": \"0x0102\", \"size\": 77, \"array\": 3, "
                                  "\"members\": [1, 2, 0]"),
                            ld(2, "\"texts\": {\"SA_GetLogicalDriveUniqueVolumeID\": \"null\"}, \"raid\": \"0x0100\""),
                            ld(3, "\"volumeID\": \"\""),
                            ld(14, "\"volumeID\": \"V14\", \"raid\": 4, \"status\": 1, \"array\": 9"),
                        }));
  std::vector<qexLogicalDiskInfo> found = volumes();
  ASSERT_EQ(found.size(), 3u) << "the all-zero and the empty ID are left out";
  EXPECT_EQ(found[0].getDurableName(), "000000100000");
  // The level comes from the low byte: 0x0102 gives 2, which is RAID 1, just as the plain 4
  // further down is RAID 5.
  EXPECT_EQ(found[0].getRAIDLevel(), "RAID 1");
  EXPECT_EQ(found[0].getCapacityBytes(), 77u);
  // Members keep the library's order, not that of their indexes: 1, 2, 0 gives B, nothing for the
  // drive without a serial, then A.
  EXPECT_EQ(found[0].getPhysicalDiskVector(), (std::vector<std::string>{"B", "A"})) << "an unreadable member is left out";
  EXPECT_EQ(found[0].getLogicalDiskID(), "1");
  EXPECT_EQ(found[0].getDeviceName(), "");
  // The fixture's controller is at 0:194:0.0 in decimal, and 194 is c2 in hexadecimal.
  EXPECT_EQ(found[0].getHostControllerPhysicalLocation(),
            qexPhysLocFactory::getPhysLocInterface()->getPhysLocForPCIDevice("0000:c2:00.0"));
  EXPECT_EQ(found[1].getDurableName(), "") << "no ID: kept, unnamed";
  EXPECT_EQ(found[1].getRAIDLevel(), "") << "RAID information low byte 0";
  EXPECT_TRUE(found[1].getPhysicalDiskVector().empty()) << "no array";
  EXPECT_EQ(found[2].getLogicalDiskID(), "14");
  EXPECT_EQ(found[2].getRAIDLevel(), "RAID 5");
  // The library's status 1 is reported as FAILED.
  EXPECT_EQ(found[2].getState(), QEX_STATE_FAILED);
  EXPECT_TRUE(found[2].getPhysicalDiskVector().empty()) << "an array the library has no drives for";
  // The drive records of a volume: the controller's, by serial number.
  std::vector<qexDiskInfo> ignored;
  // Fills the controller's own drive records, which the member lookup below searches; the returned
  // list itself is not needed.
  ASSERT_EQ(sr->discoverPhysicalDiskInventory(ignored), 0);
  std::vector<qexDiskInfo> members;
  sr->getPhyDiskListForLD(found[0], members);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].getSerialNumber(), "B");
  qexLogicalDiskInfo ghost;
  std::string a = "A", missing = "NOPE";
  ghost.addPhysicalDisk(missing);
  ghost.addPhysicalDisk(a);
  sr->getPhyDiskListForLD(ghost, members);
  // The two entries from the call before stay, NOPE adds none and A adds one: 2 + 0 + 1 = 3.
  EXPECT_EQ(members.size(), 3u) << "a member without a drive record adds nothing; the list is not emptied";
}

// The status last reported for a volume stays with it from pass to pass,
// also through the third pass, after the previous list has itself been copied.
TEST_F(SmartRAIDVolumes, EventStateCarriedOverPasses) {
  // Only V0's status varies. V1 stays at 0, so it shows that one volume's event status does not
  // leak into the other's.
  auto set = [&](int status) {
    setDevices(devices({}, {ld(0, "\"volumeID\": \"V0\", \"status\": " + std::to_string(status)),
                            ld(1, "\"volumeID\": \"V1\", \"status\": 0")}));
  };
  // Claimed without volumes, so both are new in the first row and start with their current state
  // as event state.
  claim("");
  // The rows are consecutive passes. V0 starts as DEGRADED and its event state stays there while
  // the state itself goes to OPTIMAL and then FAILED, because discovery alone reports nothing.
  struct Pass {
    int status;
    QEX_RESOURCE_STATE state, eventState;
    QEX_RESOURCE_HEALTH eventHealth;
  } passes[] = {
      {3, QEX_STATE_DEGRADED, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING},  // new: event state = state
      {0, QEX_STATE_OPTIMAL, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING},
      {0, QEX_STATE_OPTIMAL, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING},
      {1, QEX_STATE_FAILED, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING},
  };
  for (const auto& p : passes) {
    SCOPED_TRACE(p.status);
    set(p.status);
    std::vector<qexLogicalDiskInfo> found = volumes();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].getState(), p.state);
    EXPECT_EQ(found[0].getEventState(), p.eventState);
    EXPECT_EQ(found[0].getEventHealth(), p.eventHealth);
    EXPECT_EQ(found[1].getEventState(), QEX_STATE_OPTIMAL);
    EXPECT_EQ(found[1].getEventHealth(), QEX_HEALTH_OK);
  }
}

// Each step is compared with the list the step before left behind, so the order matters. New
// volumes, capacity and RAID level ask for a push; a status change does not, and neither does a
// deletion, unlike a vanished drive.
TEST_F(SmartRAIDVolumes, ChangesAskForAPush) {
  SinkRecorder sink;
  claim("");
  struct Step {
    const char* name;
    std::vector<std::string> lds;
    int pushes;
  } steps[] = {
      {"no volumes", {}, 0},
      {"two new", {ld(0, "\"volumeID\": \"V0\", \"size\": 1, \"raid\": 2"), ld(1, "\"volumeID\": \"V1\", \"size\": 1")}, 1},
      {"the same", {ld(0, "\"volumeID\": \"V0\", \"size\": 1, \"raid\": 2"), ld(1, "\"volumeID\": \"V1\", \"size\": 1")}, 0},
      {"status alone", {ld(0, "\"volumeID\": \"V0\", \"size\": 1, \"raid\": 2, \"status\": 3"), ld(1, "\"volumeID\": \"V1\", \"size\": 1")}, 0},
      {"one deleted", {ld(1, "\"volumeID\": \"V1\", \"size\": 1")}, 0},
      {"capacity", {ld(1, "\"volumeID\": \"V1\", \"size\": 2")}, 1},
      {"RAID level", {ld(1, "\"volumeID\": \"V1\", \"size\": 2, \"raid\": 1")}, 1},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    setDevices(devices({}, s.lds));
    // Cleared just before the pass, so requests made while claiming or in earlier steps are not
    // counted.
    sink.pushes = 0;
    volumes();
    // An exact count: two new volumes in one pass still ask only once.
    EXPECT_EQ(sink.pushes, s.pushes);
  }
}

// After its removal a controller must still answer, from the list it kept and without touching the
// library.
TEST_F(SmartRAIDVolumes, RemovedControllerAnswersLastList) {
  qexSmartRAIDController& c = claim(devices({}, {ld(0, "\"volumeID\": \"V0\", \"status\": 3")}));
  ASSERT_EQ(volumes().size(), 1u);
  // An extra reference is held across the removal, so the object stays valid for the calls below.
  c.acquire();
  c.processDeviceRemoval();
  // Counted after the removal, so library calls made by the removal itself do not matter. The same
  // count at the end proves that the query made none.
  int calls = countOf(scLog(), "call ");
  std::vector<qexLogicalDiskInfo> last;
  EXPECT_EQ(c.discoverLogicalDiskInventory(last), 0);
  ASSERT_EQ(last.size(), 1u);
  // Status 3 is DEGRADED, and as the volume was new in its only pass, that is its event state too.
  EXPECT_EQ(last[0].getEventState(), QEX_STATE_DEGRADED);
  EXPECT_EQ(countOf(scLog(), "call "), calls);
}
