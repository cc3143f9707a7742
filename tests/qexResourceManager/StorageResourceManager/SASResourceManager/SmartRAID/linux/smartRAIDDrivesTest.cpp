// SmartRAID physical drives through the storage-core stand-ins: the walk,
// each drive's attributes, box and bay, connector fall-backs, carry-over,
// model selection and manufacturer.
#include <gtest/gtest.h>

#include "qexPhysLocFactory.h"
#include "smartRAIDKit.h"

using namespace qexTest;

namespace {

const char* const kPci = "0000:c2:00.0";
// The location expected when neither a connector record nor the board tells whether the drive is
// internal or external.
const std::string kNone = "FFFFFFFFFFFFFFFF";

// Takes the expected string from the product's own location factory instead of spelling it out.
// What the tests then check is that the right PCI address, box and bay went into it, including box
// and bay -1 for a drive that reports no location.
std::string slotLocation(int box, int bay) {
  return qexPhysLocFactory::getPhysLocInterface()->getPhysLocForChassisDriveSlot(kPci, box, bay);
}

// A drive model file of the test: IDENTIFY DEVICE with this model in a reply
// of `length` bytes, and log page D0h as `log` says ("" none, else the bytes
// and length: "VQD0:512").
std::string driveModel(const std::string& name, const std::string& ataModel, int length = 512,
                       const std::string& logMarker = "", int logLength = 512, bool logCheckCondition = false) {
  // In IDENTIFY DEVICE data the model number starts at word 27, which is byte 54, and takes 40
  // bytes, so a reply needs 54 + 40 = 94 bytes to hold it whole. The 93 and 94 byte cases of
  // ModelSelection sit on the two sides of that limit.
  std::string answers = "{\"cdb\": \"85 08 0e 00 00 00 01 00 00 00 00 00 00 00 ec\", \"data\": \"40 00\", \"length\": " +
                        std::to_string(length) + ", \"patch\": [{\"at\": 54, \"ata\": \"" + ataModel + "\"}]}";
  // Without a marker the file has no answer for log page D0h. With one, the four characters of
  // VQD0 fill bytes 24 to 27, so 28 is the smallest log length that includes them; the
  // Manufacturer test tries 27 and 28.
  if (!logMarker.empty())
    answers += ", {\"cdb\": \"85 08 0e 00 00 00 01 00 d0\", \"data\": \"00\", \"length\": " + std::to_string(logLength) +
               ", \"patch\": [{\"at\": 24, \"ascii\": \"" + logMarker + "\"}]" +
               (logCheckCondition ? ", \"sense\": {\"key\": 5, \"asc\": 36}" : "") + "}";
  writeFile(simDir() + "/drives/" + name + ".json", "{\"answers\": [" + answers + "]}");
  // The path is relative to simDir(). Drives that need different answers need different names,
  // because the name alone decides the file.
  return "\"driveModel\": \"drives/" + name + ".json\"";
}

// In basicInfo 0x12, bit 0x02 says SATA and bit 0x10 says SSD; AttributesOfOneDrive shows the
// other bits, 0x01 for SAS, 0x04 for NVMe and 0x20 for HDD. The vendor is padded to eight
// characters, and the Manufacturer test expects the padding back. Fields in `more` follow the
// fixed ones.
std::string sata(const std::string& more) {
  return "\"basicInfo\": \"0x12\", \"serial\": \"S1\", \"vendor\": \"ATA     \", \"location\": \"CN0:1:1\", "
         "\"connector\": 0" + (more.empty() ? "" : ", " + more);
}

std::string drivesOf(const std::vector<std::string>& items) { return "\"drives\": " + list(items); }

// The log keeps growing while a test runs through its cases, so callers take this count before a
// pass and compare the difference.
int scsiCommands(const std::string& kind) { return countOf(scLog(), kind); }

class SmartRAIDDrives : public SmartRAIDHost {};

}  // namespace

