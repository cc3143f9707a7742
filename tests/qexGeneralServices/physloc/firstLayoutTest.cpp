// Physical locations on a PLATFORMID00001 host (the default host's SMBIOS,
// GeoIDs r001u01p0i01) through libgeoloc1.so.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "physlocTestHost.h"
#include "qexPhysLocFactory.h"
#include "qexQJPhysLocInterface.h"

namespace {

// The initialiser registers the environment before main runs, and GoogleTest then owns and deletes
// it, so nothing here may delete it. Its SetUp fills the GeoID map ahead of the first test;
// without that the lookups below would find no GeoIDs.
[[maybe_unused]] const auto* const kHost = ::testing::AddGlobalTestEnvironment(new qexTest::geoIDMapEnvironment);
const char kNone[] = "FFFFFFFFFFFFFFFF";

qexPhysLocInterface* physLoc() { return qexPhysLocFactory::getPhysLocInterface(); }

// Runs first: every thread of a simultaneous first call gets the one object.
TEST(FirstLayoutFactory, SimultaneousFirstCallsShareOneInterface) {
  // The mark must come before the first factory call of the process, because the creation messages
  // are searched for only in the text written after it.
  qexTest::logSince debug = qexTest::debugLog();
  std::atomic<bool> go{false};
  // Sized before the threads start, so each thread writes its own element and the vector never
  // reallocates under them.
  std::vector<qexPhysLocInterface*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by copy because the loop goes on changing it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      seen[i] = qexPhysLocFactory::getPhysLocInterface();
    });
  }
  // The threads spin until this flag turns true, which makes their calls overlap. Without it the
  // first thread could finish before the last one had started.
  go = true;
  for (auto& t : threads) t.join();
  ASSERT_NE(dynamic_cast<qexQJPhysLocInterface*>(seen[0]), nullptr);
  for (auto* s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_EQ(physLoc(), seen[0]);
  const std::string text = debug.since();
  const std::string made = "Successfully created QJ PL interface object.";
  EXPECT_NE(text.find(made), std::string::npos) << text;
  // First and last match at the same position means one occurrence. Two npos results would also be
  // equal, so the check above has to rule out a missing message.
  EXPECT_EQ(text.find(made), text.rfind(made)) << text;
  EXPECT_NE(text.find("Successfully loaded physical locations library."), std::string::npos);
}

// One expected row per device. slotStatus is used twice, for the slot query and for the status
// inside the form factor, since both must report the same outcome.
struct DeviceCase {
  const char* address;
  const char* device;   // getPhysLocForPCIDevice
  const char* network;  // getPhysLocForNetworkAdapter
  int32_t slotStatus;
  const char* slot;
  int32_t formFactor;
  const char* chassis;  // getChassisLocationForIOSlot, "" when it fails
};

// The devices of the default host (hardware-pci-list.txt) with their GeoIDs.
TEST(FirstLayout, LocationsOfTheHostDevices) {
  // In the device codes the first two bytes hold the slot, the fourth the rack, the fifth the U
  // position and the sixth the processor. Slot 4 on processor 1 of r001u01 thus gives 0004 00 01
  // 01 01 0005. Slot 00 marks an on-board device, whose network code has the port in byte three
  // instead; the SATA controller gets such a code too, so the device class is not looked at.
  const DeviceCase cases[] = {
      // SAS3008 in slot 1, X710 in slot 2 (socket 0)
      {"0000:3b:00.0", "0001000101000005", "0001000101000005", 0, "01", 1, "r001u01"},
      {"0000:5e:00.0", "0002000101000005", "0002000101000005", 0, "02", 1, "r001u01"},
      // LPe32000 in slot 3 (socket 0)
      {"0000:86:00.0", "0003000101000005", "0003000101000005", 0, "03", 1, "r001u01"},
      // Tesla T4 in slot 4 (socket 1: hublet 1)
      {"0000:af:00.0", "0004000101010005", "0004000101010005", 0, "04", 1, "r001u01"},
      // On-board X722 (LAN port 0) and SATA controller
      {"0000:1a:00.0", "0000000101000005", "FFFF000101FFFF88", 0, "00", 0, "r001u01"},
      {"0000:00:17.0", "0000000101000005", "FFFF000101FFFF88", 0, "00", 0, "r001u01"},
      // No slot record: an address the host lacks and the X710's second port
      {"0000:d9:00.0", kNone, kNone, -2, "0", -1, ""},
      {"0000:5e:00.1", kNone, kNone, -2, "0", -1, ""},
      // Upper-case digits are a valid address, but no GeoID key
      {"0000:3B:00.0", kNone, kNone, -2, "0", -1, ""},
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
    // An empty expected chassis stands for failure, so its first character chooses between status
    // 0 and -2.
    EXPECT_EQ(physLoc()->getChassisLocationForIOSlot(c.address, chassis), *c.chassis ? 0 : -2);
    EXPECT_EQ(chassis, c.chassis);
  }
}

