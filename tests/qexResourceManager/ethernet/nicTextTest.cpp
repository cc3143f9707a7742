// The readers of outside text of the Ethernet access (NIC list, firmware
// grep, speed column) and the port record's JSON.
#include <gtest/gtest.h>

#include <sstream>

#include "NICDeviceInfo.h"
#include "qexNICDetailsText.h"
#include "qexNICListParser.h"

namespace {

using Result = qexNICListParser::Result;

// Feeds fixed text to the readers of the NIC list, the firmware lines and the speed column, and
// checks the JSON a port record renders. The readers take outside text, so the tables centre on
// short, missing and oversized input and on what the output holds after a failure. Outputs are
// often filled with a stale value first, to show whether a reader resets them. The record tests
// then follow fields from assignment through the getters into the JSON.
const char kHeader[] =
    "Name    PCI Device    Driver  Admin Status  Link Status  Speed  Duplex  MAC Address         MTU   Description\n"
    "------  ------------  ------  ------------  -----------  -----  ------  -----------------  ----  -----------\n";

// The names are expected for failing results too, because rows read before a bad line are kept.
struct ListCase {
  const char* what;
  std::string text;
  Result result;
  std::vector<std::string> names;
};

TEST(NicListParser, TableOfLists) {
  const std::string row0 = "vmnic0  0000:1a:00.0  i40en  Up  Up  10000  Full  3c:fd:fe:a1:1a:00  1500  Intel X722\n";
  // Exactly nine words, so a row without a description still counts as complete.
  const std::string row1 = "vmnic1  0000:5e:00.0  i40en  Up  Down  0  Half  3c:fd:fe:b2:5e:00  1500\n";
  // The first line must be the header, and the line after it is skipped without a look at its
  // content. Each later line needs nine words: the vmnic9 row has seven, so reading stops there
  // and the good row1 behind it is never taken.
  const ListCase cases[] = {
      {"header and separator only", kHeader, Result::Complete, {}},
      {"two ports", kHeader + row0 + row1, Result::Complete, {"vmnic0", "vmnic1"}},
      {"no header", row0 + row1, Result::NoHeader, {}},
      {"empty text", "", Result::NoHeader, {}},
      {"separator missing: the first port is skipped as the separator",
       std::string("Name PCI\n") + row0 + row1, Result::Complete, {"vmnic1"}},
      {"a trailing empty line keeps the rows before it", kHeader + row0 + "\n", Result::ShortLine, {"vmnic0"}},
      {"a row under nine words ends the read", kHeader + row0 + "vmnic9 0000:00:00.0 x Up Up 1 Full\n" + row1,
       Result::ShortLine, {"vmnic0"}},
      {"CRLF line ends", std::string("Name\r\n--\r\n") + "a b c d e f g h i desc\r\n", Result::Complete, {"a"}},
      {"tabs separate columns", std::string(kHeader) + "p\tq\tr\ts\tt\tu\tv\tw\tx\n", Result::Complete, {"p"}},
  };
  for (const ListCase& c : cases) {
    std::istringstream in(c.text);
    std::vector<NICInterfacesDetailsStruct> rows;
    EXPECT_EQ(qexNICListParser::parse(in, rows), c.result) << c.what;
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row.name);
    EXPECT_EQ(names, c.names) << c.what;
  }
}

TEST(NicListParser, RowColumnsAndDescription) {
  NICInterfacesDetailsStruct row;
  // The description is everything after the ninth word, so its three leading blanks and the double
  // blank inside it stay.
  ASSERT_TRUE(qexNICListParser::parseRow(
      "vmnic0  0000:1a:00.0  i40en  Up  Unknown  10000  Full  3c:fd:fe:a1:1a:00  9000   Intel(R) X722  10GbE\n", row));
  EXPECT_EQ(row.name, "vmnic0");
  EXPECT_EQ(row.pciDevice, "0000:1a:00.0");
  EXPECT_EQ(row.driver, "i40en");
  EXPECT_EQ(row.adminStatus, "Up");
  EXPECT_EQ(row.linkStatus, "Unknown");
  EXPECT_EQ(row.speed, "10000");
  EXPECT_EQ(row.duplex, "Full");
  EXPECT_EQ(row.macAddress, "3c:fd:fe:a1:1a:00");
  EXPECT_EQ(row.mtu, "9000");
  EXPECT_EQ(row.nicDescription, "   Intel(R) X722  10GbE") << "leading blanks kept, line end dropped";

  // The same row is used again, so the empty description also shows that the earlier text was
  // overwritten.
  ASSERT_TRUE(qexNICListParser::parseRow("a b c d e f g h i", row));
  EXPECT_EQ(row.nicDescription, "") << "exactly nine words: empty description";
  // Eight words are one too few for a row.
  EXPECT_FALSE(qexNICListParser::parseRow("a b c d e f g h", row));
  EXPECT_FALSE(qexNICListParser::parseRow("", row));
}