TEST(SmartRAIDDriveLocation, BoxAndBayFields) {
  // Result 1 means a bad box field, which leaves the bay at -1 unread, and 2 a bad bay field,
  // which keeps the box. Missing fields are no error. The base follows the prefix: 0x10 gives 16,
  // while 08 fails because 8 is no octal digit. Empty fields are skipped, so a::2:3 gives box 2
  // and bay 3, and fields after the bay are ignored.
  struct Case {
    const char* text;
    int32_t box, bay;
    int result;
  } cases[] = {
      {"a:2:14", 2, 14, 0}, {"a:2", 2, -1, 0},       {"a:x:14", -1, -1, 1},     {"a:2:08", 2, -1, 2},
      {"a:0x10:3", 16, 3, 0}, {"a::2:3", 2, 3, 0},   {"CN0:1:3:9", 1, 3, 0},    {"", -1, -1, 0},
      {"a", -1, -1, 0},     {"::::", -1, -1, 0},     {"a:99999999999:1", -1, -1, 1}, {"a:-2:-3", -2, -3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from 7 shows that -1 was really written by the call and was not left over from
    // before.
    int32_t box = 7, bay = 7;
    EXPECT_EQ(qexSmartRAIDController::parseBoxAndBay(c.text, box, bay), c.result);
    EXPECT_EQ(box, c.box);
    EXPECT_EQ(bay, c.bay);
  }
  int32_t box = 0, bay = 0;
  // A null location counts as an empty one: result 0, with the box still set to -1.
  EXPECT_EQ(qexSmartRAIDController::parseBoxAndBay(nullptr, box, bay), 0);
  EXPECT_EQ(box, -1);
}

TEST_F(SmartRAIDDrives, AttributesOfOneDrive) {
  struct Case {
    const char* name;
    std::string fields;
    const char* protocol;
    const char* media;
    const char* serial;
    const char* slot;
    std::string location;
    const char* partNumber;
  } cases[] = {
      {"SAS wins over SATA, SSD over HDD", "\"basicInfo\": \"0x33\", \"serial\": \"A\", \"location\": \"CN0:1:3\", \"connector\": 0",
       "SAS", "SSD", "A", "CN0:1:3", slotLocation(1, 3), ""},
      {"no protocol or media bit", "\"basicInfo\": 0, \"serial\": \"B\", \"location\": \"CN0:2:1\", \"connector\": 0", "", "",
       "B", "CN0:2:1", slotLocation(2, 1), ""},
      {"NVMe HDD", "\"basicInfo\": \"0x24\", \"serial\": \"C\", \"location\": \"CN0:1:2\", \"connector\": 0", "NVMe", "HDD", "C",
       "CN0:1:2", slotLocation(1, 2), ""},
      {"no location: slot -1, located as box and bay -1",
       "\"basicInfo\": 2, \"serial\": \"D\", \"connector\": 0, \"texts\": {\"SA_GetPhysicalDriveLocation\": \"null\"}", "SATA", "",
       "D", "-1", slotLocation(-1, -1), ""},
      {"no serial number, unterminated revision",
       "\"basicInfo\": 1, \"location\": \"CN0:1:4\", \"connector\": 0, \"texts\": {\"SA_GetPhysicalDriveSerialNumber\": "
       "\"null\", \"SA_GetPhysicalDriveFirmwareVersion\": \"unterminated\"}",
       "SAS", "", "", "CN0:1:4", slotLocation(1, 4), ""},
      {"table model gets its part number", "\"basicInfo\": 1, \"serial\": \"E\", \"model\": \"SEAGATE ST600MM0009\", "
       "\"location\": \"CN0:1:5\", \"connector\": 0", "SAS", "", "E", "CN0:1:5", slotLocation(1, 5), "VQ-HD600-15K"},
      {"alternative column only still has a part number", "\"basicInfo\": 1, \"serial\": \"F\", "
       "\"model\": \"XXXXXXXXMZ7LH480HAHQ-00005\", \"location\": \"CN0:1:6\", \"connector\": 0", "SAS", "", "F", "CN0:1:6",
       slotLocation(1, 6), "VQ-SS480-SATA"},
  };
  // Where several bits are set, SAS is taken before SATA and SSD before HDD: 0x33 has all four and
  // gives SAS and SSD. With no protocol or media bit the text stays empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same status, 16384, goes into each case and must come out as Offline with health
    // Warning, whatever the other attributes are.
    claim(drivesOf({device(3, c.fields + ", \"size\": 4096, \"firmware\": \"FW1\", \"status\": 16384")}));
    std::vector<qexDiskInfo> found = drives();
    ASSERT_EQ(found.size(), 1u);
    qexDiskInfo& d = found[0];
    EXPECT_EQ(d.getProtocol(), c.protocol);
    EXPECT_EQ(d.getMediaType(), c.media);
    EXPECT_EQ(d.getSerialNumber(), c.serial);
    EXPECT_EQ(d.getSlot(), c.slot);
    EXPECT_EQ(d.getPhysicalLocation(), c.location);
    EXPECT_EQ(d.getPartNumber(), c.partNumber);
    EXPECT_EQ(d.getCapacityBytes(), 4096u);
    EXPECT_EQ(d.getState(), QEX_STATE_OFFLINE);
    EXPECT_EQ(d.getHealth(), QEX_HEALTH_WARNING);
    // No earlier record of this drive exists, so there is no event state to carry over.
    EXPECT_EQ(d.getEventState(), QEX_STATE_UNKNOWN);
    // The expected length hangs on the case name: a name containing "unterminated" expects 8
    // characters, the others the 3 of FW1. Renaming that case without care changes what is
    // checked.
    EXPECT_EQ(d.getRevision().size(), std::string(c.name).find("unterminated") != std::string::npos ? 8u : 3u);
    // Gives up this case's controller so that the next claim starts afresh. Google Test calls
    // TearDown once more after the body, so it has to bear a second call.
    TearDown();
  }
  EXPECT_EQ(countOf(scLog(), "ERROR"), 0);
}

