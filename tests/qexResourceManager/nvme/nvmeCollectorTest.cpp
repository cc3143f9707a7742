// The NVMe collector on the default host's slots (first platform layout)
// with adapters from a stand-in host access.
#include <gtest/gtest.h>

#include "nvmeFakeHost.h"
#include "qexNvmeController.h"
#include "qexNvmeInventoryManager.h"

namespace {

using nvmeTest::Adapter;

// Runs the collector's passes against a fake host with five adapters and checks what ends up in
// the records. Discovery picks the adapter names, the controller pass builds controller records
// and keeps the adapters inside the collector, and the drive pass turns those kept adapters into
// drive records. The passes therefore have to run in that order on the same collector. When SMART
// data cannot be read, the status comes from the lists saved in the inventory manager singleton,
// matched by serial number.
class NvmeCollector : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { nvmeTest::prepareHostFacts(); }
  void SetUp() override {
    // The singleton outlives a single test, so a status saved by an earlier one for the same
    // serial number would otherwise carry over.
    qexNvmeInventoryManager::getInstance()->saveControllerInventory({});
    qexNvmeInventoryManager::getInstance()->savePhysicalDiskInventory({});
    host.set("vmhba8\n", {"0000:d8:00.0", "S64FNE0R501234", "SAMSUNG MZQL21T9HCJR-00A07"});
    host.set("vmhba4\n", {"0000:db:00.0", "A06B2E41", "WUS4BB019D7P3E4"});
    host.set("vmhba5\n", {"0000:02:00.0", "PHM", "INTEL SSDPEL1K375GA"});  // on-board
    host.set("vmhba6\n", {"0000:d9:00.0", "NOSLOT", "X"});               // no slot record
    host.set("vmhba7\n", {"", "NOADDR", "X"});                           // no PCI address
  }
  nvmeTest::FakeNvmeHost host;
};

// Of the five adapters, the on-board one, the one without a slot record and the one without an
// address drop out. The other two keep the order of the listing, with the newline still at the end
// of each name.
TEST_F(NvmeCollector, KeepsOnlyAddInAdapters) {
  qexNvmeController collector(host);
  std::vector<std::string> names;
  EXPECT_TRUE(collector.discoverNvmeControllers(names));
  EXPECT_EQ(names, (std::vector<std::string>{"vmhba8\n", "vmhba4\n"}));

  host.setListing({});
  names.clear();
  // A listing that ran and found nothing counts as success, and so do the two inventory passes
  // when they get no names.
  EXPECT_TRUE(collector.discoverNvmeControllers(names));
  EXPECT_TRUE(names.empty());
  std::vector<qexStorageControllerInfo> controllers;
  std::vector<qexNVMeDiskInfo> drives;
  EXPECT_TRUE(collector.discoverControllerInventory(controllers, names));
  EXPECT_TRUE(collector.discoverPhysicalDiskInventory(drives, names));
  EXPECT_TRUE(controllers.empty());
  EXPECT_TRUE(drives.empty());
  EXPECT_EQ(collector.adapterCount(), 0u);
}

TEST_F(NvmeCollector, RecordsFromTheFactsAndTheMatrix) {
  qexNvmeController collector(host);
  const std::vector<std::string> names = {"vmhba8\n", "vmhba4\n"};
  host.setReadOnly("vmhba4\n", true);
  std::vector<qexStorageControllerInfo> controllers;
  std::vector<qexNVMeDiskInfo> drives;
  ASSERT_TRUE(collector.discoverControllerInventory(controllers, names));
  // The controller pass leaves its two adapters in the collector for the drive pass, which uses
  // them up: the count goes from 2 to 0.
  EXPECT_EQ(collector.adapterCount(), 2u);
  ASSERT_TRUE(collector.discoverPhysicalDiskInventory(drives, names));
  EXPECT_EQ(collector.adapterCount(), 0u);
  ASSERT_EQ(controllers.size(), 2u);
  ASSERT_EQ(drives.size(), 2u);

  const qexStorageControllerInfo& known = controllers[0];
  EXPECT_EQ(known.getDeviceName(), "vmhba8\n");
  EXPECT_EQ(known.getModel(), "Samsung PM9A3 1.92TB NVMe U.2 SSD");
  EXPECT_EQ(known.getPartNumber(), "A3C40246-SP");
  EXPECT_EQ(known.getProtocol(), "NVMe");
  EXPECT_EQ(known.getHealth(), QEX_HEALTH_OK);
  EXPECT_EQ(drives[0].getModel(), "SAMSUNG MZQL21T9HCJR-00A07");
  EXPECT_EQ(drives[0].getCapacityBytes(), 1920383410176);
  EXPECT_EQ(drives[0].getMediaType(), "SSD");
  // The fake host reports 1024 for each adapter. The capacity above comes from the matrix instead,
  // which is why the second drive, not in the matrix, has 0 there and still 1024 here.
  EXPECT_EQ(drives[0].getCapacityBytesDetected(), 1024u);
  EXPECT_EQ(drives[0].getSlot(), -1);
  // Controller and drive records describe the same adapter, so they share one location.
  EXPECT_EQ(drives[0].qexNVMeOemInfo::getPhysicalLocation(), known.getPhysicalLocation());

  // Not in the matrix: nothing of it, but the reported model and capacity.
  EXPECT_EQ(controllers[1].getModel(), "");
  EXPECT_EQ(controllers[1].getPartNumber(), "");
  EXPECT_EQ(controllers[1].getProtocol(), "");
  EXPECT_EQ(drives[1].getModel(), "WUS4BB019D7P3E4");
  EXPECT_EQ(drives[1].getCapacityBytes(), 0);
  EXPECT_EQ(drives[1].getMediaType(), "");
  EXPECT_EQ(drives[1].getCapacityBytesDetected(), 1024u);
  // Read-only mode in its SMART log.
  EXPECT_EQ(controllers[1].getState(), QEX_STATE_FAILED);
  EXPECT_EQ(controllers[1].getHealth(), QEX_HEALTH_CRITICAL);
  EXPECT_EQ(drives[1].getHealth(), QEX_HEALTH_CRITICAL);
}