TEST(FirstLayout, MissingGeoIDAndRefusedCodesAreLogged) {
  qexTest::logSince debug = qexTest::debugLog();
  EXPECT_EQ(physLoc()->getPhysLocForPCIDevice("0000:d9:00.0"), kNone);
  EXPECT_TRUE(debug.has("Failed to determine physical location for PCI address [0000:d9:00.0]. (0, [])"))
      << debug.since();

  // Slot 3 hangs off socket 0: a GeoID that names processor 1 is refused.
  auto* qj = dynamic_cast<qexQJPhysLocInterface*>(physLoc());
  // The encoder is called on the concrete class, and a null cast must stop the test before the
  // pointer is used.
  ASSERT_NE(qj, nullptr);
  physloc_rtn_t rc = PHYSLOC_SUCCESS;
  // The parts are rack, U position, processor and slot as text; the log shows them as numbers, so
  // "001" appears as 1, followed by the last argument.
  EXPECT_EQ(qj->physlocEncode("0000:86:00.0", {"001", "01", "1", "03"}, PHYSLOC1_IO_SLOT, &rc, "NA"), kNone);
  EXPECT_EQ(rc, PHYSLOC_INVALID_SLOT);
  EXPECT_TRUE(debug.has("Failed to encode physical location for PCI address [0000:86:00.0]. (3) [1, 1, 1, 3, NA]"))
      << debug.since();
  // With processor 0 the same slot is accepted, and rc, still holding the earlier refusal, must be
  // set back to success.
  EXPECT_EQ(qj->physlocEncode("0000:86:00.0", {"001", "01", "0", "03"}, PHYSLOC1_IO_SLOT, &rc, "NA"),
            "0003000101000005");
  EXPECT_EQ(rc, PHYSLOC_SUCCESS);
  // Three parts are one short for this layout. That gives its own code rather than an invalid
  // slot.
  EXPECT_EQ(qj->physlocEncode("0000:86:00.0", {"001", "01", "03"}, PHYSLOC1_IO_SLOT, &rc, "NA"), kNone);
  EXPECT_EQ(rc, PHYSLOC_NOT_IMPLEMENTED);
}

// Shared by both tables below; the backplane rows leave bay at 0 because that query takes no bay.
struct BayCase {
  const char* address;
  int32_t box;
  int32_t bay;
  const char* location;
};

TEST(FirstLayout, DriveBaysBackplanesAndExternalDrives) {
  // The chassis-wide bay is (box - 1) * 8 + bay, so box 2 bay 2 is 10 and shows as 0A in the third
  // byte. Byte two is the controller's slot and byte six its processor. Boxes run from 1 to 2 and
  // bays from 1 to 8, yet a pair inside both ranges can still be refused: box 2 bay 3 makes 11.
  const BayCase bays[] = {
      {"0000:3b:00.0", 1, 1, "FF01010101000086"},
      {"0000:3b:00.0", 1, 8, "FF01080101000086"},
      {"0000:3b:00.0", 2, 1, "FF01090101000086"},  // chassis-wide bay 9
      {"0000:3b:00.0", 2, 2, "FF010A0101000086"},
      {"0000:af:00.0", 1, 3, "FF04030101010086"},  // controller in slot 4, socket 1
      // The library takes bays up to 10: box 2 from bay 3 on has no code.
      {"0000:3b:00.0", 2, 3, kNone},
      {"0000:3b:00.0", 2, 8, kNone},
      {"0000:3b:00.0", 3, 1, kNone},
      {"0000:3b:00.0", 0, 1, kNone},
      {"0000:3b:00.0", 1, 0, kNone},
      {"0000:3b:00.0", 1, 9, kNone},
      {"0000:d9:00.0", 1, 1, kNone},
  };
  for (const auto& c : bays) {
    EXPECT_EQ(physLoc()->getPhysLocForChassisDriveSlot(c.address, c.box, c.bay), c.location)
        << c.address << " box " << c.box << " bay " << c.bay;
  }

  // Here the second byte is the box, not the controller's slot, and boxes 1 and 2 are the accepted
  // ones.
  const BayCase backplanes[] = {
      {"0000:3b:00.0", 1, 0, "FF01050101FFFF69"},
      {"0000:3b:00.0", 2, 0, "FF02050101FFFF69"},
      {"0000:3b:00.0", 0, 0, kNone},
      {"0000:3b:00.0", 3, 0, kNone},
      {"0000:d9:00.0", 5, 0, kNone},
  };
  for (const auto& c : backplanes) {
    EXPECT_EQ(physLoc()->getPhysLocForChassisStorageBackplane(c.address, c.box), c.location)
        << c.address << " box " << c.box;
  }

  // An external drive has the drive bay code with FE in place of the bay: slot 1 gives FF 01 FE,
  // slot 4 gives FF 04 FE.
  EXPECT_EQ(physLoc()->getPhysLocForExternalDrive("0000:3b:00.0"), "FF01FE0101000086");
  EXPECT_EQ(physLoc()->getPhysLocForExternalDrive("0000:af:00.0"), "FF04FE0101010086");
  EXPECT_EQ(physLoc()->getPhysLocForExternalDrive("0000:d9:00.0"), kNone);
}

