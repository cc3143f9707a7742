// The transport, the event handler and the managers' factory against the
// qexSimRmc program.
#include "FCResourceManager.h"
#include "GPUResourceManager.h"
#include "IPMIUtils.h"
#include "NICResourceManager.h"
#include "SASResourceManager.h"
#include "qexEventHandler.h"
#include "qexFactory.h"
#include "qexLogicalDiskInfo.h"
#include "rmcTestServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using rmcTest::SimRmc;

// Commands and events go through the real sending code to a simulated controller, and the tests
// then read its log to see what arrived. A test that sends something creates its SimRmc first, may
// set a scenario that changes the answers, and compares return codes and logged commands
// afterwards. The event tests cover both the sending path and the JSON text built for it. The
// factory and readiness tests at the end need no simulation.
TEST(SimRmc, CommandsArriveWholeInTheLog) {
  SimRmc rmc;
  const size_t lengths[] = {0, 32, 33, 89, 90, 5000};
  for (size_t n : lengths) ASSERT_EQ(0, ipmi::IPMIUtils::RMC_CLI_Cmd_Execution("WriteInventory", std::string(n, 'q')));
  auto cmds = rmc.commands();
  ASSERT_EQ(6u, cmds.size());
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ("WriteInventory", cmds[i]["name"].asString());
    EXPECT_EQ(std::string(lengths[i], 'q'), cmds[i]["payload"].asString());
    // One byte is counted on top of the text. The first frame takes 33 bytes and each further one
    // 57, rounded up: 32 letters need one frame, 33 and 89 need two, 90 need three and 5000 need
    // 89.
    size_t bytes = lengths[i] + 1;
    EXPECT_EQ(bytes <= 33 ? 1 : 1 + (bytes - 33 + 56) / 57, cmds[i]["frames"].asUInt());
  }
  for (auto& e : rmc.entries()) EXPECT_FALSE(e.isMember("error")) << e.toStyledString();
}

TEST(SimRmc, ScenarioRefusalsAndDoorBellAreReadWhileItRuns) {
  SimRmc rmc;
  // 100 letters count as 101 bytes and so as three frames, which gives the refusal at frame 1 a
  // command of several frames to interrupt.
  const std::string text(100, 'e');
  rmc.setScenario(R"({"refuseStatus": 4, "refuseFrame": 1})");
  EXPECT_EQ(1, ipmi::IPMIUtils::RMC_CLI_Cmd_Execution("MPEventGen", text));
  rmc.setScenario(R"({"completionCode": 193})");
  EXPECT_EQ(1, ipmi::IPMIUtils::RMC_CLI_Cmd_Execution("MPEventGen", text));
  rmc.setScenario(R"({"shortAnswer": true})");
  EXPECT_EQ(1, ipmi::IPMIUtils::RMC_CLI_Cmd_Execution("MPEventGen", text));
  // Unlike status 4 above, status 2 does not fail the command. The success also shows that setting
  // a scenario ends the effect of the one before.
  rmc.setScenario(R"({"refuseStatus": 2})");
  EXPECT_EQ(0, ipmi::IPMIUtils::RMC_CLI_Cmd_Execution("MPEventGen", text));
  rmc.setScenario(R"({"doorbell": "WriteInventory"})");
  {
    // Each doorbell value is read through a new device object, whose scope ends before the
    // scenario changes again.
    ipmi::IPMIUtils device;
    EXPECT_TRUE(device.checkIPMIDBRequest());
  }
  rmc.setScenario(R"({"doorbell": "Nothing"})");
  {
    ipmi::IPMIUtils device;
    EXPECT_FALSE(device.checkIPMIDBRequest());
  }
  // Only the command that went through is logged as a command.
  ASSERT_EQ(1u, rmc.commands().size());
}

TEST(SimRmc, RefusalByOption) {
  SimRmc rmc({"--refuse", "5"});
  EXPECT_EQ(1, ipmi::IPMIUtils::RMC_CLI_Cmd_Execution("MPEventGen", "{}"));
  EXPECT_TRUE(rmc.commands().empty());
}

TEST(Events, BeforeTheFirstPushOnlyStartUpEventsPass) {
  SimRmc rmc;
  // 700 and 100 are dropped without reaching the log; 434, 356 and 1443 arrive in the order they
  // were sent.
  for (int id : {434, 700, 356, 1443, 100})
    qexEventHandler::generateEvent(qexEvent(id, "NotApplicable", "TESTEVENT", false, "2024-01-01 00:00:00", "",
                                            "QEX"));
  auto cmds = rmc.commands();
  ASSERT_EQ(3u, cmds.size());
  std::vector<int> ids;
  for (auto& c : cmds) {
    EXPECT_EQ("MPEventGen", c["name"].asString());
    Json::Value doc;
    std::istringstream in(c["payload"].asString());
    Json::CharReaderBuilder b;
    std::string errs;
    ASSERT_TRUE(Json::parseFromStream(b, in, &doc, &errs));
    ids.push_back(doc["ID"].asInt());
  }
  EXPECT_EQ((std::vector<int>{434, 356, 1443}), ids);
}

