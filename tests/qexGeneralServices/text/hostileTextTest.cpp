// A host whose tool outputs carry hostile bytes (scenario hostile-text):
//  - system version: a NUL and "bad\xff\xfe\xc3(…end" in the product line;
//  - NVMe vmhba8: a NUL inside the model number, "bad\xff\xfe\xc3(…end" as
//    its serial number;
//  - Ethernet: a NUL inside vmnic0's firmware, "bad\xff\xfe\xc3(…end" as
//    vmnic1's, NUL bytes inside vmnic2's name and PCI address in the NIC
//    list, a port named by terminal escapes and 300 letters, a port whose
//    PCI address is a terminal title sequence;
//  - Fibre Channel: an alias of control bytes and 10 KB of letters.
// The host, Ethernet and NVMe managers build on it and the aggregator
// collects their inventory into the document, written as it is sent; then
// the log.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "HostResourceManager.h"
#include "NICResourceManager.h"
#include "NVMeResourceManager.h"
#include "ioCardsData.h"
#include "qexDeviceText.h"
#include "qexJsonAggregator.h"
#include "qexSystemInterfaceFactory.h"
#include "qexTestHost.h"
#include "qexUtils.h"

namespace {

const std::string kFFFD = "\xEF\xBF\xBD";
// "bad\xff\xfe\xc3(…end" with each invalid sequence replaced.
const std::string kBadMended = "bad" + kFFFD + kFFFD + kFFFD + "(\xE2\x80\xA6" "end";
const char kVmhba8[] = "0006000101010005";

class HostileText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qexUtils::initializeSMBIOS();
    qexUtils::getPlatformFamily();
    ASSERT_EQ(qexSystemInterfaceFactory::getSystemInterface()->populateHardwarePCIDetails(), 0);
    qexUtils::initGeoIDMap();
    ASSERT_EQ(ioCardsData::getInstance()->loadAndPopulateIOMatrixFromCSV(), 0);
    // The Fibre Channel access, built on its first use, reads the aliases.
    ASSERT_NE(qexSystemInterfaceFactory::getSystemInterface()->getFCInterface(), nullptr);

    static HostResourceManager host;
    host.cacheBuild();
    NICResourceManager::getInstance()->cacheBuild();
    NVMeResourceManager::getInstance()->cacheBuild();
    Json::Value document;
    document["HostDataCollection"] = qexJsonAggregator::getInstance()->collectInventory([](int id) {
      qexResourceManager* managers[] = {nullptr, &host, nullptr, NICResourceManager::getInstance(),
                                        NVMeResourceManager::getInstance(), nullptr};
      return id >= 0 && id < 6 ? managers[id] : nullptr;
    });
    // Written as the RMC gets it, and read back.
    text = qexDeviceText::documentLine(document);
    std::istringstream in(text);
    std::string errors;
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &inventory, &errors)) << errors;
  }

  static const Json::Value& find(const char* array, const char* key, const std::string& value) {
    static const Json::Value none;
    for (const Json::Value& item : inventory["HostDataCollection"][array]) {
      if (item["Oem"][key].asString() == value || item[key].asString() == value) return item;
    }
    return none;
  }
  static const Json::Value& port(const std::string& name) { return find("EthernetDevices", "DeviceName", name); }
  // vmhba8, in slot 6, and its drive.
  static const Json::Value& nvmeController() { return find("StorageControllers", "PhysicalLocation", kVmhba8); }
  static const Json::Value& nvmeDrive() { return find("Drives", "PhysicalLocation", kVmhba8); }

  static std::string text;
  static Json::Value inventory;
};

std::string HostileText::text;
Json::Value HostileText::inventory;

