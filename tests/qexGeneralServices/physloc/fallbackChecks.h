// What every caller sees once the factory has fallen back to the mock:
// no location anywhere, a failure status for every other question.
#ifndef QEX_PHYSLOC_FALLBACK_CHECKS_H
#define QEX_PHYSLOC_FALLBACK_CHECKS_H

#include <gtest/gtest.h>

#include "qexMockPhysLocInterface.h"
#include "qexPhysLocFactory.h"

namespace qexTest {

// A failed ASSERT leaves only this helper, not the calling test, whose later checks still run.
// Calling it twice in one process is allowed: it expects the same object and the same answers.
inline void expectFallbackAnswers() {
  qexPhysLocInterface* physLoc = qexPhysLocFactory::getPhysLocInterface();
  auto* mock = dynamic_cast<qexMockPhysLocInterface*>(physLoc);
  ASSERT_NE(mock, nullptr);
  EXPECT_EQ(qexPhysLocFactory::getPhysLocInterface(), physLoc);
  const char none[] = "FFFFFFFFFFFFFFFF";
  // Three well-formed addresses and a malformed one get equal answers, so the fallback does not
  // judge the address.
  for (const char* address : {"0000:3b:00.0", "0000:1a:00.0", "0000:d8:00.0", "bogus"}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(physLoc->getPhysLocForPCIDevice(address), none);
    EXPECT_EQ(physLoc->getPhysLocForNetworkAdapter(address), none);
    EXPECT_EQ(physLoc->getPhysLocForChassisDriveSlot(address, 1, 1), none);
    EXPECT_EQ(physLoc->getPhysLocForExternalDrive(address), none);
    EXPECT_EQ(physLoc->getPhysLocForChassisStorageBackplane(address, 1), none);
    // The statuses -3 and -4 stand apart from the -1 (malformed address) and -2 (no usable GeoID)
    // that the layout tests expect.
    EXPECT_EQ(physLoc->checkIfPCIDevicesAreLocatedInSameChassis(address, "0000:3b:00.0"), -3);
    std::string slot = "unset";
    EXPECT_EQ(physLoc->getPCIeSlotForIOSlot(address, slot), -4);
    EXPECT_EQ(slot, "0");  // overwritten although it fails
    PCIDeviceFormFactor form = physLoc->getPCIDeviceFormFactor(address);
    EXPECT_EQ(form.formFactor, -1);
    EXPECT_EQ(form.status, -4);
    // Unlike the slot text, the chassis text must survive the failure.
    std::string chassis = "kept";
    EXPECT_EQ(physLoc->getChassisLocationForIOSlot(address, chassis), -4);
    EXPECT_EQ(chassis, "kept");
  }
  EXPECT_EQ(mock->getPhysLocForDIMMSlot("A1"), none);
  EXPECT_TRUE(physLoc->Initialize());
}

}  // namespace qexTest

#endif