TEST_F(SmartRAIDDrives, ConnectorFallBacksByBoard) {
  const std::string external = qexPhysLocFactory::getPhysLocInterface()->getPhysLocForExternalDrive(kPci);
  // If both locations were equal, a drive wrongly taken for internal would pass as external, and
  // the cases below would prove nothing.
  ASSERT_NE(external, slotLocation(1, 2));
  // A connector record decides first: type 1 is external even on 0x90050807, which is otherwise
  // taken as internal. The board is asked only when the drive has no connector index or its record
  // cannot be read. Only drives located in a box and bay get a part number here, although the
  // model is the same throughout.
  struct Case {
    const char* name;
    const char* board;
    std::string drive, connectors;
    std::string location;
    const char* partNumber;
  } cases[] = {
      {"connector record 1 is external", "0x90050807", "\"connector\": 2", "\"connectors\": [{\"index\": 2, \"type\": 1}]",
       external, ""},
      {"connector record 2 is internal", "0x90050807", "\"connector\": 2", "\"connectors\": [{\"index\": 2, \"type\": 2}]",
       slotLocation(1, 2), "VQ-HD600-15K"},
      {"no index, internal-only board", "0x90051450", "\"basicInfo\": 1", "", slotLocation(1, 2), "VQ-HD600-15K"},
      {"no index, external-only board", "0x90050804", "\"basicInfo\": 1", "", external, ""},
      {"no index, another board", "0x90051234", "\"basicInfo\": 1", "", kNone, ""},
      {"no record, internal-only board", "0x90050807", "\"connector\": 5", "\"connectors\": []", slotLocation(1, 2),
       "VQ-HD600-15K"},
      {"no record, another board", "0x90051234", "\"connector\": 5", "\"connectors\": [{\"index\": 5, \"fail\": true}]",
       kNone, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string fields = c.drive + ", \"serial\": \"X\", \"model\": \"SEAGATE ST600MM0009\", \"location\": \"CN0:1:2\"";
    // An empty `connectors` leaves the member out altogether, while the sixth case passes a list
    // that is present but has no entries.
    claim(drivesOf({device(0, fields)}) + (c.connectors.empty() ? "" : ", " + c.connectors), c.board);
    std::vector<qexDiskInfo> found = drives();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].getPhysicalLocation(), c.location);
    EXPECT_EQ(found[0].getPartNumber(), c.partNumber);
    EXPECT_EQ(found[0].getManufacturer(), "OZR") << "the table model, whatever the connector";
    TearDown();
  }
}

