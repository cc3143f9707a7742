// The controller base: the state of a new controller, its port list, event
// switches and trivial defaults.
#include <gtest/gtest.h>

#include "kit/qexFakeStorage.h"
#include "qexStorageController.h"

namespace {

using qexTest::FakeController;

// A controller whose fields the test can read. On the stack it keeps its
// owner's reference: releasing it would delete a stack object.
class Probe : public qexStorageController {
 public:
  uint32_t flags() const { return eventFlags; }
  int32_t lastEvent() const { return lastControllerStatusEvent; }
  // Replaces the whole flag word, so a test knows every bit it starts from.
  void setFlags(uint32_t f) { eventFlags = f; }
  // Sets the mark alone, without running the removal itself.
  void markRemoving() { removing.store(true); }
  void addName(const std::string& k, const std::string& v) { deviceNameMap[k] = v; }
};

// Created on the heap because the release at the end drops the only reference and deletes the
// object.
TEST(StorageController, NewController) {
  auto* c = new Probe;
  EXPECT_EQ(1u, c->referenceCount());
  EXPECT_FALSE(c->isRemoving());
  EXPECT_TRUE(c->getNewDevice());
  EXPECT_FALSE(c->getFoundOnFirstDiscoveryPass());
  EXPECT_EQ(0u, c->flags());
  EXPECT_EQ(-1, c->lastEvent());
  EXPECT_EQ(0u, c->getPortListSize());
  EXPECT_EQ(0u, c->getFamilyFlags());
  EXPECT_EQ(0u, c->getMaxSupportedControllerPorts());
  c->release();
}

// The base class reports success for volumes and enclosures but leaves the caller's lists alone,
// which is why they start with two entries and one.
TEST(StorageController, TrivialDefaults) {
  Probe c;
  std::vector<qexLogicalDiskInfo> volumes(2);
  std::vector<qexStorageEnclosureInfo> enclosures(1);
  EXPECT_EQ(0, c.discoverLogicalDiskInventory(volumes));
  EXPECT_EQ(0, c.discoverStorageEnclosureInventory(enclosures));
  EXPECT_EQ(2u, volumes.size());
  EXPECT_EQ(1u, enclosures.size());
  qexDiskInfo d;
  EXPECT_EQ(-1, c.discoverPhysicalDiskSlotNumber(d));
  EXPECT_TRUE(c.validatePhysicalDisk(d));
  EXPECT_TRUE(c.isEventsEnabled());
  EXPECT_EQ("", c.getLogicalDeviceName("0"));
  c.addName("0", "/dev/sdb");
  EXPECT_EQ("/dev/sdb", c.getLogicalDeviceName("0"));
  // Names are looked up by exact text, not by number, so 00 does not find the entry for 0.
  EXPECT_EQ("", c.getLogicalDeviceName("00"));
  c.populateDeviceNameMap();
}

TEST(StorageController, DisableEvents) {
  Probe c;
  c.setFlags(7);
  EXPECT_TRUE(c.disableEvents());
  // Only the bit of value 4 is cleared: 7 is 4 + 2 + 1, and 3 remains.
  EXPECT_EQ(3u, c.flags());
  c.setFlags(7);
  c.markRemoving();
  // A controller being removed refuses the call and keeps its flags unchanged.
  EXPECT_FALSE(c.disableEvents());
  EXPECT_EQ(7u, c.flags());
}

TEST(StorageController, PortList) {
  Probe c;
  std::string a = "/sys/class/scsi_host/host0", b = "/sys/class/scsi_host/host1", d = "/sys/class/scsi_host/host2";
  c.addPort(a);
  c.addPort(b);
  c.addPort(d);
  c.deletePort(0);
  // Deleting the first port moves the others down, so b is now at index 0 and d at index 1.
  EXPECT_EQ((std::vector<std::string>{b, d}), c.getPortVector());
  c.deletePort(9);  // past the end: nothing
  // Setting past the end neither grows the list nor fails; reading there gives an empty string.
  c.setPort(9, a);
  EXPECT_EQ("", c.getPort(9));
  EXPECT_EQ(2u, c.getPortListSize());
  c.setPort(1, a);
  EXPECT_EQ(a, c.getPort(1));
  c.clearPortList();
  EXPECT_EQ(0u, c.getPortListSize());
  c.setPortVector({a});
  EXPECT_EQ(a, c.getPort(0));
}

// The record set on the fake reaches the base class through discoverInventory, so that call has to
// come before either form of getInventory can return the model.
TEST(StorageController, RecordCopiesUnderTheMutex) {
  auto* c = new FakeController(0x00971000, 0x12121734, "0000:3b:00.0");
  c->record.setModel("M");
  c->drives.resize(3);
  qexStorageControllerInfo info;
  ASSERT_EQ(0, c->discoverInventory(info));
  EXPECT_EQ("M", c->getInventory().getModel());
  qexStorageControllerInfo out;
  c->getInventory(out);
  EXPECT_EQ("M", out.getModel());
  c->release();
}

}  // namespace
