// SmartRAID storage enclosures and UBM backplanes through the storage-core
// stand-ins: the controller firmware gate, enclosure types by board,
// interface types, boxes and the backplane firmware check. The same program
// runs on three hosts (QEX_SR_HOST): "default" (first platform family),
// "family2" and "flags" (HealthMonitorFlags bit 0 set).
#include <gtest/gtest.h>

#include "smartRAIDKit.h"

using namespace qexTest;

namespace {

const std::string kHost = env("QEX_SR_HOST");
// The "flags" host counts as first family as well. These constants are initialized in the order
// they are written, so kHost has to stay above the two that read it.
const bool kFirstFamily = kHost != "family2";
// The box expected for path name "1". On the "flags" host no box is reported, and the tests expect
// -1 even for a readable path.
const int32_t kBox1 = kHost == "flags" ? -1 : 1;

// A UBM backplane the validators accept (vendor 0x1734, device 3, 1.10).
std::string ubm(int index, const std::string& more = "") {
  // Fields in `more` may repeat a name given here, as the refused backplanes do with vendorID and
  // version. Those cases rely on the later value being the one that is read.
  return device(index, "\"deviceCount\": 8, \"serial\": \"BP" + std::to_string(index) +
                           "\", \"interfaceType\": 4, \"paths\": [\"1\"], \"product\": \"UBM BP\", \"version\": \"1.10\", "
                           "\"partNumber\": \"PN-BP\", \"vendorID\": \"0x1734\", \"deviceCode\": 3" +
                           (more.empty() ? "" : ", " + more));
}

std::string enclosures(const std::vector<std::string>& items) { return "\"enclosures\": " + list(items); }

class SmartRAIDEnclosures : public SmartRAIDHost {
 protected:
  // Each call is a complete discovery pass into a new list, so calling it twice tests what the
  // controller remembers between passes.
  std::vector<qexStorageEnclosureInfo> found() {
    std::vector<qexStorageEnclosureInfo> out;
    EXPECT_EQ(sr->discoverStorageEnclosureInventory(out), 0);
    return out;
  }
};

}  // namespace

TEST(SmartRAIDFirmwareText, ComparedAsNumbers) {
  // Major and minor are compared as whole numbers: 3.2 is below 3.19 because 2 is less than 19,
  // and 10.00 is above it. Text after the minor is ignored, but both numbers must be there, so "3"
  // and "3." fail. A minor far beyond 32 bits must not wrap round to a small one.
  struct Case {
    const char* text;
    bool atLeast;
  } cases[] = {{"3.19-0", true}, {"3.18-9", false}, {"3.2-0", false}, {"10.00-0", true}, {"3.21-7", true},
               {"4.0", true},    {"2.99-1", false}, {"3", false},     {"-7", false},     {"", false},
               {"3.", false},    {".19", false},    {"x3.19", false}, {"3.1900000000000000001", true}};
  for (const auto& c : cases) EXPECT_EQ(qexSmartRAIDController::firmwareAtLeast(c.text, 3, 19), c.atLeast) << c.text;
}

TEST_F(SmartRAIDEnclosures, FirmwareGateOnGatedBoards) {
  struct Case {
    const char* board;
    const char* firmware;
    bool listed;
  } cases[] = {
      {"0x90050807", "3.18", false}, {"0x90050807", "3.19", true}, {"0x90050807", "3.2", false},
      {"0x90050807", "10.00", true}, {"0x90051200", "3.18", false}, {"0x90051450", "3.18", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.board) + " " + c.firmware);
    claim(enclosures({ubm(0)}), c.board, c.firmware);
    // The second platform family has no firmware gate, so there the backplane is listed in each
    // case.
    bool listed = c.listed || !kFirstFamily;
    EXPECT_EQ(found().size(), listed ? 1u : 0u);
    // Decided once for the controller object: a later firmware does not change it.
    setDevices(enclosures({ubm(0)}), c.board, "3.21");
    EXPECT_EQ(found().size(), listed ? 1u : 0u);
    TearDown();
  }
  // The three refused cases are 0x90050807 with 3.18 and 3.2, and 0x90051200 with 3.18. Each makes
  // two passes but may warn only once.
  int warnings = countOf(productLog(), "does not meet minimum requirement (3.19) for UBM support.");
  EXPECT_EQ(warnings, kFirstFamily ? 3 : 0) << "once per gated controller object";
}

