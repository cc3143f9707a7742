// The Fibre Channel access on the default host: the LPe32002's two ports,
// vmhba2 (0000:86:00.0, with an SMBIOS slot) and vmhba3 (0000:86:00.1).
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "qexFCTestHost.h"
#include "qexFCVMwareInterface.h"
#include "qexSystemInterfaceFactory.h"

namespace {

// Runs every case against one access object, which the process builds on its first request and
// then keeps. Cases change adapters by editing the JSON behind the simulated vendor library, and
// TearDown puts back the text saved once at suite start, so an edit made by one case is gone
// before the next case enumerates.
class FCAccess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The host has to be prepared before anything calls access(), because the first request builds
    // the maps from the tool output of that moment. The text is saved after it, so that it is the
    // prepared one.
    qexFCTest::prepareHost();
    original = qexTest::readFile(qexFCTest::hbaJsonPath());
  }
  void TearDown() override { qexTest::writeFile(qexFCTest::hbaJsonPath(), original); }

  static qexFCVMwareInterface* access() {
    // The cast gives null when the factory's interface is of another type. The first test asserts
    // on this; the later ones use the pointer without a check of their own.
    return dynamic_cast<qexFCVMwareInterface*>(qexSystemInterfaceFactory::getSystemInterface()->getFCInterface());
  }
  // Reads the adapters again, so it has to follow an edit that should change names or records, and
  // it comes before a query by name.
  static std::list<std::string> enumerate() {
    std::list<std::string> names;
    access()->populateFCInstances(names);
    return names;
  }

  static std::string original;
};
std::string FCAccess::original;

TEST_F(FCAccess, EnumerationAppendsTheHostNamesOfBothPorts) {
  ASSERT_NE(nullptr, access());
  // The list starts with an entry of the caller's to show that names are added behind it and the
  // list is not cleared first.
  std::list<std::string> names = {"brought"};
  access()->populateFCInstances(names);
  EXPECT_EQ((std::list<std::string>{"brought", "vmhba2", "vmhba3"}), names);
}

TEST_F(FCAccess, PropertiesComeFromTheAdapterTheMapsAndTheHostsLists) {
  enumerate();
  FCDeviceInfo port;
  // These two fields are filled beforehand because a fetch has to leave them alone; an empty start
  // could not show that.
  port.model = "kept model";
  port.partNumber = "kept part";
  access()->fetchFCProperties("vmhba2", port);
  EXPECT_EQ("vmhba2", port.getDeviceName());
  EXPECT_EQ("20:00:00:10:9b:aa:bb:01", port.getWWNN());
  EXPECT_EQ("10:00:00:10:9b:aa:bb:01", port.getWWPN());
  EXPECT_EQ("FC94712345", port.serialNumber);
  EXPECT_EQ("12.8.351.29", port.firmwareVersion);
  EXPECT_EQ("14.0.326.0", port.getRomVersion());
  EXPECT_EQ("0000:86:00.0", port.pciAddress);
  // The description is the word PCI, the address and the GeoID with blanks between. The blank
  // before the GeoID stays when there is none, which is why vmhba3 below ends in one.
  EXPECT_EQ("PCI 0000:86:00.0 r001u01p0i03", port.description);
  // Only the length is checked. The fallback text of sixteen F characters, expected for vmhba3
  // below, would pass here too.
  EXPECT_EQ(16u, port.physicalLocation.size());
  EXPECT_EQ("10df", port.vendorID);
  EXPECT_EQ("e300", port.deviceID);
  EXPECT_EQ("10df", port.subVendorID);
  EXPECT_EQ("e310", port.subDeviceID);
  EXPECT_EQ(-1, port.formFactor);
  EXPECT_EQ(0, port.getAdapterNumber());
  EXPECT_EQ(1, port.getNumberOfPorts());
  EXPECT_NE(0u, port.getHbaHandle());
  EXPECT_EQ("kept model", port.model);
  EXPECT_EQ("kept part", port.partNumber);
  EXPECT_EQ(QEX_STATE_UNKNOWN, port.status.state) << "a fetch leaves the status";

  FCDeviceInfo second;
  access()->fetchFCProperties("vmhba3", second);
  EXPECT_EQ("PCI 0000:86:00.1 ", second.description) << "no SMBIOS slot: no GeoID";
  EXPECT_EQ("FFFFFFFFFFFFFFFF", second.physicalLocation);
  EXPECT_EQ(1, second.getAdapterNumber());
}

