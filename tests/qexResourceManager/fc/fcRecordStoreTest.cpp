/*
 * Checks the record of one Fibre Channel port and the store that holds a list of such records. A
 * record is filled in two ways, the basic properties in one call and the other fields directly,
 * and is then rendered to JSON. The store takes whole lists, hands out copies, and changes or
 * looks up a single record by device name, where the first match counts. A backup is a second list
 * that later saves do not touch.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "FCDeviceInfo.h"
#include "qexFCInventoryManager.h"

namespace {

// The name and the WWPN are the only things that vary, so records of the same name can be told
// apart by their WWPN. Handle 7, adapter number 2 and one port are read back in the query test.
FCDeviceInfo port(const std::string& name, const std::string& wwpn) {
  FCDeviceInfo record;
  record.setBasicProperties("SN1", "FW1", "ROM1", "Maker", "20:00:00:00:00:00:00:01", wwpn, name, 7, 2, 1);
  return record;
}

TEST(FCRecord, RendersEightTextsAndOemWithoutStatusOrNumbers) {
  FCDeviceInfo empty;
  Json::Value json = empty.getFCDeviceInfoJson();
  for (const char* key : {"Model", "SerialNumber", "PartNumber", "FirmwareVersion", "RomVersion", "WWPN", "WWNN",
                          "Manufacturer"})
    EXPECT_EQ(Json::Value(""), json[key]) << key;
  EXPECT_EQ(Json::Value(""), json["Oem"]["Description"]);
  EXPECT_EQ(Json::Value(""), json["Oem"]["PhysicalLocation"]);
  // Eight texts and the Oem object make nine.
  EXPECT_EQ(9u, json.size());
  EXPECT_EQ(2u, json["Oem"].size());
  EXPECT_EQ("", empty.getDeviceClass());

  FCDeviceInfo filled = port("vmhba2", "10:00:00:00:00:00:00:01");
  filled.model = "M";
  filled.description = "PCI 0000:86:00.0 r001u01p0i03";
  filled.status = {QEX_STATE_ONLINE, QEX_HEALTH_OK};
  json = filled.getFCDeviceInfoJson();
  EXPECT_EQ("10:00:00:00:00:00:00:01", json["WWPN"].asString());
  EXPECT_EQ("ROM1", json["RomVersion"].asString());
  EXPECT_EQ("PCI 0000:86:00.0 r001u01p0i03", json["Oem"]["Description"].asString());
  EXPECT_FALSE(json.isMember("Status"));
  EXPECT_FALSE(json["Oem"].isMember("DeviceName"));
  // The status is not rendered, but it is part of the record and travels with a copy.
  FCDeviceInfo copy = filled;
  EXPECT_EQ(filled.status, copy.status);
}

TEST(FCRecord, BasicPropertiesLeaveTheRest) {
  FCDeviceInfo record;
  record.model = "kept";
  record.partNumber = "kept part";
  record.setBasicProperties("S", "F", "R", "M", "N", "P", "vmhba", 0, 1, 4);
  EXPECT_EQ(0u, record.getHbaHandle());
  EXPECT_EQ(1, record.getAdapterNumber());
  EXPECT_EQ(4, record.getNumberOfPorts());
  EXPECT_EQ("vmhba", record.getDeviceName());
  EXPECT_EQ("kept", record.model);
  EXPECT_EQ("kept part", record.partNumber);
}

class FCStore : public ::testing::Test {
 protected:
  // Each test gets a store of its own instead of the shared instance, so no records carry over.
  qexFCInventoryManager store;
};

TEST_F(FCStore, StatusUpdatesReachOnlyTheFirstRecordOfTheName) {
  std::list<FCDeviceInfo> fetched;
  store.getInventory(fetched);
  EXPECT_TRUE(fetched.empty());
  store.saveInventory({port("vmhba2", "a"), port("vmhba3", "b"), port("vmhba3", "c")});
  store.getInventory(fetched);
  store.updateInventory("vmhba3", {QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL});
  // An update for an unknown name is ignored and adds no record, so the list still has three
  // below.
  store.updateInventory("vmhba9", {QEX_STATE_ERROR, QEX_HEALTH_CRITICAL});
  std::list<FCDeviceInfo> now;
  store.getInventory(now);
  ASSERT_EQ(3u, now.size());
  auto it = now.begin();
  EXPECT_EQ(QEX_STATE_UNKNOWN, it->status.state);
  ++it;
  EXPECT_EQ(QEX_STATE_OFFLINE, it->status.state);
  EXPECT_EQ(QEX_HEALTH_CRITICAL, it->status.health);
  ++it;
  EXPECT_EQ(QEX_STATE_UNKNOWN, it->status.state) << "a later record of the same name is not reached";
  EXPECT_EQ(QEX_STATE_UNKNOWN, std::next(fetched.begin())->status.state) << "an earlier copy keeps its status";
}

TEST_F(FCStore, QueriesCopyTheFirstMatchOrLeaveTheRecord) {
  store.saveInventory({port("vmhba2", "a"), port("vmhba2", "b")});
  FCDeviceInfo found;
  ASSERT_TRUE(store.queryFCInstanceInventoryInfo("vmhba2", found));
  EXPECT_EQ("a", found.getWWPN());
  EXPECT_EQ(7u, found.getHbaHandle());
  EXPECT_EQ(2, found.getAdapterNumber());
  EXPECT_EQ(1, found.getNumberOfPorts());
  // On a miss the caller's record keeps its old contents, so the return value has to be checked
  // before the record is used.
  FCDeviceInfo untouched = port("mine", "z");
  EXPECT_FALSE(store.queryFCInstanceInventoryInfo("vmhba9", untouched));
  EXPECT_EQ("z", untouched.getWWPN());
}

TEST_F(FCStore, TheBackupKeepsTheListAsItWas) {
  store.saveInventory({port("vmhba2", "a")});
  store.backupInventory();
  store.saveInventory({port("vmhba3", "b"), port("vmhba4", "c")});
  std::list<FCDeviceInfo> backup;
  store.getBackupInventory(backup);
  ASSERT_EQ(1u, backup.size());
  EXPECT_EQ("vmhba2", backup.front().getDeviceName());
  // Saving an empty list is valid and clears the store.
  store.saveInventory({});
  std::list<FCDeviceInfo> now;
  store.getInventory(now);
  EXPECT_TRUE(now.empty());
}

}  // namespace
