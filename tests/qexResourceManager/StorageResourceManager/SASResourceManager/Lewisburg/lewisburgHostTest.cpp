// The chipset's SATA RAID controller on the default simulated host, its
// drives served by qex-sim-drives: the claim through the generic factory,
// its record, its drives' slots and the events of a pulled and of a
// replaced drive.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../generic/genericKit.h"
#include "qexLewisburgSATARAIDController.h"
#include "qexStorageControllerFactory.h"
#include "qexUtils.h"

namespace {

using qexTest::DriveModelEdit;
using qexTest::NotifierRecorder;

// Runs repeated discovery passes over one simulated host and compares the controller's record, its
// drive records and the raised events with fixed values. The fixture holds the factory, the
// references from its first discovery and the event recorder for the length of a test. A pass goes
// through the factory, then the controller's inventory, then its drives, and turns events on last,
// so the first pass serves as a silent baseline. Between passes the tests change the host, by
// removing a device link or editing a drive model, and read the difference from the recorder and
// the returned drives.
const char* const kPci = "0000:00:11.5";
// As the daemon does at start: SMBIOS and the GeoID map behind the locations.
const bool kSmbios = (qexUtils::initializeSMBIOS(), qexUtils::initGeoIDMap(), true);

// The descriptors this process holds open.
size_t openDescriptors() {
  // The count takes in the "." and ".." entries and the descriptor opendir itself holds, so it
  // runs a constant three too high. Use it to compare two calls, not as an exact number.
  size_t count = 0;
  DIR* dir = opendir("/proc/self/fd");
  // Zero stands for a failed open. The caller asserts a count above zero first, so two failures
  // cannot pass as equal counts.
  if (dir == nullptr) return 0;
  while (readdir(dir) != nullptr) count++;
  closedir(dir);
  return count;
}

class LewisburgHost : public ::testing::Test {
 protected:
  void SetUp() override {
    factory.discoverControllers(list);
    // ctl is a plain pointer into list and holds no reference of its own; it stays usable because
    // list keeps its references until TearDown.
    for (auto* c : list)
      if (auto* l = dynamic_cast<qexLewisburgSATARAIDController*>(c)) ctl = l;
    // A fatal failure in SetUp keeps the test body from running, so the tests use ctl without
    // checking it again.
    ASSERT_NE(ctl, nullptr);
  }
  void TearDown() override {
    // The references are given back before the factory shuts down; ctl must not be used after this
    // loop.
    for (auto* c : list) c->release();
    factory.shutdownFactory();
  }
  // One discovery pass and cache build of this controller.
  std::vector<qexDiskInfo> build() {
    // A separate vector takes this pass's references, which are released at once. Passing the
    // fixture's list here would mix them with the references that keep ctl alive.
    std::vector<IqexStorageController*> again;
    factory.discoverControllers(again);
    for (auto* c : again) c->release();
    qexStorageControllerInfo info;
    std::vector<qexDiskInfo> drives;
    // These are EXPECT checks because a gtest ASSERT returns void and cannot be used in a function
    // that returns a vector.
    EXPECT_EQ(ctl->discoverInventory(info), 0);
    EXPECT_EQ(ctl->discoverPhysicalDiskInventory(drives), 0);
    ctl->enableEvents();
    return drives;
  }
  // Declared ahead of the factory, so it is destroyed after it and can still take events while the
  // factory goes away.
  NotifierRecorder rec;
  qexStorageControllerFactory factory{"T"};
  std::vector<IqexStorageController*> list;
  qexLewisburgSATARAIDController* ctl = nullptr;
};

TEST_F(LewisburgHost, ControllerRecordAndDriveSlots) {
  ASSERT_TRUE(kSmbios);
  ASSERT_EQ(qexUtils::getPlatformFamily(), "PLATFORMID00001");
  EXPECT_EQ(ctl->getPciLocation(), kPci);
  EXPECT_EQ(ctl->getPortListSize(), 4u);
  qexStorageControllerInfo info;
  ASSERT_EQ(ctl->discoverInventory(info), 0);
  EXPECT_EQ(info.getProtocol(), "SATA");
  EXPECT_EQ(ctl->getInventory().getProtocol(), "SAS/SATA") << "only the caller's copy says SATA";
  EXPECT_EQ(info.getFirmwareVersion(), "6.2.0.1034");
  EXPECT_EQ(info.getModel(), "Intel Lewisburg SATA RAID Controller");
  EXPECT_EQ(info.getState(), QEX_STATE_RUNNING);
  EXPECT_EQ(info.getEventInfoString(), "All ports of the Intel SATA RAID controller are now online.");
  ASSERT_EQ(info.getControllerPortListSize(), 4u);
  for (uint64_t i = 0; i < 4; i++) {
    // The four ports are host7 to host10. Sorted as text host10 would come first, so i = 0 giving
    // host7 and i = 3 giving host10 shows an order by number.
    std::string name = "/sys/class/scsi_host/host" + std::to_string(7 + i);
    EXPECT_EQ(ctl->getPort(i), name) << "host10 is listed first in the folder";
    EXPECT_EQ(info.getControllerPort(i).getOSInstanceName(), name);
    EXPECT_EQ(info.getControllerPort(i).getATADeviceNumber(), static_cast<int>(7 + i));
  }
  std::vector<qexDiskInfo> drives;
  ASSERT_EQ(ctl->discoverPhysicalDiskInventory(drives), 0);
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].getSerialNumber(), "W470K1AB");
  EXPECT_EQ(drives[0].getSlot(), "1");
  EXPECT_EQ(drives[1].getSerialNumber(), "S47NNA0M612345");
  // This is the drive on host 9, two past the first port's host 7; offset 2 on this platform
  // family gives slot 3, as offset 0 gives slot 1 for the other drive.
  EXPECT_EQ(drives[1].getSlot(), "3");
  for (const auto& d : drives) {
    EXPECT_EQ(d.getProtocol(), "SATA");
    EXPECT_EQ(d.getState(), QEX_STATE_RUNNING);
    EXPECT_NE(d.getPhysicalLocation(), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(d.getPhysicalLocation().size(), 16u);
  }
  // Locations must differ between bays, because the events of a pulled drive are matched to it by
  // location.
  EXPECT_NE(drives[0].getPhysicalLocation(), drives[1].getPhysicalLocation());
  EXPECT_TRUE(rec.events.empty()) << "events are not enabled before the first build ends";
}

