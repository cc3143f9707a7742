// The NVMe inventory manager's two generations and how readings apply.
#include <gtest/gtest.h>

#include "qexNvmeInventoryManager.h"

namespace {

// Exercises the inventory manager's current lists, its backup lists and the way a SMART reading is
// written into the current ones. Saves replace the current lists, a backup is served only when it
// has both controllers and drives, and readings find their record by serial number. Each test
// builds its own managers instead of using the singleton, so nothing carries over between them.
qexStorageControllerInfo controller(const std::string& serial, QEX_RESOURCE_HEALTH health = QEX_HEALTH_OK) {
  qexStorageControllerInfo c;
  c.setSerialNumber(serial);
  c.setHealth(health);
  return c;
}

// The health is left at its default, Unknown, which later checks use to show that a drive was not
// touched.
qexNVMeDiskInfo drive(const std::string& serial) {
  qexNVMeDiskInfo d;
  d.setSerialNumber(serial);
  return d;
}

// The serial number goes into both the reading and its status, as in the fake host's readings.
qexNvmeSmartInfo reading(const std::string& serial, QEX_RESOURCE_STATE state, QEX_RESOURCE_HEALTH health) {
  qexNvmeSmartInfo r;
  r.serialNumber = serial;
  r.status.serialNumber = serial;
  r.status.state = state;
  r.status.health = health;
  return r;
}

std::vector<std::string> serials(const std::vector<qexStorageControllerInfo>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.getSerialNumber());
  return out;
}

TEST(NvmeInventoryManager, BackupGenerationsNeverMix) {
  qexNvmeInventoryManager manager;
  std::vector<qexStorageControllerInfo> cs;
  std::vector<qexNVMeDiskInfo> ds;
  manager.saveControllerInventory({controller("A")});
  manager.savePhysicalDiskInventory({drive("A")});
  manager.getBackupInventory(cs, ds);
  EXPECT_EQ(serials(cs), std::vector<std::string>{"A"});  // no backup yet: the current lists

  // A backup without drives is not used in part: controller B together with drive A would mix two
  // generations.
  manager.backupInventory({controller("B")}, {});
  manager.getBackupInventory(cs, ds);
  EXPECT_EQ(serials(cs), std::vector<std::string>{"A"});  // half a backup: still the current lists
  ASSERT_EQ(ds.size(), 1u);
  EXPECT_EQ(ds[0].getSerialNumber(), "A");

  manager.backupInventory({controller("B")}, {drive("B")});
  // Saved after the backup, so C must show up in the current lists while the backup still gives B.
  manager.saveControllerInventory({controller("C")});
  manager.getBackupInventory(cs, ds);
  EXPECT_EQ(serials(cs), std::vector<std::string>{"B"});  // a save leaves the backup alone
  EXPECT_EQ(ds[0].getSerialNumber(), "B");
  manager.getInventory(cs, ds);
  EXPECT_EQ(serials(cs), std::vector<std::string>{"C"});
}

TEST(NvmeInventoryManager, ReadingsUpdateTheFirstMatchOnly) {
  qexNvmeInventoryManager manager;
  qexStorageControllerInfo second = controller("X");
  // The event state and health are fields of their own. They differ from the reading's values, so
  // an update that overwrote them would show.
  second.setEventState(QEX_STATE_OFFLINE);
  second.setEventHealth(QEX_HEALTH_WARNING);
  // The reading for X matches positions 1 and 3; only position 1 turns Critical, and position 3
  // keeps its OK.
  manager.saveControllerInventory({controller("W"), second, controller("Y"), controller("X")});
  manager.savePhysicalDiskInventory({drive("X"), drive("Z")});
  qexNvmeSmartInfo r = reading("X", QEX_STATE_FAILED, QEX_HEALTH_CRITICAL);
  manager.updateInventory(r);
  std::vector<qexStorageControllerInfo> cs;
  std::vector<qexNVMeDiskInfo> ds;
  manager.getInventory(cs, ds);
  EXPECT_EQ(cs[1].getHealth(), QEX_HEALTH_CRITICAL);
  EXPECT_EQ(cs[1].getState(), QEX_STATE_FAILED);
  EXPECT_EQ(cs[1].getEventState(), QEX_STATE_OFFLINE);
  EXPECT_EQ(cs[1].getEventHealth(), QEX_HEALTH_WARNING);
  EXPECT_EQ(cs[3].getHealth(), QEX_HEALTH_OK);
  EXPECT_EQ(ds[0].getHealth(), QEX_HEALTH_CRITICAL);
  EXPECT_EQ(ds[1].getHealth(), QEX_HEALTH_UNKNOWN);

  // A drive-only match still updates the drive.
  qexNvmeSmartInfo driveOnly = reading("Z", QEX_STATE_DEGRADED, QEX_HEALTH_WARNING);
  manager.updateInventory(driveOnly);
  manager.getInventory(cs, ds);
  EXPECT_EQ(ds[1].getHealth(), QEX_HEALTH_WARNING);
  EXPECT_EQ(ds[1].getState(), QEX_STATE_DEGRADED);

  qexNvmeInventoryManager empty;
  qexNvmeSmartInfo none = reading("", QEX_STATE_RUNNING, QEX_HEALTH_OK);
  // An update on a manager without records must neither fail nor add one.
  empty.updateInventory(none);
  empty.getInventory(cs, ds);
  EXPECT_TRUE(cs.empty());
  EXPECT_TRUE(ds.empty());

  // A serial number that was not read ties a reading to no record, not
  // even to records whose serial number was not read either.
  qexNvmeInventoryManager unread;
  unread.saveControllerInventory({controller("")});
  unread.savePhysicalDiskInventory({drive("")});
  qexNvmeSmartInfo failed = reading("", QEX_STATE_FAILED, QEX_HEALTH_CRITICAL);
  unread.updateInventory(failed);
  unread.getInventory(cs, ds);
  // Both records keep what the helpers gave them, OK for the controller and Unknown for the drive,
  // although the reading says Critical.
  EXPECT_EQ(cs[0].getHealth(), QEX_HEALTH_OK);
  EXPECT_EQ(ds[0].getHealth(), QEX_HEALTH_UNKNOWN);
}

}  // namespace