TEST_F(FCAccess, AnUnknownNameGivesAnEmptyRecordAndUnknownStatus) {
  enumerate();
  FCDeviceInfo port;
  access()->fetchFCProperties("vmhba9", port);
  EXPECT_EQ("vmhba9", port.getDeviceName());
  // The record is still given the name asked for, and its node name is eight zero bytes in text
  // form, not an empty string.
  EXPECT_EQ("00:00:00:00:00:00:00:00", port.getWWNN());
  EXPECT_EQ("", port.pciAddress);
  EXPECT_EQ("", port.vendorID);
  access()->discoverFCStatusInfo("vmhba9", port);
  EXPECT_EQ(QEX_STATE_UNKNOWN, port.status.state);
  EXPECT_EQ(QEX_HEALTH_UNKNOWN, port.status.health);
}

TEST_F(FCAccess, PortStatesGiveStateAndHealth) {
  // State 2 alone counts as healthy. States 3, 4, 5 and 8 give a warning, 6 and 7 are critical,
  // and 9 stands for a number outside the mapped ones, which falls back to unknown like 0 and 1.
  struct Case {
    int portState;
    QEX_RESOURCE_STATE state;
    QEX_RESOURCE_HEALTH health;
  } cases[] = {
      {0, QEX_STATE_UNKNOWN, QEX_HEALTH_UNKNOWN},         {1, QEX_STATE_UNKNOWN, QEX_HEALTH_UNKNOWN},
      {2, QEX_STATE_ONLINE, QEX_HEALTH_OK},               {3, QEX_STATE_OFFLINE, QEX_HEALTH_WARNING},
      {4, QEX_STATE_BYPASSED, QEX_HEALTH_WARNING},        {5, QEX_STATE_DIAGNOSTIC_MODE, QEX_HEALTH_WARNING},
      {6, QEX_STATE_LINKDOWN, QEX_HEALTH_CRITICAL},       {7, QEX_STATE_ERROR, QEX_HEALTH_CRITICAL},
      {8, QEX_STATE_LOOPBACK, QEX_HEALTH_WARNING},        {9, QEX_STATE_UNKNOWN, QEX_HEALTH_UNKNOWN},
  };
  enumerate();
  for (const Case& c : cases) {
    // Index 0 is the adapter behind vmhba2. One enumeration before the loop is enough, since a
    // status query asks the port again: with state 6 set here, the next call reports link down
    // without a new enumeration.
    qexFCTest::setPortState(0, c.portState);
    FCDeviceInfo port;
    access()->discoverFCStatusInfo("vmhba2", port);
    EXPECT_EQ(c.state, port.status.state) << c.portState;
    EXPECT_EQ(c.health, port.status.health) << c.portState;
    EXPECT_EQ("", port.getWWNN()) << "a status query changes nothing else";
  }
  // The failed state comes from none of the port states above, and its health is unknown, not
  // critical.
  EXPECT_EQ(QEX_HEALTH_UNKNOWN, access()->getFCDeviceHealthValue(QEX_STATE_FAILED));
}

TEST_F(FCAccess, AFailedPortQueryKeepsTheStateOfTheLastEnumeration) {
  enumerate();
  // The order matters: the enumeration saw the port online, and only then does it change to 3,
  // which would read as offline. As the query itself fails, online can only come from the
  // enumerated record.
  qexFCTest::setPortState(0, 3);
  qexFCTest::editAdapters([](Json::Value& a) { a[0]["fail"] = "GetAdapterPortAttributes"; });
  FCDeviceInfo port;
  access()->discoverFCStatusInfo("vmhba2", port);
  EXPECT_EQ(QEX_STATE_ONLINE, port.status.state);
}

