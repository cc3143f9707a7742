// The aggregator's document and push thread, and the door-bell service, on
// a host whose configuration asks for a one-second readiness interval and
// push and door-bell intervals far beyond any sensible value.
#include "IPMIUtils.h"
#include "qexEventHandler.h"
#include "qexIPMIDBService.h"
#include "qexJsonAggregator.h"
#include "qexBoundedCall.h"
#include "qexCannedManager.h"
#include "rmcTestServers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

using rmcTest::SimRmc;
using rmcTest::waitFor;

namespace {

using qexTest::CannedManager;

Json::Value item(const std::string& name) {
  Json::Value v;
  v["Name"] = name;
  return v;
}

// A volume whose member serial came from the drive as it was.
Json::Value volume() {
  Json::Value v = item("vol");
  v["Drives"].append("bad\xff\xfe\xc3(\xe2\x80\xa6" "end");
  return v;
}

// These managers answer as if a build were running (previous copy), and
// note the last readiness round they were asked in; one may become ready
// only in a later round.
struct PreviousCopyManager : CannedManager {
  PreviousCopyManager() { kindResult = 1; }
  bool isInventoryReady(int iteration) override {
    lastRound.store(iteration);
    if (iteration >= readyFromRound) inventoryReady.store(true);
    return CannedManager::isInventoryReady(iteration);
  }
  int readyFromRound = 0;
  std::atomic<int> lastRound{-1};
};
PreviousCopyManager managers[6];

Json::Value parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(text);
  Json::parseFromStream(b, in, &v, &errs);
  return v;
}

std::vector<Json::Value> inventories(const SimRmc& rmc) {
  std::vector<Json::Value> out;
  for (auto& c : rmc.commands())
    if (c["name"].asString() == "WriteInventory") out.push_back(c);
  return out;
}

}  // namespace

class Push : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    managers[0].plain = {item("fc0")};
    managers[1].plain = {item("host-old"), item("host")};
    managers[2].byKind = {{1, {item("sasC")}}, {2, {item("sasD0"), item("sasD1")}}, {3, {volume()}},
                          {4, {item("encl")}}};
    managers[3].plain = {item("nic0"), item("nic1")};
    managers[4].byKind = {{1, {item("nvmeC")}}, {2, {item("nvmeD")}}, {3, {item("ignored")}}};
    managers[5].plain = {item("gpu0")};
    for (auto& m : managers) m.inventoryReady.store(true);
    // The Ethernet manager is ready from the second readiness round on.
    managers[3].inventoryReady.store(false);
    managers[3].readyFromRound = 1;
    qexJsonAggregator::setManagerLookup([](int id) -> qexResourceManager* {
      return id >= 0 && id <= 5 ? &managers[id] : nullptr;
    });
  }
};

TEST_F(Push, DocumentGathersEveryEnabledManagerUnderItsKey) {
  Json::Value doc = qexJsonAggregator::getInstance()->collectInventory([](int id) -> qexResourceManager* {
    return id >= 0 && id <= 5 ? &managers[id] : nullptr;
  });
  auto names = [&](const char* key) {
    std::vector<std::string> out;
    for (auto& v : doc[key]) out.push_back(v["Name"].asString());
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ("host", doc["Oem"]["Name"].asString()) << "the last host element remains";
  EXPECT_EQ((V{"sasC", "nvmeC"}), names("StorageControllers"));
  EXPECT_EQ((V{"sasD0", "sasD1", "nvmeD"}), names("Drives"));
  EXPECT_EQ((V{"vol"}), names("Volumes"));
  EXPECT_EQ((V{"encl"}), names("StorageEnclosures"));
  EXPECT_EQ((V{"nic0", "nic1"}), names("EthernetDevices"));
  EXPECT_EQ((V{"fc0"}), names("FibreChannelDevices"));
  EXPECT_EQ((V{"gpu0"}), names("Processors"));
  EXPECT_EQ(8u, doc.size());
}

TEST_F(Push, FirstPushRequestsSaveAndNoStormFromHugeIntervals) {
  SimRmc rmc;
  qexJsonAggregator* aggr = qexJsonAggregator::getInstance();
  const std::string saved = qexTest::hostRoot() + "/opt/ozrqex/tmp/inventory.json";
  EXPECT_EQ(1, aggr->saveJsonInventoryAsFile("/opt/ozrqex/tmp/inventory.json")) << "nothing built yet";

  aggr->sendInventory(true);  // before the first push: folded into it
  aggr->sendInventory(false);
  qexIPMIDBService::getInstance()->startqexIPMIDBService();
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitFor([&] { return !inventories(rmc).empty(); }, 30));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900)) << "one readiness interval";
  EXPECT_TRUE(waitFor([&] { return aggr->isInventorySent(); }, 15)) << "set once the first push is done";
  // The first push goes out in the round in which every manager is ready,
  // not after the last of the nine rounds.
  for (int id = 0; id <= 5; ++id) EXPECT_EQ(1, managers[id].lastRound.load()) << "manager " << id;

  Json::Value first = parse(inventories(rmc)[0]["payload"].asString());
  EXPECT_EQ("host", first["HostDataCollection"]["Oem"]["Name"].asString());
  EXPECT_EQ(std::string::npos, inventories(rmc)[0]["payload"].asString().find('\n'));
  EXPECT_EQ("bad\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD(\xE2\x80\xA6" "end",
            first["HostDataCollection"]["Volumes"][0]["Drives"][0].asString())
      << "the document sent is valid UTF-8, every valid byte kept";

  // An event that was held back before the first push now goes out.
  qexEventHandler::generateEvent(qexEvent(700, "NotApplicable", "TESTEVENT", false, "t", "", "QEX"));

  // A request after the first push is served at once; the huge configured
  // intervals wait (they would push and ring continuously if the deadline
  // arithmetic overflowed).
  managers[3].plain.push_back(item("nic2"));
  aggr->sendInventory(true);
  ASSERT_TRUE(waitFor([&] { return inventories(rmc).size() >= 2; }, 15));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(2u, inventories(rmc).size());
  for (auto& e : rmc.entries()) EXPECT_FALSE(e.isMember("doorbell")) << "door bell rang early";
  Json::Value second = parse(inventories(rmc)[1]["payload"].asString());
  EXPECT_EQ(3u, second["HostDataCollection"]["EthernetDevices"].size());

  bool sawEvent = false;
  for (auto& c : rmc.commands()) sawEvent |= c["name"].asString() == "MPEventGen";
  EXPECT_TRUE(sawEvent);

  EXPECT_EQ(0, aggr->saveJsonInventoryAsFile("/opt/ozrqex/tmp/inventory.json"));
  EXPECT_EQ(inventories(rmc)[1]["payload"].asString(), qexTest::readFile(saved));

  // Far inside the huge configured intervals the stops cut short.
  qexTest::endsWithin([] { qexIPMIDBService::getInstance()->stopqexIPMIDBService(); }, std::chrono::seconds(15),
                      "the door bell's stop");
  qexTest::endsWithin([aggr] { aggr->stopqexJsonAggregator(); }, std::chrono::seconds(15), "the aggregator's stop");
}
