// NVMe records and the inventory objects the manager builds from them.
#include <gtest/gtest.h>

#include "NVMeControllerInfo.h"
#include "NVMeResourceManager.h"
#include "qexNVMeDiskInfo.h"

namespace {

// A record keeps two capacities that different setters fill: setBasicProperties stores the
// detected one (42 here) and setExtendedProperties the other (7). The test uses different numbers
// so that a mix-up of the two getters shows. The device class is empty on a fresh record, and the
// capacity starts at 0.
TEST(NvmeRecords, ControllerFactsHaveNoDeviceClass) {
  NVMeControllerInfo info;
  EXPECT_EQ(info.getDeviceClass(), "");
  EXPECT_EQ(info.getCapacityBytes(), 0);
  info.setBasicProperties("M 1", "S", "F", "Maker", 42);
  info.setExtendedProperties(7, "NVMe", "SSD");
  EXPECT_EQ(info.getModelNumber(), "M 1");
  EXPECT_EQ(info.serialNumber, "S");
  EXPECT_EQ(info.firmwareVersion, "F");
  EXPECT_EQ(info.manufacturer, "Maker");
  EXPECT_EQ(info.getCapacityBytesDetected(), 42);
  EXPECT_EQ(info.getCapacityBytes(), 7);
  EXPECT_EQ(info.getProtocolName(), "NVMe");
  EXPECT_EQ(info.getMediaType(), "SSD");
}

TEST(NvmeRecords, NewDriveEventDocument) {
  qexNVMeDiskInfo drive;
  Json::Value v = drive.getVariableData();
  EXPECT_EQ(v["Type"], "Drive");
  // Asked before the member is read, because operator[] on a non-const Json::Value adds a missing
  // key as null. EventInfo has to be there as an empty string, not be left out.
  ASSERT_TRUE(v.isMember("EventInfo"));
  EXPECT_EQ(v["EventInfo"], "");
  EXPECT_EQ(v["Data"]["CapacityBytes"].asInt64(), 0);
  // Slot is -1 until one is set, so a drive without a known slot can't be mistaken for one in slot
  // 0.
  EXPECT_EQ(v["Data"]["Oem"]["Slot"].asInt(), -1);
  EXPECT_EQ(v["Data"]["Oem"]["CapacityBytesDetected"].asUInt64(), 0u);
  EXPECT_FALSE(v["Data"].isMember("State"));
  EXPECT_FALSE(v["Data"].isMember("Health"));
  EXPECT_TRUE(drive.getInventoryData().isNull());
  // The qualified call reaches the base class's own version, whatever the drive class does with
  // the same name.
  EXPECT_TRUE(drive.qexNVMeOemInfo::getInventoryData().isNull());
}

TEST(NvmeRecords, CopiesCarryTheEventStatus) {
  qexNVMeDiskInfo drive;
  drive.setState(QEX_STATE_FAILED);
  drive.setHealth(QEX_HEALTH_CRITICAL);
  drive.setEventState(QEX_STATE_DEGRADED);
  drive.setEventHealth(QEX_HEALTH_WARNING);
  // UINT64_MAX does not fit a signed 64-bit number, so it comes back unchanged only if the value
  // stays unsigned all the way into the JSON document.
  drive.setCapacityBytesDetected(UINT64_MAX);
  qexNVMeDiskInfo copy = drive;
  // The event status is held apart from the drive's own status: the copy must report DEGRADED for
  // the event and still FAILED for the drive.
  EXPECT_EQ(copy.getEventState(), QEX_STATE_DEGRADED);
  EXPECT_EQ(copy.getEventHealth(), QEX_HEALTH_WARNING);
  EXPECT_EQ(copy.getState(), QEX_STATE_FAILED);
  EXPECT_EQ(copy.getVariableData()["Data"]["Oem"]["CapacityBytesDetected"].asUInt64(), UINT64_MAX);
}

TEST(NvmeRecords, InventoryObjects) {
  qexStorageControllerInfo controller;
  Json::Value fresh = NVMeResourceManager::controllerObject(controller);
  EXPECT_EQ(fresh["Status"]["State"], "Unknown");
  EXPECT_EQ(fresh["Status"]["Health"], "Unknown");
  controller.setState(QEX_STATE_RUNNING);
  controller.setHealth(QEX_HEALTH_OK);
  controller.setDescription("PCI 0000:d8:00.0 r001u01p1i06");
  controller.setPhysicalLocation("0006000101010005");
  controller.setDeviceName("vmhba8\n");
  controller.setEventInfoString("hidden");
  Json::Value c = NVMeResourceManager::controllerObject(controller);
  EXPECT_EQ(c["Status"]["State"], "Running");
  EXPECT_EQ(c["Status"]["Health"], "OK");
  EXPECT_EQ(c["Oem"]["Description"], "PCI 0000:d8:00.0 r001u01p1i06");
  EXPECT_EQ(c["Oem"]["PhysicalLocation"], "0006000101010005");
  for (const char* key : {"Model", "SerialNumber", "PartNumber", "FirmwareVersion", "Protocol", "Manufacturer"}) {
    EXPECT_EQ(c[key], "") << key;
  }
  // The six text keys of the loop plus Status and Oem make 8. The loop reads through operator[],
  // which would add a missing key, but as null, and null does not equal an empty string.
  EXPECT_EQ(c.size(), 8u);  // no device name, identifiers, ports or event text

  qexNVMeDiskInfo drive;
  drive.setDeviceName("vmhba8\n");
  drive.setEventInfoString("hidden");
  // The two capacities differ, and both are beyond 32 bits, so a swapped or a narrowed value
  // shows.
  drive.setCapacityBytes(1920383410176);
  drive.setCapacityBytesDetected(1920394248192);
  Json::Value d = NVMeResourceManager::driveObject(drive);
  EXPECT_EQ(d["Oem"]["Slot"].asInt(), -1);
  EXPECT_EQ(d["Oem"]["CapacityBytesDetected"].asUInt64(), 1920394248192u);
  EXPECT_EQ(d["CapacityBytes"].asInt64(), 1920383410176);
  EXPECT_EQ(d["Status"]["State"], "Unknown");
  EXPECT_EQ(d.size(), 10u);  // no device name or event text
}

}  // namespace
