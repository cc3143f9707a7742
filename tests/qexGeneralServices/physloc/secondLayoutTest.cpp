// Physical locations on a PLATFORMID00002 or PLATFORMID00003 host (GeoIDs
// r001i01s01) through libgeoloc2.so; the same program runs on both families.
#include <gtest/gtest.h>

#include "physlocTestHost.h"
#include "qexMRVTPhysLocInterface.h"
#include "qexPhysLocFactory.h"

namespace {

// Registered during static initialisation, so the GeoID map is filled before the first test;
// GoogleTest takes ownership of the object.
[[maybe_unused]] const auto* const kHost = ::testing::AddGlobalTestEnvironment(new qexTest::geoIDMapEnvironment);
const char kNone[] = "FFFFFFFFFFFFFFFF";

qexPhysLocInterface* physLoc() { return qexPhysLocFactory::getPhysLocInterface(); }

// This has to be the first test that reaches the factory. The creation message is written once,
// and a test running earlier would leave it before the mark.
TEST(SecondLayoutFactory, MakesTheSecondLayoutInterfaceOnce) {
  qexTest::logSince debug = qexTest::debugLog();
  qexPhysLocInterface* first = physLoc();
  ASSERT_NE(dynamic_cast<qexMRVTPhysLocInterface*>(first), nullptr);
  EXPECT_EQ(physLoc(), first);
  EXPECT_TRUE(debug.has("Successfully created MR/VT PL interface object.")) << debug.since();
  EXPECT_TRUE(first->Initialize());  // already bound: nothing happens
  // The interface must still answer after the repeated Initialize.
  EXPECT_EQ(physLoc()->getPhysLocForPCIDevice("0000:3b:00.0"), "0001000101010005");
}

// The slot status is also the status expected in the form factor, so one field covers both calls.
struct DeviceCase {
  const char* address;
  const char* device;   // getPhysLocForPCIDevice
  const char* network;  // getPhysLocForNetworkAdapter
  int32_t slotStatus;
  const char* slot;
  int32_t formFactor;
  const char* chassis;  // getChassisLocationForIOSlot, "" when it fails
};

TEST(SecondLayout, LocationsOfTheHostDevices) {
  // A GeoID of this layout names rack, U position and slot but no processor, so byte six of the
  // device code follows from the slot: 01 for slots 0 to 3, 00 for slot 4. For slot 4 in r001i01
  // the code is 0004 00 01 01 00 0005, with rack and position in bytes four and five.
  const DeviceCase cases[] = {
      // Slots 1 to 3 hang off socket 0 (hub 0, hublet 1), slot 4 off socket 1
      {"0000:3b:00.0", "0001000101010005", "0001000101010005", 0, "01", 1, "r001i01"},
      {"0000:5e:00.0", "0002000101010005", "0002000101010005", 0, "02", 1, "r001i01"},
      {"0000:86:00.0", "0003000101010005", "0003000101010005", 0, "03", 1, "r001i01"},
      {"0000:af:00.0", "0004000101000005", "0004000101000005", 0, "04", 1, "r001i01"},
      // On-board devices, designations "LOM r001i01s00" and "SATA r001i01s00"
      {"0000:1a:00.0", "0000000101010005", "FFFF000101FFFF88", 0, "00", 0, "r001i01"},
      {"0000:00:17.0", "0000000101010005", "FFFF000101FFFF88", 0, "00", 0, "r001i01"},
      {"0000:d8:00.0", kNone, kNone, -2, "0", -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(physLoc()->getPhysLocForPCIDevice(c.address), c.device);
    EXPECT_EQ(physLoc()->getPhysLocForNetworkAdapter(c.address), c.network);
    std::string slot = "unset";
    EXPECT_EQ(physLoc()->getPCIeSlotForIOSlot(c.address, slot), c.slotStatus);
    EXPECT_EQ(slot, c.slot);
    PCIDeviceFormFactor form = physLoc()->getPCIDeviceFormFactor(c.address);
    EXPECT_EQ(form.formFactor, c.formFactor);
    EXPECT_EQ(form.status, c.slotStatus);
    std::string chassis = "";
    // A row without a chassis expects -2, the status for an address that has no GeoID.
    EXPECT_EQ(physLoc()->getChassisLocationForIOSlot(c.address, chassis), *c.chassis ? 0 : -2);
    EXPECT_EQ(chassis, c.chassis);
  }
  // Slots 1 and 4 hang off different sockets but share r001i01, which makes them the same chassis.
  EXPECT_EQ(physLoc()->checkIfPCIDevicesAreLocatedInSameChassis("0000:3b:00.0", "0000:af:00.0"), 2);
  EXPECT_EQ(physLoc()->checkIfPCIDevicesAreLocatedInSameChassis("0000:d8:00.0", "0000:af:00.0"), -2);
}

// The box is still passed in and varied, to show that it changes nothing.
struct BayCase {
  const char* address;
  int32_t box;
  int32_t bay;
  const char* location;
};

// The box plays no part on this layout: drive slots carry rack, U position
// and bay 0 to 3, backplanes rack and U position.
TEST(SecondLayout, DriveSlotsBackplanesAndExternalDrives) {
  // Bays count from 0 here and go into byte three unchanged, so bay 3 gives FF 00 03. Box 7 behind
  // slot 1 and box 0 behind slot 4 yield the same code for bay 2: neither the box nor the
  // controller's slot enters it. The address still needs a GeoID, which supplies rack and
  // position.
  const BayCase slots[] = {
      {"0000:3b:00.0", 1, 0, "FF00000101FFFF86"}, {"0000:3b:00.0", 1, 3, "FF00030101FFFF86"},
      {"0000:3b:00.0", 7, 2, "FF00020101FFFF86"}, {"0000:af:00.0", 0, 2, "FF00020101FFFF86"},
      {"0000:3b:00.0", 1, 4, kNone},              {"0000:3b:00.0", 1, -1, kNone},
      {"0000:d8:00.0", 1, 1, kNone},
  };
  for (const auto& c : slots) {
    EXPECT_EQ(physLoc()->getPhysLocForChassisDriveSlot(c.address, c.box, c.bay), c.location)
        << c.address << " box " << c.box << " bay " << c.bay;
  }
  // No box is refused, and the code has no place for one.
  for (int32_t box : {0, 1, 7}) {
    EXPECT_EQ(physLoc()->getPhysLocForChassisStorageBackplane("0000:3b:00.0", box), "FFFFFF0101FFFF8D") << box;
  }
  EXPECT_EQ(physLoc()->getPhysLocForChassisStorageBackplane("0000:d8:00.0", 1), kNone);
  // Unlike the internal bays, external drives do carry the controller's slot in byte two and the
  // slot's hublet in byte six, with FE where a bay would stand.
  EXPECT_EQ(physLoc()->getPhysLocForExternalDrive("0000:3b:00.0"), "FF01FE0101010086");
  EXPECT_EQ(physLoc()->getPhysLocForExternalDrive("0000:af:00.0"), "FF04FE0101000086");
  EXPECT_EQ(physLoc()->getPhysLocForExternalDrive("0000:d8:00.0"), kNone);

  qexTest::logSince debug = qexTest::debugLog();
  // Bay and address are both unusable in this call, so the message that appears tells which check
  // comes first.
  physLoc()->getPhysLocForChassisDriveSlot("0000:d8:00.0", 2, 4);
  EXPECT_TRUE(debug.has("Invalid internal drive bay # [4] for physical location encoding at PCI address [0000:d8:00.0]."))
      << debug.since();
  EXPECT_FALSE(debug.has("Unexpected GeoID split size")) << debug.since();  // the bay is tested first
}

class SecondLayoutMoreGeoIDs : public qexTest::geoIDMapAdditions {
 protected:
  // The on-board functions 1, 3 and 4 straddle the port limit, r255 and r256 the rack limit; s17
  // is a slot without a code, and the last entry has the other layout's shape.
  SecondLayoutMoreGeoIDs()
      : geoIDMapAdditions({
            {"0000:02:00.1", "r001i05s00"}, {"0000:02:00.3", "r001i05s00"}, {"0000:02:00.4", "r001i05s00"},
            {"0000:04:00.0", "r001i05s03"}, {"0000:05:00.0", "r001i07s03"}, {"0000:06:00.0", "r255i01s01"},
            {"0000:07:00.0", "r256i01s01"}, {"0000:08:00.0", "r001i05s17"}, {"0000:09:00.0", "r001u05p0i01"},
        }) {}
};

TEST_F(SecondLayoutMoreGeoIDs, CodesOfOtherPositions) {
  EXPECT_EQ(physLoc()->getPhysLocForPCIDevice("0000:04:00.0"), "0003000105010005");
  // Bay 2 and position 05 land in bytes three and five; the controller's slot 3 is left out.
  EXPECT_EQ(physLoc()->getPhysLocForChassisDriveSlot("0000:04:00.0", 2, 2), "FF00020105FFFF86");
  EXPECT_EQ(physLoc()->getPhysLocForChassisStorageBackplane("0000:04:00.0", 7), "FFFFFF0105FFFF8D");
  // The function digit becomes the port: function 3 gives 03, and function 4 is one past the last
  // port.
  EXPECT_EQ(physLoc()->getPhysLocForNetworkAdapter("0000:02:00.1"), "FFFF010105FFFF88");
  EXPECT_EQ(physLoc()->getPhysLocForNetworkAdapter("0000:02:00.3"), "FFFF030105FFFF88");
  EXPECT_EQ(physLoc()->getPhysLocForNetworkAdapter("0000:02:00.4"), kNone);  // LAN ports 0 to 3

  qexTest::logSince debug = qexTest::debugLog();
  EXPECT_EQ(physLoc()->getPhysLocForPCIDevice("0000:08:00.0"), kNone);  // slot 17 is not in the table
  // Three numbers are logged, one for each part of the GeoID, with 17 as the slot.
  EXPECT_TRUE(debug.has("Failed to encode physical location for PCI address [0000:08:00.0]. (3) [1, 5, 17, NA]"))
      << debug.since();

  std::string chassis;
  EXPECT_EQ(physLoc()->getChassisLocationForIOSlot("0000:04:00.0", chassis), 0);
  EXPECT_EQ(chassis, "r001i05");
  // Position 05 against 07 gives 1, different chassis; slots 3 and 0 within position 05 give 2.
  EXPECT_EQ(physLoc()->checkIfPCIDevicesAreLocatedInSameChassis("0000:04:00.0", "0000:05:00.0"), 1);
  EXPECT_EQ(physLoc()->checkIfPCIDevicesAreLocatedInSameChassis("0000:04:00.0", "0000:02:00.1"), 2);
}

TEST_F(SecondLayoutMoreGeoIDs, RackAbove255HasNoLocation) {
  // 255 still fits the rack byte, as FF. The mark is set only after this success, so the log
  // checks below see just the lookups for rack 256.
  EXPECT_EQ(physLoc()->getPhysLocForPCIDevice("0000:06:00.0"), "000100FF01010005");
  qexTest::logSince debug = qexTest::debugLog();
  EXPECT_EQ(physLoc()->getPhysLocForPCIDevice("0000:07:00.0"), kNone);
  EXPECT_EQ(physLoc()->getPhysLocForChassisDriveSlot("0000:07:00.0", 1, 1), kNone);
  EXPECT_EQ(physLoc()->getPhysLocForChassisStorageBackplane("0000:07:00.0", 1), kNone);
  EXPECT_EQ(physLoc()->getPhysLocForExternalDrive("0000:07:00.0"), kNone);
  // The parts appear as the split left them, so leading zeros remain.
  EXPECT_TRUE(debug.has("GeoID part [256] at PCI address [0000:07:00.0] is out of range for physical location "
                        "encoding. ([256 01 01])"))
      << debug.since();
  EXPECT_FALSE(debug.has("PL: [")) << debug.since();
}

TEST_F(SecondLayoutMoreGeoIDs, FirstLayoutGeoIDDoesNotSplit) {
  std::string slot;
  // The address is well formed and has a GeoID, so the failure is -2 and not -1.
  EXPECT_EQ(physLoc()->getPCIeSlotForIOSlot("0000:09:00.0", slot), -2);
  EXPECT_EQ(physLoc()->getPhysLocForPCIDevice("0000:09:00.0"), kNone);
  EXPECT_EQ(physLoc()->getPhysLocForChassisStorageBackplane("0000:09:00.0", 1), kNone);
  // One GeoID that does not split is enough to fail the comparison, although the other address is
  // good.
  EXPECT_EQ(physLoc()->checkIfPCIDevicesAreLocatedInSameChassis("0000:09:00.0", "0000:3b:00.0"), -2);
  std::string chassis = "kept";
  EXPECT_EQ(physLoc()->getChassisLocationForIOSlot("0000:09:00.0", chassis), -2);
  EXPECT_EQ(chassis, "kept");
}

TEST(SecondLayout, MalformedAddresses) {
  for (const char* address : {"0000:3b:00.00", "000:3b:00.0", "0000-3b-00.0"}) {
    SCOPED_TRACE(address);
    std::string slot = "unset";
    EXPECT_EQ(physLoc()->getPCIeSlotForIOSlot(address, slot), -1);
    EXPECT_EQ(slot, "0");
    EXPECT_EQ(physLoc()->getPhysLocForPCIDevice(address), kNone);
    EXPECT_EQ(physLoc()->getPhysLocForNetworkAdapter(address), kNone);
    EXPECT_EQ(physLoc()->getPhysLocForChassisDriveSlot(address, 1, 1), kNone);
    EXPECT_EQ(physLoc()->getPhysLocForExternalDrive(address), kNone);
    EXPECT_EQ(physLoc()->getPhysLocForChassisStorageBackplane(address, 1), kNone);
    // The malformed address is the second argument here, so a valid first one must not hide it.
    EXPECT_EQ(physLoc()->checkIfPCIDevicesAreLocatedInSameChassis("0000:3b:00.0", address), -1);
    EXPECT_EQ(physLoc()->getPCIDeviceFormFactor(address).status, -1);
    std::string chassis = "kept";
    EXPECT_EQ(physLoc()->getChassisLocationForIOSlot(address, chassis), -1);
    EXPECT_EQ(chassis, "kept");
  }
}

}  // namespace