TEST_F(HostileText, InventoryTextsAreValidUtf8WithEveryValidByteKept) {
  // The document as written holds only ASCII (the rest as \u escapes).
  for (char c : text) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << text;
  EXPECT_EQ(port("vmnic1")["FirmwareVersion"].asString(), kBadMended) << "an Ethernet record";
  EXPECT_EQ(nvmeController()["SerialNumber"].asString(), kBadMended) << "a storage record through its setter";
  EXPECT_EQ(nvmeDrive()["SerialNumber"].asString(), kBadMended) << "another one";
  EXPECT_EQ(inventory["HostDataCollection"]["Oem"]["HostOSInfo"]["OSName"].asString(), "VMwareESXi" + kBadMended)
      << "the host record";
}

TEST_F(HostileText, NulBytesInToolOutputHideNothingAfterThem) {
  EXPECT_EQ(inventory["HostDataCollection"]["Oem"]["HostOSInfo"]["OSVersion"].asString(), "7.0.3")
      << "a NUL in the product line";
  EXPECT_EQ(nvmeDrive()["Model"].asString(), "SAMSUNG MZQL21T9HCJR-00A07") << "a NUL inside the model number";
  EXPECT_EQ(nvmeDrive()["Revision"].asString(), "GDC5602Q") << "the line after the NUL\n" << text;
  EXPECT_EQ(nvmeController()["FirmwareVersion"].asString(), "GDC5602Q") << "the line after the NUL";
  EXPECT_EQ(port("vmnic0")["FirmwareVersion"].asString(), "4.10 0x80001a3c 1.2829.0") << "a NUL inside the value";
  // The NIC list: NUL bytes inside a port's name and PCI address.
  EXPECT_EQ(port("vmnic2")["Oem"]["Description"].asString().rfind("PCI 0000:5e:00.1 ", 0), 0u) << text;
  EXPECT_EQ(text.find("\\u0000"), std::string::npos) << "no NUL byte reaches the document";
}

// The lines of the log holding marker.
std::vector<std::string> logLines(const std::string& log, const std::string& marker) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(marker) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

TEST_F(HostileText, DeviceTextInTheLogIsEscapedAndBounded) {
  std::string pci;
  EXPECT_EQ(qexUtils::getPCIString("vmhba\x1b[0m" + std::string(5000, 'Q'), pci), -1);
  const std::string log = qexTest::readFile(qexTest::hostRoot() + "/var/log/ozrqex/qex.log");
  struct Case {
    const char* marker;
    std::string expected;
  };
  const Case cases[] = {
      {"Refused port name [", "Refused port name [\\x1b[2J\\x1b[31m" + std::string(71, 'N') + "...]"},
      {"Refused PCI address [", "Refused PCI address [\\x1b]0;owned\\x07\\x5cx41]"},
      {"FC HBA alias [", "FC HBA alias [\\x1b[1m\\x07vmhba" + std::string(70, 'Z') + "...] refused"},
      {"Refused adapter name [", "Refused adapter name [vmhba\\x1b[0m" + std::string(71, 'Q') + "...]"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = logLines(log, c.marker);
    ASSERT_FALSE(lines.empty()) << c.marker;
    for (const std::string& line : lines) EXPECT_NE(line.find(c.expected), std::string::npos) << line;
  }
  // The debug lines that name the refused address show it the same way.
  const std::string debug = qexTest::readFile(qexTest::hostRoot() + "/var/log/ozrqex/qexdebug.log");
  for (const char* marker : {"Cound not fetch vendorId for ", "Cound not fetch subDeviceId for "}) {
    const std::vector<std::string> lines = logLines(debug, std::string(marker) + "\\x1b]0;owned");
    EXPECT_FALSE(lines.empty()) << marker;
    for (const std::string& line : lines) EXPECT_NE(line.find("\\x1b]0;owned\\x07\\x5cx41"), std::string::npos) << line;
  }
  // No line anywhere carries a raw control byte or a byte above 0x7f.
  for (const std::string* text : {&log, &debug}) {
    for (char c : *text) {
      const unsigned char b = static_cast<unsigned char>(c);
      ASSERT_TRUE(b == '\n' || (b >= 0x20 && b < 0x7f)) << "byte " << int(b) << " in the log";
    }
  }
}

}  // namespace
