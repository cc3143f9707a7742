// The Ethernet test event on each platform layout, built by a manager that
// never ran.
#include <gtest/gtest.h>

#include "NICResourceManager.h"
#include "nicTestHost.h"

TEST(NicTestEvent, SimulatedPortOnThisPlatform) {
  NICResourceManager never;  // as the request server builds one
  (void)never;
  qexEvent event = NICResourceManager::buildTestEvent(1384, "0123456789ABCDEF");
  EXPECT_EQ(event.getEventID(), 1384);
  EXPECT_EQ(event.getPhyLoc(), "0123456789ABCDEF");
  EXPECT_EQ(event.getModuleName(), "NICEVENT");
  EXPECT_EQ(event.getPartNum(), "Not Available");
  EXPECT_EQ(event.getSource(), "QEX-CLI");
  EXPECT_FALSE(event.getisServiceEvent());
  Json::Value data = event.getVariableData();
  EXPECT_EQ(data["Type"], "EthernetDevice");
  EXPECT_EQ(data["EventInfo"], "Injected Event");
  EXPECT_EQ(data["Data"]["Oem"]["Description"], EXPECTED_DESCRIPTION);
  EXPECT_EQ(data["Data"]["Oem"]["DeviceName"], "/sys/class/net/eth0");
  EXPECT_EQ(data["Data"]["Oem"]["PhysicalLocation"], "0123456789ABCDEF");
  EXPECT_EQ(data["Data"]["SpeedMbps"].asInt64(), 1000);
  EXPECT_EQ(data["Data"]["FirmwareVersion"], "3.2d 0x80000b5c 0.0.0");
  EXPECT_EQ(data["Data"]["Manufacturer"], "Intel Corporation");
  EXPECT_EQ(data["Data"]["Model"], "") << "no PCI identity: no matrix row";
  EXPECT_EQ(data["Data"]["MACAddress"].asString().size(), 17u);
  EXPECT_FALSE(data["Data"].isMember("Status"));
  // Handing it on (dropped here: no inventory was sent) neither blocks nor fails.
  never.generateTestEvent(678, "FFFFFFFFFFFFFFFF");
}