TEST_F(SmartRAIDEnclosures, RecordsTypesAndBoxes) {
  // The box comes from the first path name, which may be hexadecimal: "0x2" before "5" gives box
  // 2. Only interface type 4, UBM, has its product text read as the model.
  claim(enclosures({
      ubm(0, "\"status\": 8"),
      device(1, "\"deviceCount\": 4, \"serial\": \"E1\", \"interfaceType\": 6, \"paths\": [\"0x2\", \"5\"], "
                "\"product\": \"not read\""),
      device(2, "\"interfaceType\": 2, \"paths\": [\"two\"]"),
      device(3, "\"interfaceType\": 255"),
      device(4, "\"interfaceType\": 5, \"paths\": [\"1\"], \"texts\": {\"SA_GetStorageEnclosurePathName\": \"null\"}"),
  }));
  std::vector<qexStorageEnclosureInfo> e = found();
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].getType(), "UBM");
  EXPECT_EQ(e[0].getModel(), "UBM BP");
  EXPECT_EQ(e[0].getFirmwareVersion(), "1.10");
  EXPECT_EQ(e[0].getPartNumber(), "PN-BP");
  EXPECT_EQ(e[0].getSerialNumber(), "BP0");
  EXPECT_EQ(e[0].getBayCount(), 8);
  EXPECT_EQ(e[0].getBox(), kBox1);
  EXPECT_EQ(e[0].getEnclosureType(), QEX_ENCLOSURE_TYPE_CHASSIS_BACKPLANE);
  EXPECT_EQ(e[0].getSegmentCount(), 1);
  EXPECT_EQ(e[0].getControllerPCILocation(), "0000:c2:00.0");
  EXPECT_EQ(e[0].getPhysicalLocation(), "");
  // Status 8 was given to this enclosure only, and has to set both state and health.
  EXPECT_EQ(e[0].getState(), QEX_STATE_DEGRADED);
  EXPECT_EQ(e[0].getHealth(), QEX_HEALTH_CRITICAL);
  EXPECT_EQ(e[1].getType(), "Unknown") << "code 6";
  EXPECT_EQ(e[1].getModel(), "") << "not a UBM backplane";
  EXPECT_EQ(e[1].getBox(), kHost == "flags" ? -1 : 2);
  EXPECT_EQ(e[2].getType(), "SGPIO over SMP");
  EXPECT_EQ(e[2].getBox(), -1) << "a path name that is no number";
  EXPECT_EQ(e[3].getType(), "Unknown");
  EXPECT_EQ(e[3].getBox(), -1) << "no paths";
  EXPECT_EQ(e[4].getType(), "Vendor-specific");
  EXPECT_EQ(e[4].getBox(), -1) << "an unreadable path name";
}

TEST_F(SmartRAIDEnclosures, EnclosureTypeByBoard) {
  struct Case {
    const char* board;
    QEX_STORAGE_ENCLOSURE_TYPE type;
  } cases[] = {{"0x90051450", QEX_ENCLOSURE_TYPE_CHASSIS_BACKPLANE},
               {"0x90050804", QEX_ENCLOSURE_TYPE_OTHER},
               {"0x12345678", QEX_ENCLOSURE_TYPE_UNKNOWN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board);
    // Interface type 1 is not UBM, so the backplane check does not drop this record although it
    // has no vendor or version.
    claim(enclosures({device(0, "\"interfaceType\": 1")}), c.board);
    std::vector<qexStorageEnclosureInfo> e = found();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].getEnclosureType(), c.type);
    EXPECT_EQ(e[0].getType(), "Direct SGPIO");
    TearDown();
  }
}

// A backplane the validators refuse is dropped on every pass (on the first
// platform family, for chassis backplanes only), with a warning until the
// first enumeration has completed; the walk ends at a repeated index.
TEST_F(SmartRAIDEnclosures, BackplaneValidationAndRepeatedIndex) {
  // Index 1 has another vendor ID and index 2 the older version 1.05. Where validation applies,
  // only index 0 is left, which gives the expected count of 1.
  const std::string list = enclosures({ubm(0), ubm(1, "\"vendorID\": \"0x1234\""), ubm(2, "\"version\": \"1.05\"")});
  struct Case {
    const char* board;
    size_t first;
  } cases[] = {{"0x90051450", kFirstFamily ? 1u : 3u}, {"0x90050804", 3u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board);
    // The log still holds the warnings of the earlier case, so only the increase is compared.
    int before = countOf(productLog(), "failed to meet minimum firmware version requirement for UBM support");
    claim(list, c.board);
    EXPECT_EQ(found().size(), c.first);
    EXPECT_EQ(found().size(), c.first);
    int warnings = countOf(productLog(), "failed to meet minimum firmware version requirement for UBM support") - before;
    EXPECT_EQ(warnings, c.first == 1 ? 2 : 0) << "two refused backplanes, warned on the first pass only";
    TearDown();
  }
  // This board's enclosures are not validated, so three records must survive on each host, and a
  // lost one could only be due to the repeated index.
  claim(list + ", \"repeatIndex\": {\"SA_EnumerateControllerStorageEnclosures\": 0}", "0x90050804");
  EXPECT_EQ(found().size(), 3u);
  EXPECT_NE(productLog().find("SA_EnumerateControllerStorageEnclosures: index 0 returned again"), std::string::npos);
  // Being removed: the last list, without the library.
  sr->acquire();
  sr->processDeviceRemoval();
  // Counted after the removal, which may call the library itself; from here on the list has to
  // come from memory.
  int calls = countOf(scLog(), "call ");
  EXPECT_EQ(found().size(), 3u);
  EXPECT_EQ(countOf(scLog(), "call "), calls);
}