TEST(FirstLayout, OrderOfTheDriveBayChecksInTheLog) {
  qexTest::logSince debug = qexTest::debugLog();
  // Box and bay are both out of range, so the one message that appears shows that the bay is
  // tested first and ends the call.
  physLoc()->getPhysLocForChassisDriveSlot("0000:3b:00.0", 0, 0);
  EXPECT_TRUE(debug.has("Invalid internal drive bay # [0] for chassis drive PL encoding at PCI address [0000:3b:00.0]."));
  EXPECT_FALSE(debug.has("Invalid internal box #")) << debug.since();

  // A new mark keeps the messages of the previous call out of this check.
  qexTest::logSince refused = qexTest::debugLog();
  // This pair passes the service's own range checks, and the refusal comes from the library: 8 + 3
  // = 11 is logged first, then the failed encoding.
  physLoc()->getPhysLocForChassisDriveSlot("0000:3b:00.0", 2, 3);
  EXPECT_TRUE(refused.has("QJ: Box [2], Bay [3] => Chassis-wide Bay [11]"));
  EXPECT_TRUE(refused.has("Failed to encode physical location for PCI address [0000:3b:00.0]. (3) [1, 1, 0, 11, 01]"))
      << refused.since();

  qexTest::logSince backplane = qexTest::debugLog();
  // The address has no GeoID and box 5 does not exist; the GeoID is examined first, so the box is
  // never mentioned.
  physLoc()->getPhysLocForChassisStorageBackplane("0000:d9:00.0", 5);
  EXPECT_TRUE(backplane.has("Unexpected GeoID split size [0] at PCI address [0000:d9:00.0] for storage backplane."));
  EXPECT_FALSE(backplane.has("Invalid box number")) << backplane.since();
}

// GeoIDs added to the host's map for shapes the default host lacks.
class FirstLayoutMoreGeoIDs : public qexTest::geoIDMapAdditions {
 protected:
  // Each group serves one question: on-board ports of one chassis, neighbours that share or differ
  // in U position, racks at and beyond the one-byte limit, and a GeoID in the other layout's
  // shape.
  FirstLayoutMoreGeoIDs()
      : geoIDMapAdditions({
            {"0000:02:00.1", "r001u05p0i00"}, {"0000:02:00.2", "r001u05p0i00"},
            {"0000:04:00.0", "r001u05p0i01"}, {"0000:04:00.1", "r001u05p1i03"},
            {"0000:05:00.0", "r001u07p0i01"}, {"0000:06:00.0", "r255u01p0i01"},
            {"0000:07:00.0", "r256u01p0i01"}, {"0000:08:00.0", "r999u01p0i01"},
            {"0000:09:00.0", "r001i01s02"},
        }) {}
};

TEST_F(FirstLayoutMoreGeoIDs, OnboardLanPortsAndSameChassis) {
  // The port is the PCI function digit: function 1 of r001u05 gives port 01, rack 01 and position
  // 05.
  EXPECT_EQ(physLoc()->getPhysLocForNetworkAdapter("0000:02:00.1"), "FFFF010105FFFF88");
  EXPECT_EQ(physLoc()->getPhysLocForNetworkAdapter("0000:02:00.2"), kNone);  // the library's ports are 0 and 1

  // Status 2 means the same chassis and 1 a different one. Only rack and U position count: p0i01
  // and p1i03 both lie in r001u05, while r001u07 is another chassis.
  EXPECT_EQ(physLoc()->checkIfPCIDevicesAreLocatedInSameChassis("0000:04:00.0", "0000:04:00.1"), 2);
  EXPECT_EQ(physLoc()->checkIfPCIDevicesAreLocatedInSameChassis("0000:04:00.0", "0000:05:00.0"), 1);
  EXPECT_EQ(physLoc()->checkIfPCIDevicesAreLocatedInSameChassis("0000:3b:00.0", "0000:af:00.0"), 2);
  // A missing GeoID on one side is enough for -2, and a malformed address on one side for -1.
  EXPECT_EQ(physLoc()->checkIfPCIDevicesAreLocatedInSameChassis("0000:3b:00.0", "0000:d9:00.0"), -2);
  EXPECT_EQ(physLoc()->checkIfPCIDevicesAreLocatedInSameChassis("0000:3b:00.0", "0000:3b:00.00"), -1);
}

