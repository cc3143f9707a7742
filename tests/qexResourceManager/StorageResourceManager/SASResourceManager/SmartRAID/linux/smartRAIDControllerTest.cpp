// The SmartRAID controller: claims, the library PCI text, the status mappers
// and RAID names as tables, and the controller record read through the
// storage-core stand-ins.
#include <gtest/gtest.h>

#include <map>

#include "qexOSInterface.h"
#include "qexSmartRAIDController.h"
#include "qexStorageCoreInterface.h"
#include "qexSystemInterfaceFactory.h"
#include "qexUtils.h"
#include "storageCoreHost.h"

using namespace qexTest;

namespace {

// A record whose removal has begun.
class RemovingRecord : public SCI_CONTROLLER_METADATA {
 public:
  // The flag is set inside the constructor, so the record refuses new references from the start,
  // while the creator's own reference still stands.
  RemovingRecord() : SCI_CONTROLLER_METADATA(nullptr, nullptr, 0, 0, "0:1:0.0", "R") { removing = true; }
};

// Claims a controller for the record and returns null when the claim is refused or yields another
// controller type. The caller owns the result and has to release it. The record may be null; the
// default ids are a pair the controller table accepts.
qexSmartRAIDController* claimed(SCI_CONTROLLER_METADATA* record, uint32_t chipset = 0x028F9005,
                                uint32_t board = 0x08079005) {
  // A null record has no location to copy, so a fixed one takes its place.
  std::string pci = record ? record->pciLocation : "0:1:0.0";
  qexStorageController* out = nullptr;
  if (!qexSmartRAIDController::claimDevice(chipset, board, pci, true, record, &out)) return nullptr;
  return dynamic_cast<qexSmartRAIDController*>(out);
}

}  // namespace

TEST(SmartRAIDClaim, ByTheControllerTable) {
  struct Case {
    uint32_t chipset, board;
    bool claimed;
  } cases[] = {
      {0x028F9005, 0x08079005, true},
      {0x028F9005, 0x08049005, true},
      {0x028F9005, 0x12345678, true},   // the chipset's any-board row
      {0x005D1000, 0x93631000, false},  // a MegaRAID row
      {0x28268086, 0, false},           // the SATA RAID row
      {0x12345678, 0x08079005, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.chipset << " " << c.board);
    auto* record = new SCI_CONTROLLER_METADATA(nullptr, nullptr, c.chipset, c.board, "0:59:0.0", "S");
    std::string pci = "0:59:0.0";
    // Starts as a non-null marker, so a refused claim passes only if it sets the pointer to null
    // itself.
    qexStorageController* out = reinterpret_cast<qexStorageController*>(0x1);
    EXPECT_EQ(qexSmartRAIDController::claimDevice(c.chipset, c.board, pci, false, record, &out), c.claimed);
    EXPECT_EQ(out != nullptr, c.claimed);
    if (out) {
      EXPECT_EQ(out->getFamilyFlags(), 4);
      EXPECT_EQ(out->getPciLocation(), "0:59:0.0");
      EXPECT_EQ(out->getChipsetID(), c.chipset);
      EXPECT_TRUE(out->getNewDevice());
      // One reference belongs to this test, the second was taken by the controller during the
      // claim. Releasing the controller has to bring the count back to 1.
      EXPECT_EQ(record->referenceCount(), 2u);
      out->release();
    }
    EXPECT_EQ(record->referenceCount(), 1u) << "the controller gave back exactly its one reference";
    record->release();
  }
}

TEST(SmartRAIDClaim, RecordBeingRemovedGetsNoReference) {
  auto* record = new RemovingRecord();
  // The claim succeeds and keeps the pointer, but the record grants no reference, so the count
  // stays at 1.
  qexSmartRAIDController* c = claimed(record);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getControllerMetadata(), record);
  EXPECT_EQ(record->referenceCount(), 1u);
  // The controller has to remember that it took nothing. An unmatched release here would drop the
  // test's own reference, and the next line would read a freed record.
  c->release();
  EXPECT_EQ(record->referenceCount(), 1u) << "none released when none was taken";
  record->release();
}

