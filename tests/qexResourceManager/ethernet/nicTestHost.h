// Fixture edits of the simulated host for the Ethernet tests: the NIC list
// that "localcli network nic list" prints, failures of that command, and the
// stand-in call log.
#ifndef QEX_NIC_TEST_HOST_H
#define QEX_NIC_TEST_HOST_H

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ioCardsData.h"
#include "qexSystemInterfaceFactory.h"
#include "qexTestHost.h"
#include "qexUtils.h"

namespace nicTest {

inline const char* header() {
  return "Name    PCI Device    Driver  Admin Status  Link Status  Speed  Duplex  MAC Address         MTU   "
         "Description\n"
         "------  ------------  ------  ------------  -----------  -----  ------  -----------------  ----  "
         "-----------\n";
}

// One list row of a port (the description is one word).
inline std::string row(const std::string& name, const std::string& admin, const std::string& link,
                       const std::string& pci = "0000:5e:00.0", const std::string& speed = "10000") {
  return name + "  " + pci + "  i40en  " + admin + "  " + link + "  " + speed + "  Full  3c:fd:fe:b2:5e:00  1500  X710\n";
}

inline std::string commandsDir() { return qexTest::simDir() + "/commands"; }

inline void setList(const std::string& text) { qexTest::writeFile(commandsDir() + "/network-nic-list.txt", text); }

// The list command exits with status (0 restores the fixture), optionally after a delay.
inline void setListCommand(int status, const std::string& delay = "") {
  std::string line = "localcli network nic list\t" + std::string(status ? "-" : "network-nic-list.txt") + "\t" +
                     std::to_string(status) + (delay.empty() ? "" : "\t" + delay) + "\n";
  qexTest::writeFile(commandsDir() + "/aa-nic-test.index", line);
}

inline int countLines(const std::string& prefix) {
  std::istringstream in(qexTest::readFile(qexTest::simDir() + "/commands.log"));
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) == 0) ++n;
  }
  return n;
}

// The daemon's start-up steps that the Ethernet access relies on: SMBIOS
// and the platform family, the saved PCI list, the GeoID map, the I/O matrix.
class StartupEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qexUtils::initializeSMBIOS();
    qexUtils::getPlatformFamily();
    ASSERT_EQ(qexSystemInterfaceFactory::getSystemInterface()->populateHardwarePCIDetails(), 0);
    qexUtils::initGeoIDMap();
    ASSERT_EQ(ioCardsData::getInstance()->loadAndPopulateIOMatrixFromCSV(), 0);
  }
};

inline ::testing::Environment* const startup = ::testing::AddGlobalTestEnvironment(new StartupEnvironment);

}  // namespace nicTest

#endif
