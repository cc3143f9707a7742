// The ESXi Ethernet access on the simulated host: refreshes of the NIC
// list, the properties and the status of one port.
#include <gtest/gtest.h>

#include <unistd.h>

#include "nicTestHost.h"
#include "qexNICEventNotifierBase.h"
#include "qexNICVmwareInterface.h"

namespace {

// The tests feed a made-up port list to the ESXi network access and check the names, properties
// and status it derives. The access is a singleton whose cached rows outlive a test, so the
// fixture loads a known list of two ports before each one. A test then usually replaces the list
// text, refreshes the cache through this helper and queries single ports by name. With a result
// pointer the helper reads the list repeatedly and reports the last fetch, so a repeated read must
// give the same outcome; names are cleared in between because the access appends to them.
std::vector<std::string> refresh(int* result = nullptr) {
  std::vector<std::string> names;
  qexNICVmwareInterface* access = qexNICVmwareInterface::getInstance();
  if (result != nullptr) {
    *result = access->fetchNICDevicesInterfaceDetails();
    access->populateNICInstances(names);  // a second read of the same list
    names.clear();
    *result = access->fetchNICDevicesInterfaceDetails();
  }
  access->populateNICInstances(names);
  return names;
}

class NicAccess : public ::testing::Test {
 protected:
  // The command status is reset before the refresh, because a failing list command would leave the
  // previous test's rows in the cache.
  void SetUp() override {
    nicTest::setListCommand(0);
    nicTest::setList(std::string(nicTest::header()) + nicTest::row("vmnic0", "Up", "Up") +
                     nicTest::row("vmnic1", "Up", "Down"));
    refresh();
  }
  // A status of 1 set by a test must not carry over to whatever runs next.
  void TearDown() override { nicTest::setListCommand(0); }
};

// One list text and command status, with the return value of the last fetch and the port names
// expected in the cache after it.
struct RefreshCase {
  const char* what;
  int commandStatus;
  std::string list;
  int result;
  std::vector<std::string> names;
};

// Each case starts from a good cache of vmnic0 and vmnic1.
TEST_F(NicAccess, RefreshTable) {
  const std::string h = nicTest::header();
  // A failure before the first row, from the command or the header, leaves the old cache in place.
  // A failure at a row returns -1 as well, but the cache then holds the new rows read up to that
  // point: vmnicA stays, and vmnicC behind the short row is not read. A header without rows is a
  // success and empties the cache.
  const RefreshCase cases[] = {
      {"header only", 0, h, 0, {}},
      {"one port", 0, h + nicTest::row("vmnicA", "Up", "Up"), 0, {"vmnicA"}},
      {"trailing empty line keeps the rows before it", 0, h + nicTest::row("vmnicA", "Up", "Up") + "\n", -1,
       {"vmnicA"}},
      {"short row keeps the rows before it", 0,
       h + nicTest::row("vmnicA", "Up", "Up") + "vmnicB 0000:5e:00.1 i40en Up\n" + nicTest::row("vmnicC", "Up", "Up"),
       -1, {"vmnicA"}},
      {"header without Name keeps the last good rows", 0, "Port  PCI\n--\n" + nicTest::row("vmnicA", "Up", "Up"),
       -1, {"vmnic0", "vmnic1"}},
      {"failing command keeps the last good rows", 1, h, -1, {"vmnic0", "vmnic1"}},
  };
  for (const RefreshCase& c : cases) {
    // The reset has to precede setList and setListCommand, since it writes its own list and
    // status.
    SetUp();
    nicTest::setList(c.list);
    nicTest::setListCommand(c.commandStatus);
    // 99 is not an expected result, so a fetch that left the value unset would show.
    int result = 99;
    EXPECT_EQ(refresh(&result), c.names) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
    // This is the POSIX access function; a nonzero return means the file cannot be found, which
    // must hold after failed refreshes too.
    EXPECT_NE(access(qexNICVmwareInterface::listFilePath().c_str(), F_OK), 0) << c.what << ": list file removed";
  }
}

// A list file left behind by a refresh that was killed is not read as ports:
// appended to, its header would come first and the new header and rule
// lines would be read as ports. One refresh, its own rows.
TEST_F(NicAccess, LeftoverListFileIsNotAppendedTo) {
  qexTest::writeFile(qexNICVmwareInterface::listFilePath(),
                     std::string(nicTest::header()) + nicTest::row("stale0", "Up", "Up"));
  nicTest::setList(std::string(nicTest::header()) + nicTest::row("vmnicA", "Up", "Up"));
  qexNICVmwareInterface* access = qexNICVmwareInterface::getInstance();
  EXPECT_EQ(access->fetchNICDevicesInterfaceDetails(), 0);
  for (const char* name : {"Name", "------", "stale0"}) {
    // A new record for each lookup keeps a name found earlier from hiding a miss, since an unknown
    // port leaves the name empty.
    NICInterfacesDetailsStruct row;
    access->fetchNICInstanceInterfaceDetails(name, row);
    EXPECT_EQ(row.name, "") << name << " is no port";
  }
  NICInterfacesDetailsStruct row;
  access->fetchNICInstanceInterfaceDetails("vmnicA", row);
  EXPECT_EQ(row.pciDevice, "0000:5e:00.0");
}

TEST_F(NicAccess, NamesAreAppendedBehindTheCallersOwn) {
  std::vector<std::string> names{"mine"};
  qexNICVmwareInterface::getInstance()->populateNICInstances(names);
  EXPECT_EQ(names, (std::vector<std::string>{"mine", "vmnic0", "vmnic1"}));
}

TEST_F(NicAccess, ConditionToStateAndHealth) {
  // The administrative and link columns decide together, whatever their letter case. A port that
  // is up with its link down is link-down yet healthy, while an unknown link is critical. Down
  // with a link that is up is a contradiction and gives other and unknown; a link word such as
  // "Testing" on an enabled port counts as online.
  struct Case {
    const char* admin;
    const char* link;
    QEX_RESOURCE_STATE state;
    QEX_RESOURCE_HEALTH health;
  } cases[] = {
      {"Up", "Up", QEX_STATE_ONLINE, QEX_HEALTH_OK},          {"uP", "UP", QEX_STATE_ONLINE, QEX_HEALTH_OK},
      {"Up", "Unknown", QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL}, {"Up", "down", QEX_STATE_LINKDOWN, QEX_HEALTH_OK},
      {"Down", "Down", QEX_STATE_OFFLINE, QEX_HEALTH_OK},     {"Down", "Up", QEX_STATE_OTHER, QEX_HEALTH_UNKNOWN},
      {"Up", "Testing", QEX_STATE_ONLINE, QEX_HEALTH_OK},
  };
  std::string list = nicTest::header();
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    // The ports are named p0 to p6 after their index, so the second loop can find the row of each
    // case.
    list += nicTest::row("p" + std::to_string(i), cases[i].admin, cases[i].link);
  }
  nicTest::setList(list);
  refresh();
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    NICDeviceInfo record;
    qexNICVmwareInterface::getInstance()->discoverNICStatusInfo("p" + std::to_string(i), record);
    EXPECT_EQ(record.status.state, cases[i].state) << cases[i].admin << "/" << cases[i].link;
    EXPECT_EQ(record.status.health, cases[i].health) << cases[i].admin << "/" << cases[i].link;
  }
  NICDeviceInfo missing;
  qexNICVmwareInterface::getInstance()->discoverNICStatusInfo("P0", missing);
  EXPECT_EQ(missing.status.state, QEX_STATE_OTHER) << "letter case counts: no row";
  EXPECT_EQ(missing.status.health, QEX_HEALTH_UNKNOWN);
}

