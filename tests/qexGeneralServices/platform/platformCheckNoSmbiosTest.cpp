// A host whose SMBIOS table cannot be loaded.
#include <gtest/gtest.h>

#include "platformCheck.h"
#include "qexTestHost.h"
#include "smbiosReader.h"

namespace {

TEST(PlatformCheckWithoutSmbios, PathsStillSetManufacturerEmptyAndRetried) {
  EXPECT_EQ(platformCheck::getDirectoryPath(), qexTest::hostRoot() + "/opt/ozrqex");
  EXPECT_EQ(platformCheck::getStartupFilePath(), qexTest::hostRoot() + "/opt/ozrqex/vital/ozr");
  EXPECT_EQ(platformCheck::getCardManufacturer(), "");
  EXPECT_EQ(platformCheck::getCardManufacturer(), "");

  // Once the device becomes readable, the next call picks the maker up.
  qexTest::writeFile(qexTest::hostRoot() + "/vmfs/devices/char/mem/smbios",
                     qexTest::readFile(qexTest::buildDir() + "/gen/hosts/default/root/vmfs/devices/char/mem/smbios"));
  EXPECT_EQ(platformCheck::getCardManufacturer(), "Quanta Cloud Technology Inc.");
  SmBiosDeinit();
}

}  // namespace
