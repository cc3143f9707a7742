// The simulated adapter of the Fibre Channel test events, run on each
// platform family's host.
#include <gtest/gtest.h>

#include "FCResourceManager.h"
#include "qexUtils.h"

namespace {

TEST(FCTestEvent, TheSampleAdapterFollowsThePlatformFamily) {
  qexUtils::initializeSMBIOS();
  std::string family = qexUtils::getPlatformFamily();
  std::string description;
  if (family == "PLATFORMID00001") description = "PCI 0000:c3:00.0 r001u01p0i00";
  if (family == "PLATFORMID00002" || family == "PLATFORMID00003") description = "PCI 0000:c3:00.0 r001i01s00";
  FCDeviceInfo record = FCResourceManager::testAdapter("0003000101000005");
  EXPECT_EQ(description, record.description) << family;
  EXPECT_EQ("0003000101000005", record.physicalLocation);
  EXPECT_EQ("8.05.61 (d0d5)", record.firmwareVersion);
  EXPECT_EQ("3.54", record.getRomVersion());
  EXPECT_EQ("OZR", record.manufacturer);
  EXPECT_EQ("0000:c3:00.0", record.pciAddress);
  EXPECT_EQ(38u, record.model.size());
  EXPECT_EQ(5u, record.getDeviceName().size());
  EXPECT_EQ(4, record.getNumberOfPorts());
  std::string wwnn = record.getWWNN(), wwpn = record.getWWPN();
  EXPECT_EQ(wwnn.substr(0, 21), wwpn.substr(0, 21));
  EXPECT_EQ(std::stoi(wwnn.substr(21), nullptr, 16) - 1, std::stoi(wwpn.substr(21), nullptr, 16));
  // A manager that never ran builds and hands on the event (dropped before the first push).
  FCResourceManager().generateTestEvent(386, "FFFFFFFFFFFFFFFF");
}

}  // namespace