// A rack number above 255 has no location: it must not come out as the
// location of rack (number mod 256).
TEST_F(FirstLayoutMoreGeoIDs, RackAbove255HasNoLocation) {
  // Rack 255 is the largest that fits the single rack byte, as FF. Wrapped around, 256 would read
  // as rack 0 and 999 as rack 231.
  EXPECT_EQ(physLoc()->getPhysLocForPCIDevice("0000:06:00.0"), "000100FF01000005");
  qexTest::logSince debug = qexTest::debugLog();
  for (const char* address : {"0000:07:00.0", "0000:08:00.0"}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(physLoc()->getPhysLocForPCIDevice(address), kNone);
    EXPECT_EQ(physLoc()->getPhysLocForNetworkAdapter(address), kNone);
    EXPECT_EQ(physLoc()->getPhysLocForChassisDriveSlot(address, 1, 1), kNone);
    EXPECT_EQ(physLoc()->getPhysLocForChassisStorageBackplane(address, 1), kNone);
    EXPECT_EQ(physLoc()->getPhysLocForExternalDrive(address), kNone);
  }
  EXPECT_TRUE(debug.has("GeoID part [256] at PCI address [0000:07:00.0] is out of range for physical location "
                        "encoding. ([256 01 0 01])"))
      << debug.since();
  // The mark was set after the successful rack 255 lookup, so whatever that one logged does not
  // count here.
  EXPECT_FALSE(debug.has("PL: [")) << debug.since();
  // The chassis questions work on the texts and are unaffected.
  std::string chassis;
  EXPECT_EQ(physLoc()->getChassisLocationForIOSlot("0000:07:00.0", chassis), 0);
  EXPECT_EQ(chassis, "r256u01");
}

TEST_F(FirstLayoutMoreGeoIDs, SecondLayoutGeoIDDoesNotSplit) {
  std::string slot;
  // The map does hold this GeoID, but it lacks the u and p parts, so the result equals that of an
  // absent one: -2, not -1.
  EXPECT_EQ(physLoc()->getPCIeSlotForIOSlot("0000:09:00.0", slot), -2);
  EXPECT_EQ(physLoc()->getPhysLocForPCIDevice("0000:09:00.0"), kNone);
  EXPECT_EQ(physLoc()->getPhysLocForNetworkAdapter("0000:09:00.0"), kNone);
}

TEST(FirstLayout, MalformedAddresses) {
  // The faults are a two-digit function, a three-digit domain, wrong separators and no text at
  // all.
  for (const char* address : {"0000:3b:00.00", "000:3b:00.0", "0000-3b-00.0", ""}) {
    SCOPED_TRACE(address);
    std::string slot = "unset";
    EXPECT_EQ(physLoc()->getPCIeSlotForIOSlot(address, slot), -1);
    EXPECT_EQ(slot, "0");
    EXPECT_EQ(physLoc()->getPhysLocForPCIDevice(address), kNone);
    EXPECT_EQ(physLoc()->getPhysLocForNetworkAdapter(address), kNone);
    EXPECT_EQ(physLoc()->getPhysLocForChassisDriveSlot(address, 1, 1), kNone);
    EXPECT_EQ(physLoc()->getPhysLocForExternalDrive(address), kNone);
    EXPECT_EQ(physLoc()->getPhysLocForChassisStorageBackplane(address, 1), kNone);
    EXPECT_EQ(physLoc()->checkIfPCIDevicesAreLocatedInSameChassis(address, "0000:3b:00.0"), -1);
    PCIDeviceFormFactor form = physLoc()->getPCIDeviceFormFactor(address);
    EXPECT_EQ(form.formFactor, -1);
    EXPECT_EQ(form.status, -1);
    // A failed chassis query leaves the caller's text alone, whereas the failed slot query above
    // overwrites it with "0".
    std::string chassis = "kept";
    EXPECT_EQ(physLoc()->getChassisLocationForIOSlot(address, chassis), -1);
    EXPECT_EQ(chassis, "kept");
  }
  // Letter case does not affect the format check. The upper-case address fails in the device table
  // with -2 because map keys are compared case-sensitively.
  std::string upper = "0000:3B:00.0", lower = "0000:3b:00.0";
  EXPECT_TRUE(physLoc()->isPCIAddressFormatValid(upper));
  EXPECT_TRUE(physLoc()->isPCIAddressFormatValid(lower));
}

}  // namespace