TEST_F(SmartRAIDDrives, WalkCarryOverAndRepeatedIndex) {
  SinkRecorder sink;
  // Both drives have the same serial number and differ in index and bay, so a carry-over that
  // matched by serial number alone would give both of them the record of one.
  std::string two = drivesOf({device(4, "\"basicInfo\": 1, \"serial\": \"TWIN\", \"location\": \"CN0:1:1\", \"connector\": 0"),
                              device(9, "\"basicInfo\": 1, \"serial\": \"TWIN\", \"location\": \"CN0:1:2\", \"connector\": 0")});
  qexSmartRAIDController& c = claim(two);
  std::vector<qexDiskInfo> first = drives();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(sink.pushes, 1) << "the first pass finds new drives";
  EXPECT_NE(scLog().find("call SA_EnumerateControllerPhysicalDrives"), std::string::npos);
  // Each twin keeps what its own previous record held.
  std::vector<qexDiskInfo> previous = first;
  // Each record gets values the other lacks. Index 4 must therefore come back Failed with event
  // health still Unknown, and index 9 Offline with health Warning; mixing up the two shows in at
  // least one check.
  previous[0].setEventState(QEX_STATE_FAILED);
  previous[0].setPreferSCModelNumber(TRISTATE_FALSE);
  previous[1].setEventState(QEX_STATE_OFFLINE);
  previous[1].setEventHealth(QEX_HEALTH_WARNING);
  // Each drive is read by itself into a fresh record, with the changed list handed in as the
  // previous one, so what is carried over can only come from that list.
  for (uint16_t index : {4, 9}) {
    qexDiskInfo d;
    c.discoverPhysicalDiskAttributes(c.getControllerMetadata(), d, index, &previous);
    EXPECT_EQ(d.getEventState(), index == 4 ? QEX_STATE_FAILED : QEX_STATE_OFFLINE);
    EXPECT_EQ(d.getEventHealth(), index == 4 ? QEX_HEALTH_UNKNOWN : QEX_HEALTH_WARNING);
    EXPECT_EQ(d.getPreferSCModelNumber(), index == 4 ? TRISTATE_FALSE : TRISTATE_TRUE);
  }
  // The same drives again: no push. A library that returns an index again ends the walk.
  sink.pushes = 0;
  EXPECT_EQ(drives().size(), 2u);
  EXPECT_EQ(sink.pushes, 0);
  // The walk has to stop at the repeated index, neither looping forever nor listing drive 4 twice.
  setDevices(two + ", \"repeatIndex\": {\"SA_EnumerateControllerPhysicalDrives\": 4}");
  EXPECT_EQ(drives().size(), 2u);
  EXPECT_NE(productLog().find("SA_EnumerateControllerPhysicalDrives: index 4 returned again; enumeration ended."),
            std::string::npos);
  // No drives: empty, and the comparison still runs (two vanished drives).
  setDevices("");
  EXPECT_TRUE(drives().empty());
  // The counter was last cleared before the unchanged pass, so this one push also shows that the
  // pass with the repeated index pushed nothing.
  EXPECT_EQ(sink.pushes, 1);
}

TEST_F(SmartRAIDDrives, RemovedControllerAnswersLastListWithoutLibrary) {
  qexSmartRAIDController& c = claim(drivesOf({device(0, "\"basicInfo\": 1, \"serial\": \"R\"")}));
  ASSERT_EQ(drives().size(), 1u);
  // Removal gives back one reference. This extra one keeps the controller alive for the calls that
  // follow.
  c.acquire();
  c.processDeviceRemoval();
  // Counted after the removal, so that library calls made by the removal itself do not matter.
  int calls = countOf(scLog(), "call ");
  std::vector<qexDiskInfo> last;
  EXPECT_EQ(c.discoverPhysicalDiskInventory(last), 0);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].getSerialNumber(), "R");
  EXPECT_EQ(countOf(scLog(), "call "), calls);
}