// The version is the text after the colon on the first line, without the blank that follows the
// colon and without the line end, CR included. An empty version still counts as found; only text
// without a colon does not.
TEST(NicDetailsText, FirmwareVersion) {
  struct Case {
    const char* output;
    bool found;
    const char* version;
  } cases[] = {
      {"         Firmware Version: 8.30 0x8000a4e8 1.2926.0\n", true, "8.30 0x8000a4e8 1.2926.0"},
      {"Firmware Version: 1.0\nFirmware Version: 2.0\n", true, "1.0"},
      {"Firmware Version: 1.0", true, "1.0"},
      {"Firmware Version: 1.0\r\n", true, "1.0"},
      {"Firmware Version:", true, ""},
      {"Firmware Version: ", true, ""},
      {"Firmware Version:\n", true, ""},
      {"no colon here\n", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    // A stale value shows that the output is emptied even when nothing is found.
    std::string version = "stale";
    EXPECT_EQ(qexNICDetailsText::firmwareVersion(c.output, version), c.found) << c.output;
    EXPECT_EQ(version, c.version) << c.output;
  }
}

// The details output read in-process keeps what grep "Firmware Version" kept.
TEST(NicDetailsText, FirmwareLinesOfTheDetails) {
  // Matching is exact in letter case and spacing, so the Driver and plain Version lines drop out.
  // Each kept line ends in a newline, added if the last line had none, and a CR stays here because
  // firmwareVersion removes it later.
  const std::pair<std::string, std::string> cases[] = {
      {"   Driver Info:\n      Driver: i40en\n      Firmware Version: 8.30 0x8000a4e8 1.2926.0\n      Version: 2.1\n",
       "      Firmware Version: 8.30 0x8000a4e8 1.2926.0\n"},
      {"Firmware Version: 1.0\nFirmware Version: 2.0", "Firmware Version: 1.0\nFirmware Version: 2.0\n"},
      {"Firmware Version: 1.0\r\n", "Firmware Version: 1.0\r\n"},
      {"firmware version: 1.0\nFirmware  Version: 2\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, qexNICDetailsText::firmwareLines(c.first)) << c.first;
}

// The leading number counts and text after it is ignored, so 100Mbps gives 100. The value must fit
// 32 signed bits although the output is 64 bits wide: 2147483647 is accepted and 2147483648 is
// refused.
TEST(NicDetailsText, SpeedColumn) {
  struct Case {
    const char* text;
    bool number;
    int64_t speed;
  } cases[] = {
      {"10000", true, 10000}, {"0", true, 0},         {"  25000", true, 25000},       {"-5", true, -5},
      {"+100", true, 100},     {"100Mbps", true, 100}, {"2147483647", true, 2147483647}, {"-2147483648", true, INT32_MIN},
      {"abc", false, 0},       {"", false, 0},         {"-", false, 0},               {"99999999999", false, 0},
      {"2147483648", false, 0}, {"99999999999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    // No case expects 77, so the zeros of the failing cases must come from the call.
    int64_t speed = 77;
    EXPECT_EQ(qexNICDetailsText::speedMbps(c.text, speed), c.number) << c.text;
    EXPECT_EQ(speed, c.speed) << c.text;
  }
}

TEST(NicDeviceInfo, NewRecordRendersEmptyMembers) {
  NICDeviceInfo record;
  EXPECT_EQ(record.getDeviceClass(), "");
  EXPECT_EQ(record.formFactor, -1);
  Json::Value json = record.getNICDeviceInfoJson();
  for (const char* key : {"Model", "SerialNumber", "PartNumber", "FirmwareVersion", "MACAddress", "Manufacturer"}) {
    // The type is checked as well because JsonCpp turns a null into an empty string too, which
    // would hide a member that was never set.
    EXPECT_TRUE(json[key].isString() && json[key].asString().empty()) << key;
  }
  EXPECT_EQ(json["SpeedMbps"].asInt64(), 0);
  ASSERT_TRUE(json["Oem"].isObject());
  for (const char* key : {"DeviceName", "Description", "PhysicalLocation"}) EXPECT_EQ(json["Oem"][key], "") << key;
  // The status is a field of the record but is not part of its own JSON; code that wants it there
  // has to add it.
  EXPECT_FALSE(json.isMember("Status"));
}

// Model and part number are set before setBasicProperties and must survive it, so the two groups
// of fields can be filled in either order.
TEST(NicDeviceInfo, BasicPropertiesKeepTheMatrixFieldsAndCopiesKeepTheStatus) {
  NICDeviceInfo record;
  record.model = "QX-LAN";
  record.partNumber = "A3C";
  record.status.state = QEX_STATE_LINKDOWN;
  record.status.health = QEX_HEALTH_OK;
  // 5000000000 is above 4294967295, the largest unsigned 32-bit value, so a narrowing anywhere on
  // the way to the JSON would change it.
  record.setBasicProperties("", "1.0", "Intel", "aa:bb", "vmnic0", "vmnic0", 5000000000LL);
  EXPECT_EQ(record.model, "QX-LAN");
  EXPECT_EQ(record.partNumber, "A3C");
  Json::Value json = record.getNICDeviceInfoJson();
  EXPECT_EQ(json["SpeedMbps"].asInt64(), 5000000000LL) << "beyond 32 bits, rendered unchanged";
  EXPECT_EQ(json["Oem"]["DeviceName"], "vmnic0");
  NICDeviceInfo copy = record;
  EXPECT_EQ(copy.status, record.status);
  EXPECT_EQ(copy.getInterfaceName(), "vmnic0");
}

// The getters are virtual: a derived record changes what is rendered.
TEST(NicDeviceInfo, RenderingGoesThroughTheGetters) {
  // Overrides one text getter, the numeric one and one used inside the Oem object, so both levels
  // of the JSON are covered.
  struct Masked : NICDeviceInfo {
    std::string getMACAddress() override { return "masked"; }
    int64_t getSpeedMbps() override { return 1; }
    std::string getDeviceName() override { return "other"; }
  } record;
  // The field holds aa while the getter answers masked; rendering straight from the fields would
  // show aa and a speed of 0.
  record.MACAddress = "aa";
  Json::Value json = record.getNICDeviceInfoJson();
  EXPECT_EQ(json["MACAddress"], "masked");
  EXPECT_EQ(json["SpeedMbps"].asInt64(), 1);
  EXPECT_EQ(json["Oem"]["DeviceName"], "other");
}

}  // namespace