TEST_F(FCAccess, AdaptersWithoutAHostNameOfTheirOwnKeepTheirAdapterName) {
  // The second adapter is given a node name that leads to no free host name: once that of vmhba2,
  // once one that the SAN list lacks. Both times it has to appear under its vendor adapter name.
  struct Case {
    const char* what;
    const char* secondNode;
    std::list<std::string> names;
  } cases[] = {
      {"node name shared with vmhba2", "20:00:00:10:9b:aa:bb:01", {"vmhba2", "emulex-LPe32002-M2-1"}},
      {"node name not in the SAN list", "20:00:00:10:9b:aa:bb:77", {"vmhba2", "emulex-LPe32002-M2-1"}},
  };
  for (const Case& c : cases) {
    // Each case starts from the saved text, so the node name set by the case before does not
    // remain.
    qexTest::writeFile(qexFCTest::hbaJsonPath(), original);
    qexFCTest::editAdapters([&](Json::Value& a) { a[1]["nodeWWN"] = c.secondNode; });
    EXPECT_EQ(c.names, enumerate()) << c.what;
    FCDeviceInfo first, second;
    access()->fetchFCProperties("vmhba2", first);
    // The adapter name works as a key for a fetch just as a host name does. The differing port
    // names prove that the two records were not merged under the shared node name.
    access()->fetchFCProperties("emulex-LPe32002-M2-1", second);
    EXPECT_EQ("10:00:00:10:9b:aa:bb:01", first.getWWPN()) << c.what;
    EXPECT_EQ("10:00:00:10:9b:aa:bb:02", second.getWWPN()) << c.what << ": the other adapter is not lost";
  }
}

TEST_F(FCAccess, AnAdapterThatCannotBeReadIsSkippedAndItsHandleClosed) {
  qexFCTest::editAdapters([](Json::Value& a) { a[0]["fail"] = "GetAdapterAttributes"; });
  // Clearing the log after the edit leaves just the calls of the enumeration below to count.
  qexFCTest::clearCallLog();
  EXPECT_EQ((std::list<std::string>{"vmhba3"}), enumerate());
  std::vector<Json::Value> opens = qexFCTest::calls("OpenAdapter");
  std::vector<Json::Value> closes = qexFCTest::calls("CloseAdapter");
  ASSERT_EQ(2u, opens.size());
  ASSERT_EQ(1u, closes.size());
  // Adapter 0 is opened first and is the one whose attributes fail, so its handle is the one to be
  // closed. The handle of vmhba3 stays open for a later fetch.
  EXPECT_EQ(opens[0]["handle"], closes[0]["handle"]);
}

TEST_F(FCAccess, UnterminatedVendorTextsAreCutAtTheirField) {
  qexFCTest::editAdapters([](Json::Value& a) { a[0]["unterminated"] = "SerialNumber"; });
  enumerate();
  FCDeviceInfo port;
  access()->fetchFCProperties("vmhba2", port);
  // With no terminator the text fills its whole field, so the result has exactly 64 characters,
  // starts with the real serial number and stops where the field ends.
  EXPECT_EQ(64u, port.serialNumber.size());
  EXPECT_EQ(0u, port.serialNumber.find("FC94712345"));
  EXPECT_EQ("12.8.351.29", port.firmwareVersion) << "the next field is not read into the serial number";
}

TEST(FCAccessText, WorldWideNamesAreLowerCaseHexPairs) {
  // The byte 0x9B shows that letters come out in lower case, and 0x00 that a small byte keeps both
  // digits.
  const uint8_t wwn[8] = {0x20, 0x00, 0x00, 0x10, 0x9B, 0xAA, 0xBB, 0xCC};
  EXPECT_EQ("20:00:00:10:9b:aa:bb:cc", qexFCVMwareInterface::wwnToString(wwn));
}

}  // namespace