TEST_F(LewisburgHost, PulledAndReplacedDrives) {
  std::vector<qexDiskInfo> before = build();
  ASSERT_EQ(before.size(), 2u);
  rec.clear();

  std::string link = qexTest::hostRoot() + "/sys/class/scsi_device/9:0:0:0";
  char target[256] = {0};
  // The target is read before the unlink so that the link can be put back. readlink adds no
  // terminating zero; the zeroed buffer and the one byte held back supply it.
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  ASSERT_EQ(unlink(link.c_str()), 0);
  std::vector<qexDiskInfo> pulled = build();
  // The link is restored before the results are asserted, so a failed assertion does not leave the
  // host one drive short.
  ASSERT_EQ(symlink(target, link.c_str()), 0);
  ASSERT_EQ(pulled.size(), 1u);
  ASSERT_EQ(rec.ids(), std::vector<int>{538});
  // The pulled drive is absent from the new list, so its expected location comes from the build
  // made before the pull.
  EXPECT_EQ(rec.events[0].location, before[1].getPhysicalLocation());
  EXPECT_EQ(rec.events[0].data["EventInfo"].asString(),
            "Disk (SCSI link: 9:0:0:0) detected to be offline in the current discovery cycle.");
  EXPECT_EQ(rec.pushes, 1);

  rec.clear();
  build();
  EXPECT_EQ(rec.ids(), std::vector<int>{540}) << "back in its bay";

  rec.clear();
  // Only the last three characters of the serial number change; the padding stays, so the field
  // keeps its length. The link is untouched, which leaves the serial number as the sole sign of a
  // swap.
  DriveModelEdit swap("lbg-sata-hdd-sg4.json", "\"at\": 20, \"ata\": \"            W470K1AB\"",
                      "\"at\": 20, \"ata\": \"            W470K9ZZ\"");
  ASSERT_TRUE(swap.found);
  std::vector<qexDiskInfo> replaced = build();
  ASSERT_EQ(replaced.size(), 2u);
  EXPECT_EQ(replaced[0].getSerialNumber(), "W470K9ZZ");
  // One swap gives two events in a fixed order: 538 with the old drive's record, then 540 with the
  // new one's, both at the same location.
  ASSERT_EQ(rec.ids(), (std::vector<int>{538, 540}));
  EXPECT_EQ(rec.events[0].data["Data"]["SerialNumber"].asString(), "W470K1AB");
  EXPECT_EQ(rec.events[0].data["EventInfo"].asString(),
            "Detected change in disk serial number (Current serial number: W470K9ZZ; Last known serial number: "
            "W470K1AB).");
  EXPECT_EQ(rec.events[1].data["Data"]["SerialNumber"].asString(), "W470K9ZZ");
  EXPECT_EQ(rec.events[0].location, rec.events[1].location);
  EXPECT_GE(rec.pushes, 1);
}

// A drive whose serial number cannot be read keeps its bay's last record;
// the descriptor opened for this reading is closed all the same.
TEST_F(LewisburgHost, AnUnreadSerialLeavesNoDescriptorOpen) {
  // This build stores the readable serial number that the later passes must fall back on.
  ASSERT_EQ(build().size(), 2u);
  DriveModelEdit unread("lbg-sata-hdd-sg4.json", "\"at\": 20, \"ata\": \"            W470K1AB\"",
                        "\"at\": 20, \"ata\": \"                    \"");
  ASSERT_TRUE(unread.found);
  std::vector<qexDiskInfo> drives = build();
  // Counted after one pass with the unreadable serial, so whatever such a pass opens once is
  // already included. Three more passes would then show a descriptor lost per pass as a difference
  // of three.
  const size_t before = openDescriptors();
  ASSERT_GT(before, 0u);
  for (int i = 0; i < 3; i++) drives = build();
  EXPECT_EQ(openDescriptors(), before);
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].getSerialNumber(), "W470K1AB") << "the last record stays";
}

}  // namespace