TEST(Events, DocumentKeysFollowTheRecord) {
  struct Case {
    std::string phyLoc;
    bool hasLocation;
  };
  // The placeholder texts are matched exactly: "NotApplicable" suppresses the key, while
  // "notapplicable" is written out like a real location.
  const Case cases[] = {{"", false},           {"NotApplicable", false}, {"Not Available", false},
                        {"notapplicable", true}, {"0001000200030004", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("location '" + c.phyLoc + "'");
    std::string text = qexEventHandler::buildEventText(
        qexEvent(12, c.phyLoc, "TESTEVENT", false, "2024-01-01 00:00:00", "PN", "QEX-CLI"));
    EXPECT_EQ(std::string::npos, text.find('\n'));
    EXPECT_EQ(c.hasLocation, text.find("\"PhysicalLocation\":\"" + c.phyLoc + "\"") != std::string::npos) << text;
    EXPECT_EQ(std::string::npos, text.find("VariableData"));
    // JsonCpp writes object keys in sorted order, so EventTime opens the document and VariableData
    // closes it.
    EXPECT_EQ(0u, text.find("{\"EventTime\":\"2024-01-01 00:00:00\",\"HostName\":")) << text;
  }
  // An event made with variable data keeps that key even when the object is empty; the events
  // above, made without data, have no such key.
  std::string withData = qexEventHandler::buildEventText(
      qexEvent(5, "Host", false, "t", Json::Value(Json::objectValue), "QEX"));
  EXPECT_NE(std::string::npos, withData.find(",\"Source\":\"QEX\",\"VariableData\":{}}")) << withData;
}

// A volume event's member serials are texts of the drives, kept as they
// came: the event document carries them as valid UTF-8, every valid byte
// kept.
TEST(Events, DocumentTextsAreValidUtf8) {
  qexLogicalDiskInfo volume;
  // The literal is split because the hex escape would otherwise swallow the "e" of "end". The
  // bytes ff and fe are never valid and c3 lacks its continuation byte, so three replacement
  // characters are expected; the "(" after c3 survives, and e2 80 a6 is the valid U+2026.
  std::string member = "bad\xff\xfe\xc3(\xe2\x80\xa6" "end";
  volume.addPhysicalDisk(member);
  const std::string text =
      qexEventHandler::buildEventText(qexEvent(538, "Volume", false, "t", volume.getVariableData(), "QEX"));
  EXPECT_NE(text.find("\"Drives\":[\"bad\\ufffd\\ufffd\\ufffd(\\u2026end\"]"), std::string::npos) << text;
}

TEST(Factory, SixSingletonsAndNothingElse) {
  qexFactory factory;
  for (int id : {6, 7, 100, -1}) EXPECT_EQ(nullptr, factory.createInstance(id)) << id;
  EXPECT_EQ(FCResourceManager::getInstance(), factory.createInstance(0));
  EXPECT_EQ(SASResourceManager::getInstance(), factory.createInstance(2));
  EXPECT_EQ(GPUResourceManager::getInstance(), factory.createInstance(5));
  for (int id = 0; id <= 5; ++id) {
    ASSERT_NE(nullptr, factory.createInstance(id));
    // A second, temporary factory must hand out the same object, so the instances do not belong to
    // the factory that returned them.
    EXPECT_EQ(factory.createInstance(id), qexFactory().createInstance(id));
    for (int other = 0; other < id; ++other) EXPECT_NE(factory.createInstance(other), factory.createInstance(id));
  }
}

namespace {
// A manager that has not finished a build yet.
class NotReadyManager : public qexResourceManager {
 public:
  void cacheBuild() override {}
  void stopResourceManagerJob() override {}
  void init() override {}
  void startInventory() override {}
  int getInventoryJsonObject(std::vector<Json::Value>&) override { return 0; }
  bool isRunning() override { return false; }
  // The result comes from the base class, and since cacheBuild does nothing here, no build ever
  // completes.
  bool isInventoryReady(int iteration) override { return markReadiness(iteration); }
};
}  // namespace

TEST(ResourceManagerBase, LastReadinessRoundMarksAPushRequest) {
  NotReadyManager rm;
  // Rounds 0 to 7 only answer false; round 8 answers false too but also sets pushRequested.
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(rm.isInventoryReady(i));
  EXPECT_FALSE(rm.pushRequested.load());
  EXPECT_FALSE(rm.isInventoryReady(8));
  EXPECT_TRUE(rm.pushRequested.load());
  std::vector<Json::Value> items(1);
  EXPECT_EQ(0, rm.getInventoryJsonObject2(2, items));
  EXPECT_EQ(1u, items.size()) << "the base leaves the vector alone";
}