TEST(SmartRAIDController, LibraryPciText) {
  // The library writes domain, bus, device and function in decimal; the result is hexadecimal with
  // fixed widths. In 1:255:31.7 the bus 255 becomes ff and the device 31 becomes 1f. The largest
  // values are 65535, 255, 31 and 7. The field count tells how many numbers were read, so an
  // out-of-range text still counts 4, while an empty text gives -1.
  struct Case {
    const char* text;
    bool ok;
    const char* location;
    int fields;
  } cases[] = {
      {"0:59:0.0", true, "0000:3b:00.0", 4},
      {"1:255:31.7", true, "0001:ff:1f.7", 4},
      {"65535:0:0.0", true, "ffff:00:00.0", 4},
      {"0:59:0", false, "", 3},
      {"65536:0:0.0", false, "", 4},
      {"0:256:0.0", false, "", 4},
      {"0:0:32.0", false, "", 4},
      {"0:0:0.8", false, "", 4},
      {"UNKNOWN", false, "", 0},
      {"", false, "", -1},
      {"99999999999999999999:0:0.0", false, "", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out;
    // No row expects 99, so the count has to be written on failure too; the product log prints it.
    int fields = 99;
    EXPECT_EQ(qexSmartRAIDController::formatPciLocation(c.text, out, fields), c.ok);
    EXPECT_EQ(out, c.location);
    EXPECT_EQ(fields, c.fields);
  }
}

TEST(SmartRAIDStatus, ControllerDriveVolumeEnclosureWords) {
  using M = void (*)(uint32_t, QEX_RESOURCE_STATE&, QEX_RESOURCE_HEALTH&);
  // The four mappers share one signature, which lets a single table and loop drive them all.
  const M controllerMap = qexSmartRAIDController::sciControllerStatusToQEXStatus;
  const M driveMap = qexSmartRAIDController::sciDiskStatusToQEXStatus;
  const M volumeMap = qexSmartRAIDController::sciVolumeStatusToQEXStatus;
  const M enclosureMap = qexSmartRAIDController::sciEnclosureStatusToQEXStatus;
  // Controller words hold F0 in bits 0 to 3, F1 in 4 to 7, F2 in 8 to 15 and F3 from bit 16. Thus
  // 0x00001340 has F1 = 4 and F2 = 0x13 = 19. Enclosure words hold A, B, C and D as two-bit fields
  // from the low end: 0x0B is binary 1011, so A = 3 and B = 2. Volume words count by their low
  // byte, so 0x109 reads as 9.
  struct Case {
    const char* name;
    M map;
    uint32_t word;
    QEX_RESOURCE_STATE state;
    QEX_RESOURCE_HEALTH health;
  } cases[] = {
      {"controller 0", controllerMap, 0, QEX_STATE_RUNNING, QEX_HEALTH_OK},
      {"controller F0=2 wins", controllerMap, 0x00020332, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL},
      {"controller F2=3 F3=2", controllerMap, 0x00020300, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING},
      {"controller F1=3 F2=1", controllerMap, 0x00000130, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING},
      {"controller F1=3 F2=2", controllerMap, 0x00000230, QEX_STATE_RUNNING, QEX_HEALTH_OK},
      {"controller F1=4 F2=19", controllerMap, 0x00001340, QEX_STATE_RUNNING, QEX_HEALTH_OK},
      {"controller F1=4 F2=33", controllerMap, 0x00002140, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING},
      {"controller F3=8", controllerMap, 0x00080000, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING},
      {"controller F3=3", controllerMap, 0x00030000, QEX_STATE_RUNNING, QEX_HEALTH_OK},
      {"drive 0", driveMap, 0, QEX_STATE_RUNNING, QEX_HEALTH_OK},
      {"drive rebuild", driveMap, 0x200000, QEX_STATE_REBUILD, QEX_HEALTH_OK},
      {"drive bits 14 and 15", driveMap, 0xC000, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL},
      {"drive bits 11 and 20", driveMap, 0x100800, QEX_STATE_PREDICTIVE_FAILURE, QEX_HEALTH_WARNING},
      {"drive offline", driveMap, 0x4000, QEX_STATE_OFFLINE, QEX_HEALTH_WARNING},
      {"volume 0", volumeMap, 0, QEX_STATE_OPTIMAL, QEX_HEALTH_OK},
      {"volume 1", volumeMap, 1, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL},
      {"volume 2", volumeMap, 2, QEX_STATE_OFFLINE, QEX_HEALTH_WARNING},
      {"volume 3", volumeMap, 3, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING},
      {"volume 8", volumeMap, 8, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING},
      {"volume 9 with a high byte", volumeMap, 0x109, QEX_STATE_DEGRADED, QEX_HEALTH_CRITICAL},
      {"volume 10", volumeMap, 10, QEX_STATE_OPTIMAL, QEX_HEALTH_OK},
      {"volume 11", volumeMap, 11, QEX_STATE_OFFLINE, QEX_HEALTH_OK},
      {"volume 15", volumeMap, 15, QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL},
      {"volume 16", volumeMap, 16, QEX_STATE_OPTIMAL, QEX_HEALTH_OK},
      {"enclosure 0", enclosureMap, 0, QEX_STATE_RUNNING, QEX_HEALTH_OK},
      {"enclosure A=3 B=2", enclosureMap, 0x0B, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL},
      {"enclosure B=2", enclosureMap, 0x08, QEX_STATE_DEGRADED, QEX_HEALTH_CRITICAL},
      {"enclosure D=2", enclosureMap, 0x80, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING},
      {"enclosure C=1", enclosureMap, 0x10, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING},
      {"enclosure C=2", enclosureMap, 0x20, QEX_STATE_DEGRADED, QEX_HEALTH_CRITICAL},
      {"enclosure C=2 over D=2", enclosureMap, 0xA0, QEX_STATE_DEGRADED, QEX_HEALTH_CRITICAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No row expects UNKNOWN, so a word the mapper leaves without an answer shows up as a failure.
    QEX_RESOURCE_STATE state = QEX_STATE_UNKNOWN;
    QEX_RESOURCE_HEALTH health = QEX_HEALTH_UNKNOWN;
    c.map(c.word, state, health);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(health, c.health);
  }
}

// Each bit of the drive status word alone.
TEST(SmartRAIDStatus, DriveWordBitByBit) {
  // Bits absent from this map have to read as running and OK. Combinations are covered by the
  // table above: with bits 14 and 15 set failure wins over offline, and with 11 and 20 predictive
  // failure wins over rebuild.
  const std::map<int, std::pair<QEX_RESOURCE_STATE, QEX_RESOURCE_HEALTH>> meaning = {
      {8, {QEX_STATE_FAILED, QEX_HEALTH_CRITICAL}},
      {9, {QEX_STATE_FAILED, QEX_HEALTH_CRITICAL}},
      {11, {QEX_STATE_PREDICTIVE_FAILURE, QEX_HEALTH_WARNING}},
      {12, {QEX_STATE_PREDICTIVE_FAILURE, QEX_HEALTH_WARNING}},
      {14, {QEX_STATE_OFFLINE, QEX_HEALTH_WARNING}},
      {15, {QEX_STATE_FAILED, QEX_HEALTH_CRITICAL}},
      {20, {QEX_STATE_REBUILD, QEX_HEALTH_OK}},
      {21, {QEX_STATE_REBUILD, QEX_HEALTH_OK}},
  };
  for (int bit = 0; bit < 32; bit++) {
    SCOPED_TRACE("bit " + std::to_string(bit));
    auto found = meaning.find(bit);
    auto expected = found != meaning.end() ? found->second : std::make_pair(QEX_STATE_RUNNING, QEX_HEALTH_OK);
    QEX_RESOURCE_STATE state = QEX_STATE_UNKNOWN;
    QEX_RESOURCE_HEALTH health = QEX_HEALTH_UNKNOWN;
    // The unsigned 1u keeps the shift into bit 31 well defined.
    qexSmartRAIDController::sciDiskStatusToQEXStatus(1u << bit, state, health);
    EXPECT_EQ(state, expected.first);
    EXPECT_EQ(health, expected.second);
  }
}

TEST(SmartRAIDStatus, RaidLevelNames) {
  // The name depends on the low byte: 0xFF03 gives the name of 3, and 0x0100 has a low byte of 0
  // and so no name. Values above 9 give an empty text as well.
  struct Case {
    uint16_t word;
    const char* name;
  } cases[] = {{0x0001, "RAID 0"}, {0x0002, "RAID 1"},   {0xFF03, "RAID 10"},    {0x0004, "RAID 5"},
               {0x0005, "RAID 50"}, {0x0006, "RAID 6"},  {0x0007, "RAID 60"},    {0x0008, "RAID 1ADM"},
               {0x0009, "RAID 10ADM"}, {0x000A, ""},     {0x0000, ""},           {0x0100, ""}};
  for (const auto& c : cases) EXPECT_EQ(qexSmartRAIDController::sciRAIDInfoToRAIDLevel(c.word), c.name) << c.word;
}

TEST(SmartRAIDStatus, ExceptionTexts) {
  qexSmartRAID::InvalidConnectorIndexException index;
  qexSmartRAID::ConnectorInfoNotAvailableException info;
  // Read through the base reference, the text still has to be that of the derived type, as a
  // handler for the base type would see it.
  const qexSmartRAID::StorageCoreAPIFailureException& base = index;
  EXPECT_STREQ(base.what(), "SA_GetPhysicalDriveConnectorIndex() failed!");
  EXPECT_STREQ(info.what(), "SA_GetControllerConnectorInfo() failed!");
}

// The controller record through the stand-ins.
class SmartRAIDInventory : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite; what it fills is process-wide and shared by the
  // tests. The interface is initialized before it is asked for PCI details.
  static void SetUpTestSuite() {
    // What the daemon does at start: SMBIOS, the PCI list, the GeoID map.
    qexUtils::initializeSMBIOS();
    qexOSInterface* os = qexSystemInterfaceFactory::getSystemInterface();
    os->Initialize();
    os->populateHardwarePCIDetails();
    qexUtils::initGeoIDMap();
  }
  void SetUp() override {
    sci = qexStorageCoreInterface::getInstance();
    // Runs before every test on the same instance, so a repeated Initialize has to succeed. A
    // fatal failure in SetUp skips the test body.
    ASSERT_TRUE(sci->Initialize());
  }
  // A controller claimed from a fresh build of these controllers.
  qexSmartRAIDController* fromLibrary(const std::string& controllers) {
    // The library's answer has to be in place before cacheBuild reads it, or the records would
    // describe the previous controllers.
    setControllers(controllers);
    sci->cacheBuild();
    auto records = sci->getControllerCollection();
    // Callers get null and stop at their own ASSERT.
    if (records.empty()) return nullptr;
    // The ids come from the record, not from the defaults of claimed(). Further records, if
    // present, are not claimed.
    qexSmartRAIDController* c = claimed(records[0], records[0]->chipsetID, records[0]->boardID);
    // Done after the claim, when the controller has its own reference. Releasing earlier could
    // leave it with a freed record.
    for (auto* r : records) r->release();
    return c;
  }
  qexStorageCoreInterface* sci = nullptr;
};

TEST_F(SmartRAIDInventory, RecordOfTheLibrary) {
  // The status 131072 is 0x20000, which puts 2 into F3 and so gives the degraded state checked
  // below. The blanks around the serial number have to be trimmed.
  qexSmartRAIDController* c = fromLibrary(controller("0:194:0.0", " SRSN01 ", "\"status\": 131072"));
  ASSERT_NE(c, nullptr);
  qexStorageControllerInfo info;
  ASSERT_EQ(c->discoverInventory(info), 0);
  // The claim stores the library's text as it is; discoverInventory turns it into the hexadecimal
  // form, where bus 194 is c2. The order of the two calls therefore matters.
  EXPECT_EQ(c->getPciLocation(), "0000:c2:00.0");
  EXPECT_EQ(info.getSerialNumber(), "SRSN01");
  EXPECT_EQ(info.getFirmwareVersion(), "3.21-7");
  EXPECT_EQ(info.getModel(), "Adaptec SmartRAID 3154-8i");
  EXPECT_EQ(info.getPartNumber(), "VQ-RAID-EP680i");
  EXPECT_EQ(info.getProtocol(), "SAS/SATA");
  EXPECT_EQ(info.getManufacturer(), "Adaptec");
  EXPECT_EQ(info.getChipsetID(), 0x028F9005u);
  EXPECT_EQ(info.getBoardID(), 0x08079005u);
  EXPECT_EQ(info.getDescription(), "PCI 0000:c2:00.0 r001u01p1i08");
  EXPECT_EQ(info.getState(), QEX_STATE_DEGRADED) << "status word with F3 = 2";
  EXPECT_EQ(info.getHealth(), QEX_HEALTH_WARNING);
  c->release();
}

TEST_F(SmartRAIDInventory, FirmwareTexts) {
  // The version is the library's text, a dash and the build number, which is 7 unless a row sets
  // it. A null text leaves just "-7". An unterminated text has to be cut at a bounded length, with
  // the build still added.
  struct Case {
    const char* knobs;
    const char* version;
  } cases[] = {
      {"\"firmware\": \"3.19\", \"build\": 0", "3.19-0"},
      {"\"texts\": {\"SA_GetControllerFirmwareVersion\": \"null\"}", "-7"},
      {"\"texts\": {\"SA_GetControllerFirmwareVersion\": \"unterminated\"}", "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ-7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.knobs);
    std::string json = controller("0:194:0.0", "FW");
    // Puts the extra members in front of the last character, the closing brace of the controller's
    // JSON object.
    json.insert(json.size() - 1, std::string(", ") + c.knobs);
    qexSmartRAIDController* sr = fromLibrary(json);
    ASSERT_NE(sr, nullptr);
    qexStorageControllerInfo info;
    ASSERT_EQ(sr->discoverInventory(info), 0);
    EXPECT_EQ(info.getFirmwareVersion(), c.version);
    sr->release();
  }
}

TEST_F(SmartRAIDInventory, BadPciTextKeepsTheLocationAndRemovedAnswersLastKnown) {
  qexSmartRAIDController* c = fromLibrary(controller("0:194:0.0", "P"));
  ASSERT_NE(c, nullptr);
  qexStorageControllerInfo info;
  ASSERT_EQ(c->discoverInventory(info), 0);
  // The library now reports a text of three numbers for the same CDA.
  c->getControllerMetadata()->pciLocation = "0:194:0";
  ASSERT_EQ(c->discoverInventory(info), 0);
  EXPECT_EQ(c->getPciLocation(), "0000:c2:00.0");
  EXPECT_NE(productLog().find("Failed to process PCI location from library. (0:194:0, 3)"), std::string::npos);
  // Removal: the last record stands, even with the library's controller gone.
  setControllers("");
  // Keeps the controller valid past processDeviceRemoval. The single release at the end balances
  // the claim and this acquire only if the removal drops one reference.
  c->acquire();
  c->processDeviceRemoval();
  // A fresh object, so the values checked below must come from what the controller remembered and
  // not from the earlier call.
  qexStorageControllerInfo last;
  EXPECT_EQ(c->discoverInventory(last), 0);
  EXPECT_EQ(last.getFirmwareVersion(), "3.21-7");
  EXPECT_EQ(last.getSerialNumber(), "P");
  EXPECT_FALSE(c->enableEvents());
  c->release();
}

TEST_F(SmartRAIDInventory, MissingMetadataAndEventFlags) {
  // A claim without a record still succeeds; the lack of metadata shows up in the later calls.
  qexSmartRAIDController* c = claimed(nullptr);
  ASSERT_NE(c, nullptr);
  qexStorageControllerInfo info;
  // A marker that proves a failed inventory leaves the caller's object alone.
  info.setModel("untouched");
  EXPECT_EQ(c->discoverInventory(info), -1);
  EXPECT_EQ(info.getModel(), "untouched");
  std::vector<qexDiskInfo> drives;
  EXPECT_EQ(c->discoverPhysicalDiskInventory(drives), -1);
  // Returns nothing to check, so the log line is the evidence that the missing metadata was
  // noticed.
  c->refreshCDA();
  EXPECT_NE(productLog().find("Invalid metadata for SmartRAID controller 0x"), std::string::npos);
  EXPECT_FALSE(c->enableEvents()) << "no metadata, no registration";
  // Disabling succeeds when there is nothing to undo, so a caller need not track whether
  // enableEvents worked.
  EXPECT_TRUE(c->disableEvents()) << "never enabled";
  c->release();
}