TEST_F(NicAccess, AdapterConditionMapping) {
  qexNICInterfaceBase* base = qexNICVmwareInterface::getInstance();
  for (int condition : {0, 2, 6, -1, 7}) {
    // Both values start as the good ones, so for each condition except 2 the method has to
    // overwrite them.
    QEX_RESOURCE_STATE state = QEX_STATE_ONLINE;
    QEX_RESOURCE_HEALTH health = QEX_HEALTH_OK;
    base->getNICStateAndHealthValues(condition, state, health);
    EXPECT_EQ(state, condition == 2 ? QEX_STATE_ONLINE : QEX_STATE_OTHER) << condition;
    EXPECT_EQ(health, condition == 2 ? QEX_HEALTH_OK : QEX_HEALTH_UNKNOWN) << condition;
  }
}

// The default host's fixtures: vmnic1 on the X710's function 0.
TEST_F(NicAccess, PropertiesOfAListedPort) {
  nicTest::setList(std::string(nicTest::header()) + nicTest::row("vmnic1", "Up", "Up", "0000:5e:00.0", "25000"));
  refresh();
  NICDeviceInfo record;
  qexNICVmwareInterface::getInstance()->fetchNICProperties("vmnic1", record);
  // The device name comes from the list row and the interface name from the caller's argument;
  // they differ only when the port is not listed.
  EXPECT_EQ(record.deviceName, "vmnic1");
  EXPECT_EQ(record.interfaceName, "vmnic1");
  EXPECT_EQ(record.MACAddress, "3c:fd:fe:b2:5e:00");
  EXPECT_EQ(record.speedMbps, 25000);
  EXPECT_EQ(record.pciAddress, "0000:5e:00.0");
  EXPECT_EQ(record.firmwareVersion, "8.30 0x8000a4e8 1.2926.0");
  EXPECT_EQ(record.serialNumber, "");
  // The description joins "PCI ", the address, a blank and the GeoID text, so each missing part
  // leaves its blank behind.
  EXPECT_EQ(record.description, "PCI 0000:5e:00.0 r001u01p0i02");
  EXPECT_EQ(record.formFactor, -1);
  EXPECT_EQ(record.physicalLocation.size(), 16u);
  EXPECT_EQ(record.vendorID, "8086");
  EXPECT_EQ(record.deviceID, "1572");
  EXPECT_EQ(record.subVendorID, "8086");
  EXPECT_EQ(record.subDeviceID, "0007");
}

