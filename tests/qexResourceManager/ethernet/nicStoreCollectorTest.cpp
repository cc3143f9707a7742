// The Ethernet inventory store and the data collector.
#include <gtest/gtest.h>

#include "nicTestHost.h"
#include "qexNICDeviceDataCollector.h"
#include "qexNICInventoryManager.h"

namespace {

// Checks the shared inventory store and the collector that turns port names into records and a
// status map. The store hands out copies, finds a port by the first record of its name and keeps a
// separate backup. The collector appends names, then builds one record per name and notes each
// status under that name, until a stop notice ends the work. Records made here use the MAC address
// as a tag, to tell apart two with the same name.
NICDeviceInfo port(const std::string& name, const std::string& mac) {
  NICDeviceInfo record;
  record.setBasicProperties("", "", "", mac, name, name, 10);
  record.status = {QEX_STATE_ONLINE, QEX_HEALTH_OK};
  return record;
}

// The first checks need a store nobody has saved to. The test ends by saving an empty list, so it
// can run again in the same process.
TEST(NicStore, SaveUpdateQueryAndBackup) {
  qexNICInventoryManager* store = qexNICInventoryManager::getInstance();
  // Starts with a stale record to show that getInventory replaces the caller's list instead of
  // adding to it.
  std::vector<NICDeviceInfo> list{port("x", "stale")};
  store->getInventory(list);
  EXPECT_TRUE(list.empty()) << "nothing saved yet";
  NICDeviceInfo probe = port("probe", "kept");
  // A failed lookup must leave the caller's record as it was.
  EXPECT_FALSE(store->queryNICInstanceInventoryInfo("a", probe));
  EXPECT_EQ(probe.MACAddress, "kept");

  // Two records named b, with MAC 2 and 3, show which of them an update and a query reach.
  store->saveInventory({port("a", "1"), port("b", "2"), port("b", "3")});
  std::vector<NICDeviceInfo> before;
  store->getInventory(before);
  store->updateInventory("b", {QEX_STATE_LINKDOWN, QEX_HEALTH_OK});
  // An unknown name changes no record and adds none: the size below is still 3.
  store->updateInventory("nope", {QEX_STATE_FAILED, QEX_HEALTH_CRITICAL});
  std::vector<NICDeviceInfo> after;
  store->getInventory(after);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].status, (qexDeviceStatus{QEX_STATE_ONLINE, QEX_HEALTH_OK}));
  EXPECT_EQ(after[1].status, (qexDeviceStatus{QEX_STATE_LINKDOWN, QEX_HEALTH_OK}));
  EXPECT_EQ(after[2].status, (qexDeviceStatus{QEX_STATE_ONLINE, QEX_HEALTH_OK})) << "only the first of a name";
  EXPECT_EQ(before[1].status, (qexDeviceStatus{QEX_STATE_ONLINE, QEX_HEALTH_OK})) << "earlier copies keep theirs";

  NICDeviceInfo found;
  ASSERT_TRUE(store->queryNICInstanceInventoryInfo("b", found));
  EXPECT_EQ(found.MACAddress, "2");
  EXPECT_EQ(found.status.state, QEX_STATE_LINKDOWN);

  // The backup is taken before the next save, so it must still hold a, b and b once the inventory
  // holds c alone.
  store->backupInventory();
  store->saveInventory({port("c", "4")});
  std::vector<NICDeviceInfo> backup;
  store->getBackupInventory(backup);
  ASSERT_EQ(backup.size(), 3u);
  EXPECT_EQ(backup[0].getInterfaceName(), "a");
  store->saveInventory({});
  store->getInventory(after);
  EXPECT_TRUE(after.empty());
}

class NicCollector : public ::testing::Test {
 protected:
  // The list is written anew for each test, since a test may replace it.
  void SetUp() override {
    nicTest::setList(std::string(nicTest::header()) + nicTest::row("vmnic1", "Up", "Up") +
                     nicTest::row("vmnic2", "Up", "Down", "0000:5e:00.1"));
  }
};

TEST_F(NicCollector, NamesRecordsAndStatusMap) {
  qexNICDeviceDataCollector collector;
  // Discovery appends to the caller's names, so the entry already there must survive.
  std::vector<std::string> names{"mine"};
  collector.discoverEthernetCards(names);
  EXPECT_EQ(names, (std::vector<std::string>{"mine", "vmnic1", "vmnic2"}));
  // The entry that is no port goes and vmnic1 comes again, which leaves vmnic1, vmnic2, vmnic1:
  // three records, but two map entries because the map is keyed by name.
  names.erase(names.begin());
  names.push_back("vmnic1");

  std::vector<NICDeviceInfo> records;
  EXPECT_TRUE(collector.discoverEthernetCardsInventory(records, names));
  ASSERT_EQ(records.size(), 3u) << "the same name twice gives two records";
  EXPECT_EQ(records[0].model, "Intel Ethernet Converged Network Adapter X710-DA2 2x10GbE SFP+");
  EXPECT_EQ(records[1].status, (qexDeviceStatus{QEX_STATE_LINKDOWN, QEX_HEALTH_OK}));
  qexNICStatusMap map = collector.getNICDeviceStatusInfoMap();
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map["vmnic1"], (qexDeviceStatus{QEX_STATE_ONLINE, QEX_HEALTH_OK}));

  // A port gone since keeps its entry; an empty name list changes nothing.
  nicTest::setList(std::string(nicTest::header()) + nicTest::row("vmnic1", "Up", "Down"));
  // Cleared because discovery appends; vmnic2 would otherwise be asked for again.
  names.clear();
  collector.discoverEthernetCards(names);
  records.clear();
  EXPECT_TRUE(collector.discoverEthernetCardsInventory(records, names));
  EXPECT_TRUE(collector.discoverEthernetCardsInventory(records, {}));
  map = collector.getNICDeviceStatusInfoMap();
  EXPECT_EQ(map.size(), 2u);
  // Unlike the notifier's reference map, this one takes the newest status of a known port: Online
  // became Linkdown.
  EXPECT_EQ(map["vmnic1"], (qexDeviceStatus{QEX_STATE_LINKDOWN, QEX_HEALTH_OK}));
  EXPECT_EQ(map["vmnic2"], (qexDeviceStatus{QEX_STATE_LINKDOWN, QEX_HEALTH_OK}));
}

TEST_F(NicCollector, StopNoticeEndsDiscoveryBeforeAnyWork) {
  qexNICDeviceDataCollector collector;
  collector.notifyNICRMStop();
  std::vector<NICDeviceInfo> records;
  // The command log grows over the whole run, so the count before the call is what shows that no
  // port was queried.
  const int queries = nicTest::countLines("localcli network nic get");
  EXPECT_FALSE(collector.discoverEthernetCardsInventory(records, {"vmnic1", "vmnic2", "vmnic3"}));
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(collector.getNICDeviceStatusInfoMap().empty());
  EXPECT_EQ(nicTest::countLines("localcli network nic get"), queries);
  EXPECT_TRUE(collector.discoverEthernetCardsInventory(records, {})) << "an empty list is still a success";
  std::vector<std::string> names;
  collector.discoverEthernetCards(names);
  EXPECT_EQ(names.size(), 2u) << "listing names is not stopped";
}

}  // namespace