TEST_F(SmartRAIDDrives, ModelSelection) {
  // The IDENTIFY model wins only when it is longer than the library's after the first eight
  // characters and outer blanks are dropped: ABCDEFGHI has 9 against 4 for WXYZ, while ABCD ties
  // and loses. A win sets the preference to TRISTATE_FALSE; otherwise it is TRISTATE_TRUE. A drive
  // that cannot take commands is sent none, but a command that fails still counts as sent.
  struct Case {
    const char* name;
    std::string fields;
    const char* model;
    TRISTATE_BOOL preference;
    int identifies;  // IDENTIFY DEVICE commands sent
  } cases[] = {
      {"9 against 4: the IDENTIFY model", sata("\"model\": \"ATA     WXYZ\", " + driveModel("m9", "ABCDEFGHI")), "ABCDEFGHI",
       TRISTATE_FALSE, 1},
      {"equal lengths: the library's", sata("\"model\": \"ATA     WXYZ\", " + driveModel("m4", "ABCD")), "WXYZ", TRISTATE_TRUE, 1},
      {"93 bytes hold no model", sata("\"model\": \"ATA     WXYZ\", " + driveModel("m93", "ABCDEFGHI", 93)), "WXYZ",
       TRISTATE_TRUE, 1},
      {"94 bytes are enough", sata("\"model\": \"ATA     WXYZ\", " + driveModel("m94", "ABCDEFGHI", 94)), "ABCDEFGHI",
       TRISTATE_FALSE, 1},
      {"a reply reported longer than its buffer is read as 512 bytes",
       sata("\"model\": \"ATA     WXYZ\", \"scsiLength\": 600, " + driveModel("m600", "ABCDEFGHI")), "ABCDEFGHI",
       TRISTATE_FALSE, 1},
      {"CHECK CONDITION: the library's", sata("\"model\": \"ATA     WXYZ\", \"scsiStatus\": 2, " + driveModel("mcc", "ABCDEFGHI")),
       "WXYZ", TRISTATE_TRUE, 1},
      {"cannot send: the library's",
       sata("\"model\": \"ATA     WXYZ\", \"results\": {\"SA_CanSendPhysicalDeviceSCSICommand\": 0}, " +
            driveModel("mno", "ABCDEFGHI")),
       "WXYZ", TRISTATE_TRUE, 0},
      {"command fails: the library's",
       sata("\"model\": \"ATA     WXYZ\", \"results\": {\"SA_SendPhysicalDeviceSCSICommand\": 0}, " +
            driveModel("mfail", "ABCDEFGHI")),
       "WXYZ", TRISTATE_TRUE, 1},
      {"first 8 characters skipped, the rest trimmed", sata("\"model\": \"12345678   SC MODEL  \""), "SC MODEL", TRISTATE_TRUE, 1},
      {"no library model and no IDENTIFY: nothing", sata("\"texts\": {\"SA_GetPhysicalDriveModel\": \"null\"}"), "",
       TRISTATE_TRUE, 1},
      {"IDENTIFY alone", sata("\"texts\": {\"SA_GetPhysicalDriveModel\": \"null\"}, " + driveModel("monly", "AB")), "AB",
       TRISTATE_FALSE, 1},
      {"SAS: no IDENTIFY", "\"basicInfo\": 1, \"serial\": \"S\", \"model\": \"SEAGATE ST1\", " + driveModel("msas", "LONGER MODEL"),
       "ST1", TRISTATE_TRUE, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    claim(drivesOf({device(0, c.fields)}));
    // The text names drive 0, so it matches only because the cases put their drive at index 0.
    int before = scsiCommands("scsi pd=0 identify");
    std::vector<qexDiskInfo> found = drives();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].getModel(), c.model);
    EXPECT_EQ(found[0].getPreferSCModelNumber(), c.preference);
    EXPECT_EQ(scsiCommands("scsi pd=0 identify") - before, c.identifies);
    TearDown();
  }
  EXPECT_NE(productLog().find("Pass-through reply length 600 exceeds its buffer of 512 bytes; read as 512 bytes."),
            std::string::npos);
  EXPECT_EQ(countOf(scLog(), "ERROR"), 0) << "every request was well formed";
}