TEST_F(NvmeCollector, UnreadableSmartKeepsTheLastStatus) {
  qexNvmeController collector(host);
  qexStorageControllerInfo before;
  before.setSerialNumber("S64FNE0R501234");
  before.setState(QEX_STATE_DEGRADED);
  before.setHealth(QEX_HEALTH_WARNING);
  qexNVMeDiskInfo beforeDrive;
  beforeDrive.setSerialNumber("S64FNE0R501234");
  beforeDrive.setState(QEX_STATE_DEGRADED);
  beforeDrive.setHealth(QEX_HEALTH_WARNING);
  // These saved records stand for the previous build. The first adapter finds its serial number
  // here and keeps Warning and Degraded; the second, A06B2E41, has no saved record and becomes
  // Unknown.
  qexNvmeInventoryManager::getInstance()->saveControllerInventory({before});
  qexNvmeInventoryManager::getInstance()->savePhysicalDiskInventory({beforeDrive});
  host.setSmartReadable("vmhba8\n", false);
  host.setSmartReadable("vmhba4\n", false);
  const std::vector<std::string> names = {"vmhba8\n", "vmhba4\n"};
  std::vector<qexStorageControllerInfo> controllers;
  std::vector<qexNVMeDiskInfo> drives;
  ASSERT_TRUE(collector.discoverControllerInventory(controllers, names));
  ASSERT_TRUE(collector.discoverPhysicalDiskInventory(drives, names));
  EXPECT_EQ(controllers[0].getHealth(), QEX_HEALTH_WARNING);
  EXPECT_EQ(controllers[0].getState(), QEX_STATE_DEGRADED);
  EXPECT_EQ(drives[0].getHealth(), QEX_HEALTH_WARNING);
  EXPECT_EQ(controllers[1].getHealth(), QEX_HEALTH_UNKNOWN);  // new: Unknown, not OK
  EXPECT_EQ(drives[1].getState(), QEX_STATE_UNKNOWN);

  // A serial number that was not read is no key: the second adapter does
  // not take the status of another serial-less device.
  before.setSerialNumber("");
  beforeDrive.setSerialNumber("");
  qexNvmeInventoryManager::getInstance()->saveControllerInventory({before});
  qexNvmeInventoryManager::getInstance()->savePhysicalDiskInventory({beforeDrive});
  host.set("vmhba4\n", {"0000:db:00.0", "", "WUS4BB019D7P3E4"});
  // Setting an adapter again replaces it as a whole, which turns its SMART data readable again, so
  // this has to be repeated after the set above.
  host.setSmartReadable("vmhba4\n", false);
  controllers.clear();
  drives.clear();
  ASSERT_TRUE(collector.discoverControllerInventory(controllers, names));
  ASSERT_TRUE(collector.discoverPhysicalDiskInventory(drives, names));
  ASSERT_EQ(controllers.size(), 2u);
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(controllers[1].getHealth(), QEX_HEALTH_UNKNOWN);
  EXPECT_EQ(drives[1].getHealth(), QEX_HEALTH_UNKNOWN);
}

TEST_F(NvmeCollector, StopCutsPassesShort) {
  const std::vector<std::string> names = {"vmhba8\n", "vmhba4\n"};
  std::vector<qexStorageControllerInfo> controllers;
  std::vector<qexNVMeDiskInfo> drives;
  {
    qexNvmeController collector(host);
    collector.notifyNvmeRMStop();
    EXPECT_FALSE(collector.discoverControllerInventory(controllers, names));
    EXPECT_TRUE(controllers.empty());
    // With no names there is nothing to cut short, so the pass succeeds even after a stop.
    EXPECT_TRUE(collector.discoverControllerInventory(controllers, {}));
  }
  qexNvmeController collector(host);
  ASSERT_TRUE(collector.discoverControllerInventory(controllers, names));
  // Here the stop falls between the two passes. The drive pass ends before it takes up an adapter,
  // so both are still counted afterwards, unlike after a full pass.
  collector.notifyNvmeRMStop();
  EXPECT_FALSE(collector.discoverPhysicalDiskInventory(drives, names));
  EXPECT_TRUE(drives.empty());
  EXPECT_EQ(collector.adapterCount(), 2u);
  // A name the controller pass did not see gives no drive record.
  qexNvmeController fresh(host);
  // The unknown name is skipped and not treated as a failure.
  EXPECT_TRUE(fresh.discoverPhysicalDiskInventory(drives, {"vmhba8\n"}));
  EXPECT_TRUE(drives.empty());
}

}  // namespace
