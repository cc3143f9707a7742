// Injected NVMe test events. The platform family is read once per process:
// this program runs once per family (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <vector>

#include "NVMeResourceManager.h"
#include "qexUtils.h"

namespace {

// The event sink is static, shared by the whole process, so the fixture installs one for each test
// and keeps copies of the events in raised for the test to look at.
class NvmeTestEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    NVMeResourceManager::setEventSink([this](qexEvent e) { raised.push_back(e); });
  }
  // The sink's lambda holds this fixture's address, so it has to be taken out before the fixture
  // is destroyed.
  void TearDown() override { NVMeResourceManager::setEventSink(nullptr); }
  std::vector<qexEvent> raised;
};

TEST_F(NvmeTestEvents, SimulatedDrive) {
  NVMeResourceManager::generateTestEvent(538, "FFFFFFFFFFFFFFFF", false);
  // Counted right after the call, without waiting: the event has to reach the sink before
  // generateTestEvent returns. ASSERT stops the test here, as raised[0] must not be read from an
  // empty vector.
  ASSERT_EQ(raised.size(), 1u);
  const qexEvent& e = raised[0];
  EXPECT_EQ(e.getEventID(), 538);
  EXPECT_EQ(e.getPhyLoc(), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(e.getSource(), "QEX-CLI");
  EXPECT_EQ(e.getPartNum(), "NotAvailable");
  EXPECT_EQ(e.getModuleName(), "NVMeHBA");
  Json::Value v = e.getVariableData();
  EXPECT_EQ(v["Type"], "Drive");
  EXPECT_EQ(v["EventInfo"], "Injected Event");
  EXPECT_EQ(v["Data"]["Model"], "NX000960QRBDM");
  EXPECT_EQ(v["Data"]["Revision"], "R7TXQM05");
  EXPECT_EQ(v["Data"]["SerialNumber"], "PHKS740600EP750BGN");
  EXPECT_EQ(v["Data"]["CapacityBytes"].asInt64(), 1000204886016);
  EXPECT_EQ(v["Data"]["PartNumber"], "");
  EXPECT_EQ(v["Data"]["MediaType"], "");
  EXPECT_EQ(v["Data"]["Oem"]["Slot"].asInt(), 2);
  EXPECT_EQ(v["Data"]["Oem"]["CapacityBytesDetected"].asUInt64(), 1600000000000u);
  EXPECT_EQ(v["Data"]["Oem"]["PhysicalLocation"], "FFFFFFFFFFFFFFFF");
}

TEST_F(NvmeTestEvents, SimulatedControllerByPlatformFamily) {
  const std::string family = qexUtils::getPlatformFamily();
  // Stays empty for a family that neither line below names, and an empty description is then what
  // the event must carry.
  std::string expected835;
  if (family == "PLATFORMID00001") expected835 = "PCI 0000:00:17.0 r001u01p0i00";
  if (family == "PLATFORMID00002" || family == "PLATFORMID00003") expected835 = "PCI 0000:00:17.0 r001i01s00";
  for (int id : {835, 836, 837}) {
    SCOPED_TRACE(family + " " + std::to_string(id));
    // Emptied for each id, so that raised[0] is the event of this id and not of the one before.
    raised.clear();
    NVMeResourceManager::generateTestEvent(id, "0001000101000005", false);
    ASSERT_EQ(raised.size(), 1u);
    Json::Value v = raised[0].getVariableData();
    EXPECT_EQ(raised[0].getSource(), "QEX-CLI");
    EXPECT_EQ(raised[0].getPhyLoc(), "0001000101000005");
    EXPECT_EQ(v["Type"], "Controller");
    EXPECT_EQ(v["EventInfo"], "Injected Event");
    EXPECT_EQ(v["Data"]["Model"], "Intel Corporation Optane DC P4800X series");
    EXPECT_EQ(v["Data"]["FirmwareVersion"], "5.0.0.1139");
    // Id 836 has the same description on every family; 835 and 837 follow the family.
    EXPECT_EQ(v["Data"]["Oem"]["Description"], id == 836 ? "PCI 0000:00:17.0 r001i01s00" : expected835);
  }
  raised.clear();
  // 834 and 838 lie directly beside the controller ids 835 to 837. An id without a test event
  // raises nothing at all, not an empty event.
  for (int id : {0, 534, 541, 834, 838, -1}) NVMeResourceManager::generateTestEvent(id, "FFFFFFFFFFFFFFFF", false);
  EXPECT_TRUE(raised.empty());
}

}  // namespace