TEST_F(SmartRAIDDrives, PreferenceOfAnExistingRecord) {
  qexSmartRAIDController& c =
      claim(drivesOf({device(0, sata("\"model\": \"ATA     WXYZ\", " + driveModel("mp", "ABCDEFGHI")))}));
  SCI_CONTROLLER_METADATA* m = c.getControllerMetadata();
  // Preference 1: no IDENTIFY, the library's model.
  qexDiskInfo one;
  // IDENTIFY would offer the longer ABCDEFGHI here, so getting WXYZ shows that the stored
  // preference alone settles the choice.
  one.setPreferSCModelNumber(TRISTATE_TRUE);
  int before = scsiCommands("scsi pd=0 identify");
  c.discoverPhysicalDiskModel(m, one, 0);
  EXPECT_EQ(one.getModel(), "WXYZ");
  EXPECT_EQ(scsiCommands("scsi pd=0 identify"), before);
  // Preference 0 and IDENTIFY refused: the library's model, preference kept.
  setDevices(drivesOf({device(0, sata("\"model\": \"ATA     WXYZ\", \"scsiStatus\": 2, " + driveModel("mp", "ABCDEFGHI")))}));
  qexDiskInfo zero;
  zero.setPreferSCModelNumber(TRISTATE_FALSE);
  // The old model must be replaced even though IDENTIFY brings nothing.
  zero.setModel("OLD");
  c.discoverPhysicalDiskModel(m, zero, 0);
  EXPECT_EQ(zero.getModel(), "WXYZ");
  // One refused command must not turn the record over to the library's model for good.
  EXPECT_EQ(zero.getPreferSCModelNumber(), TRISTATE_FALSE);
  // The caller's own buffer is used and kept.
  setDevices(drivesOf({device(0, sata(driveModel("mp", "ABCDEFGHI")))}));
  unsigned char own[256] = {};
  // Pointer and length are variables of their own, so that the test can see whether the call
  // exchanged the buffer or altered its length. 256 bytes are more than the 94 the model needs.
  unsigned char* buffer = own;
  uint32_t length = sizeof own;
  EXPECT_EQ(c.issueATAIdentifyDevice(m, 0, buffer, length), 0);
  EXPECT_EQ(buffer, own);
  EXPECT_EQ(length, 256u);
  std::string model;
  EXPECT_TRUE(qexSmartRAIDController::ataModelOf(own, length, model));
  EXPECT_EQ(model, "ABCDEFGHI");
}

TEST_F(SmartRAIDDrives, Manufacturer) {
  // A match in the table's main model column gives OZR without any command. Otherwise a SATA drive
  // is asked for log page D0h, where VQD0 gives OZR too. Failing that, the library's vendor ID is
  // used with its padding, or nothing if there is none. A model found only in the alternative
  // column does not count, although it does yield a part number.
  struct Case {
    const char* name;
    std::string fields;
    const char* manufacturer;
    int logs;  // log D0h commands sent
  } cases[] = {
      {"table model", sata("\"model\": \"ATA     ST600MM0009\""), "OZR", 0},
      {"alternative column only", sata("\"model\": \"XXXXXXXXMZ7LH480HAHQ-00005\""), "ATA     ", 1},
      {"VQD0 in log D0h", sata(driveModel("v1", "AB", 512, "VQD0")), "OZR", 1},
      {"VQD0 in 27 bytes", sata(driveModel("v2", "AB", 512, "VQD0", 27)), "ATA     ", 1},
      {"VQD0 in 28 bytes", sata(driveModel("v3", "AB", 512, "VQD0", 28)), "OZR", 1},
      {"VQD0 after CHECK CONDITION", sata(driveModel("v4", "AB", 512, "VQD0", 512, true)), "ATA     ", 1},
      {"cannot send", sata("\"results\": {\"SA_CanSendPhysicalDeviceSCSICommand\": 0}, " + driveModel("v5", "AB", 512, "VQD0")),
       "ATA     ", 0},
      {"no vendor ID", sata("\"texts\": {\"SA_GetPhysicalDriveVendorID\": \"null\"}"), "", 1},
      {"SAS: no log command", "\"basicInfo\": 1, \"serial\": \"S\", \"vendor\": \"TOSHIBA \", " + driveModel("v6", "AB", 512, "VQD0"),
       "TOSHIBA ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    claim(drivesOf({device(0, c.fields)}));
    int before = scsiCommands("scsi pd=0 log-d0");
    // Taken after the claim, so that the comparison covers only the blocks allocated and freed by
    // the drive pass.
    int blocks = liveBlocks();
    std::vector<qexDiskInfo> found = drives();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].getManufacturer(), c.manufacturer);
    EXPECT_EQ(scsiCommands("scsi pd=0 log-d0") - before, c.logs);
    EXPECT_EQ(liveBlocks(), blocks) << "every pass-through buffer went back";
    TearDown();
  }
  EXPECT_EQ(countOf(scLog(), "ERROR"), 0);
}