// Bad rows: each fills what it can and logs; nothing reaches a shell.
TEST_F(NicAccess, PropertiesOfOddRows) {
  // The third name contains no blank, so it stays one column of its row, yet a shell would expand
  // ${IFS} to a blank and run touch. The speeds cover a word, a negative number and one too large
  // for 32 bits.
  nicTest::setList(std::string(nicTest::header()) + nicTest::row("vmnic1", "Up", "Up", "0000:5e:00.1", "abc") +
                   nicTest::row("vmnic7", "Up", "Up", "not-an-address", "-5") +
                   nicTest::row("vm;touch${IFS}/tmp/x", "Up", "Up", "0000:5e:00.0", "99999999999"));
  refresh();
  qexNICVmwareInterface* access = qexNICVmwareInterface::getInstance();
  NICDeviceInfo noGeo;
  access->fetchNICProperties("vmnic1", noGeo);
  EXPECT_EQ(noGeo.description, "PCI 0000:5e:00.1 ") << "no GeoID: ends in the blank";
  EXPECT_EQ(noGeo.physicalLocation, "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(noGeo.speedMbps, 0) << "no number";

  NICDeviceInfo badAddress;
  access->fetchNICProperties("vmnic7", badAddress);
  EXPECT_EQ(badAddress.speedMbps, -5) << "a negative speed is stored";
  EXPECT_EQ(badAddress.vendorID, "");
  EXPECT_EQ(badAddress.subDeviceID, "");
  EXPECT_EQ(badAddress.physicalLocation, "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(badAddress.firmwareVersion, "") << "vmnic7 has no details fixture: the command exits 1";

  // The count is taken after the vmnic7 lookup, which runs the details command itself; from here
  // on it must not grow.
  const int queries = nicTest::countLines("localcli network nic get");
  NICDeviceInfo shell;
  access->fetchNICProperties("vm;touch${IFS}/tmp/x", shell);
  EXPECT_EQ(nicTest::countLines("localcli network nic get"), queries) << "the name never reaches a shell";
  EXPECT_EQ(shell.firmwareVersion, "") << "and the details file of another port is not read";
  EXPECT_EQ(shell.speedMbps, 0) << "beyond 32 bits";
  // The MAC address is a column of the list row, so it is filled in although no details were
  // queried.
  EXPECT_EQ(shell.MACAddress, "3c:fd:fe:b2:5e:00");

  NICDeviceInfo missing;
  access->fetchNICProperties("vmnic9", missing);
  EXPECT_EQ(missing.interfaceName, "vmnic9");
  EXPECT_EQ(missing.deviceName, "");
  EXPECT_EQ(missing.pciAddress, "");
  EXPECT_EQ(missing.speedMbps, 0);
  // Address and GeoID are both empty here, which leaves the two blanks around the address.
  EXPECT_EQ(missing.description, "PCI  ");
}

TEST_F(NicAccess, DetailsWithoutAFirmwareLineGiveAnEmptyVersion) {
  // Here the details command succeeds but its text has no firmware line; the version ends up empty
  // just as it does when the command fails.
  qexTest::writeFile(nicTest::commandsDir() + "/network-nic-get-vmnic0.txt", "   Driver Info:\n      Driver: i40en\n");
  nicTest::setList(std::string(nicTest::header()) + nicTest::row("vmnic0", "Up", "Up", "0000:1a:00.0"));
  refresh();
  NICDeviceInfo record;
  qexNICVmwareInterface::getInstance()->fetchNICProperties("vmnic0", record);
  EXPECT_EQ(record.firmwareVersion, "");
  EXPECT_EQ(record.MACAddress, "3c:fd:fe:b2:5e:00");
}

TEST_F(NicAccess, NotifierIsTheProcessWideOne) {
  qexNICVmwareInterface* access = qexNICVmwareInterface::getInstance();
  // A null notifier has to end the test here, because the name check below dereferences it.
  ASSERT_NE(access->getNICEventNotifierInterface(), nullptr);
  EXPECT_EQ(access->getNICEventNotifierInterface(), access->getNICEventNotifierInterface());
  EXPECT_EQ(access->getNICEventNotifierInterface()->getSubjectName(), "qexNICVmwareEventNotifier");
}

}  // namespace
