// ESXi NVMe access through the scenario's stand-in tools: the default
// host's adapters, then fixture rewrites for the failure paths.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "qexNvmeVmwareInterface.h"
#include "qexTestHost.h"
#include "qexUtils.h"

namespace {

std::string fixture(const std::string& name) { return qexTest::simDir() + "/commands/" + name; }

// A path that stat can't reach for another reason counts as absent too.
bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class NvmeVmwareInterface : public ::testing::Test {
 protected:
  // Runs once, before the first test of this suite.
  static void SetUpTestSuite() {
    qexUtils::initializeSMBIOS();
    qexUtils::getPlatformFamily();
    qexUtils::initGeoIDMap();
  }
  // One instance for the process, so the tests all work on the same object.
  qexNvmeVmwareInterface* esxi = qexNvmeVmwareInterface::getInstance();
};

TEST_F(NvmeVmwareInterface, ListsTheDefaultHostsAdapters) {
  std::vector<std::string> names;
  EXPECT_TRUE(esxi->populateNvmeInstances(names));
  // The order of the listing is kept, and so are the line ends, which the later calls expect in
  // the names they are given.
  EXPECT_EQ(names, (std::vector<std::string>{"vmhba8\n", "vmhba4\n", "vmhba5\n"}));

  // Whether the listing worked: only then does an empty one mean "none".
  const std::string saved = qexTest::readFile(fixture("nvme-device-list.txt"));
  struct Case {
    const char* text;
    bool worked;
  } cases[] = {
      {"HBA Name  Status  Signature\n--------  ------  ---------\n", true},
      {"Error: Unable to get the NVMe device list.\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    qexTest::writeFile(fixture("nvme-device-list.txt"), c.text);
    // Still holds the adapters found before the loop on the first round; without this the check
    // for an empty list would fail whatever the listing gave.
    names.clear();
    EXPECT_EQ(esxi->populateNvmeInstances(names), c.worked);
    EXPECT_TRUE(names.empty());
  }
  qexTest::writeFile(fixture("nvme-device-list.txt"), saved);
}

TEST_F(NvmeVmwareInterface, GathersTheFactsOfAnAddInAdapter) {
  NVMeControllerInfo record;
  esxi->fetchNvmeProperties("vmhba8\n", record);
  EXPECT_EQ(record.getModelNumber(), "SAMSUNG MZQL21T9HCJR-00A07");
  EXPECT_EQ(record.serialNumber, "S64FNE0R501234");
  EXPECT_EQ(record.firmwareVersion, "GDC5602Q");
  EXPECT_EQ(record.pciAddress, "0000:d8:00.0");
  EXPECT_EQ(record.description, "PCI 0000:d8:00.0 r001u01p1i06");
  EXPECT_EQ(record.physicalLocation.size(), 16u);
  // A location of 16 characters alone is not enough, since the all-F value has that length too.
  EXPECT_NE(record.physicalLocation, "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(record.pcieProperty, -1);
  EXPECT_FALSE(record.manufacturer.empty());
  EXPECT_EQ(record.getCapacityBytesDetected(), 1920394248192);
  // The alias answer goes through a file, which the query has to remove once it has read it.
  EXPECT_FALSE(exists(qexNvmeVmwareInterface::aliasFilePath()));
  // The alias query ran for the name without its line end.
  EXPECT_NE(qexTest::readFile(qexTest::simDir() + "/commands.log").find("esxcli device alias get -n vmhba8\n"),
            std::string::npos);
}

TEST_F(NvmeVmwareInterface, AliasFailuresAndLeftoversLeaveTheAddressAndRemoveTheFile) {
  const std::string path = qexNvmeVmwareInterface::aliasFilePath();
  // A marker: a failed query must leave the caller's address as it was, not empty it.
  std::string address = "kept";
  esxi->getNvmePCIAddress("vmhba9\n", address);  // the tool fails for an unknown name
  EXPECT_EQ(address, "kept");
  EXPECT_FALSE(exists(path));

  // A query file left by a query that was cut short is removed unread:
  // the answer is this query's alone, whatever the file held (a first line
  // without "Alias", another adapter's whole answer).
  const std::string savedAlias = qexTest::readFile(fixture("nvme-vmhba4-alias.txt"));
  // This answer has the "Alias" header but no PCI address, so the right result for vmhba4 is an
  // empty one. An address in the second case below could then come only from the file left behind.
  qexTest::writeFile(fixture("nvme-vmhba4-alias.txt"),
                     "Bus type  Bus address   Alias\n--------  ------------  ------\n"
                     "logical   pci#s00000000.db#0      vmhba4\n");
  struct Leftover {
    const char* what;
    std::string text;
    const char* name;
    const char* address;
  } leftovers[] = {
      {"a cut-short first line", "interrupted\n", "vmhba8\n", "0000:d8:00.0"},
      {"another adapter's answer", qexTest::readFile(fixture("nvme-vmhba5-alias.txt")), "vmhba4\n", ""},
  };
  for (const Leftover& c : leftovers) {
    SCOPED_TRACE(c.what);
    qexTest::writeFile(path, c.text);
    // A query that finds nothing may leave the address alone, so the one from the case before must
    // not be there to be taken for this one's.
    address.clear();
    esxi->getNvmePCIAddress(c.name, address);
    EXPECT_EQ(address, c.address);
    EXPECT_FALSE(exists(path));
  }
  qexTest::writeFile(fixture("nvme-vmhba4-alias.txt"), savedAlias);

  address.clear();
  // A name with more than an adapter name in it gets no address.
  esxi->getNvmePCIAddress("vmhba8;touch /tmp/x\n", address);
  EXPECT_EQ(address, "");
}

// One unreadable source must not spoil the others: the record's fields from the rewritten outputs
// stay empty and the capacity 0, while the PCI address, which comes from the alias query, is still
// filled in.
TEST_F(NvmeVmwareInterface, BadToolOutputLeavesFieldsEmpty) {
  const std::string saved = qexTest::readFile(fixture("nvme-vmhba4-get.txt"));
  struct Case {
    const char* what;
    std::string facts;
    std::string namespaces;
  } cases[] = {
      {"empty outputs", "", ""},
      {"keyless lines", "no keys here\nat all\n", "nothing\n"},
      {"one long line", std::string(5000, 'x') + "Serial Number: X\n", std::string(3000, 'y') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qexTest::writeFile(fixture("nvme-vmhba4-get.txt"), c.facts);
    qexTest::writeFile(fixture("nvme-vmhba4-namespaces.txt"), c.namespaces);
    // A new record for each case, so that no field can hold a value from the case before.
    NVMeControllerInfo record;
    esxi->fetchNvmeProperties("vmhba4\n", record);
    EXPECT_EQ(record.serialNumber, "");
    EXPECT_EQ(record.getModelNumber(), "");
    EXPECT_EQ(record.firmwareVersion, "");
    EXPECT_EQ(record.pciAddress, "0000:db:00.0");
    EXPECT_EQ(record.getCapacityBytesDetected(), 0);
  }
  qexTest::writeFile(fixture("nvme-vmhba4-get.txt"), saved);
}

TEST_F(NvmeVmwareInterface, SmartReadingsAndUnreadableLogs) {
  qexNvmeSmartInfo reading;
  ASSERT_TRUE(esxi->getNvmeSmartLogInfo("vmhba8\n", reading));
  EXPECT_EQ(reading.serialNumber, "S64FNE0R501234");
  EXPECT_EQ(reading.status.health, QEX_HEALTH_OK);
  EXPECT_EQ(reading.powerOnHours, 8712);
  EXPECT_EQ(reading.percentageUsed, 1);

  const std::string saved = qexTest::readFile(fixture("nvme-vmhba8-smart.txt"));
  std::string readOnly = saved;
  // 21 is the length of "Read Only Mode: false". The fixture must contain that text: if find gives
  // npos, replace throws.
  readOnly.replace(readOnly.find("Read Only Mode: false"), 21, "Read Only Mode: true");
  qexTest::writeFile(fixture("nvme-vmhba8-smart.txt"), readOnly);
  // The same reading is used again, so the OK from the first query has to be overwritten.
  ASSERT_TRUE(esxi->getNvmeSmartLogInfo("vmhba8\n", reading));
  EXPECT_EQ(reading.status.state, QEX_STATE_FAILED);
  EXPECT_EQ(reading.status.health, QEX_HEALTH_CRITICAL);

  qexTest::writeFile(fixture("nvme-vmhba8-smart.txt"), "Error: log page unavailable\n");
  EXPECT_FALSE(esxi->getNvmeSmartLogInfo("vmhba8\n", reading));
  // The reading was Critical before this call. A log that can't be read sets the health to unknown
  // instead of leaving the old one to pass for a new result.
  EXPECT_EQ(reading.status.health, QEX_HEALTH_UNKNOWN);
  EXPECT_FALSE(esxi->getNvmeSmartLogInfo("vmhba9\n", reading));  // the command fails
  qexTest::writeFile(fixture("nvme-vmhba8-smart.txt"), saved);
}

}  // namespace
