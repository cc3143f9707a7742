/*
 * Checks the install paths and the card manufacturer that platformCheck reports on the default
 * simulated host. The tests share one process and therefore one loaded SMBIOS table, so their
 * order matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platformCheck.h"
#include "qexTestHost.h"
#include "smbiosReader.h"

namespace {

// Declared first: the first getter call of the process loads SMBIOS.
TEST(PlatformCheck, FirstGetterLoadsSmbiosAndGivesTheRootedBase) {
  EXPECT_EQ(platformCheck::getDirectoryPath(), qexTest::hostRoot() + "/opt/ozrqex");
  // Nothing here loads the table explicitly, so a successful read proves that the getter did. The
  // caller frees the records.
  void* records = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(getSmbiosRecordsByType(1, &records, &count), 0) << "the table stays loaded";
  std::free(records);
}

TEST(PlatformCheck, StartupFileIsANamePrefix) {
  const std::string startup = platformCheck::getStartupFilePath();
  EXPECT_EQ(startup, qexTest::hostRoot() + "/opt/ozrqex/vital/ozr");
  // The path ends in "ozr" without a slash, so appended text extends the file name.
  const std::string file = startup + "QEXStartStop.txt";
  const size_t slash = file.rfind('/');
  EXPECT_EQ(file.substr(0, slash), qexTest::hostRoot() + "/opt/ozrqex/vital");
  EXPECT_EQ(file.substr(slash + 1), "ozrQEXStartStop.txt");
}

TEST(PlatformCheck, ManufacturerIsTheWholeSmbiosText) {
  EXPECT_EQ(platformCheck::getCardManufacturer(), "Quanta Cloud Technology Inc.");
}

TEST(PlatformCheck, RepeatedSetLeavesThePaths) {
  // Setting twice must not append the directories again.
  platformCheck::setDirectoryPath();
  platformCheck::setDirectoryPath();
  EXPECT_EQ(platformCheck::getDirectoryPath(), qexTest::hostRoot() + "/opt/ozrqex");
  EXPECT_EQ(platformCheck::getStartupFilePath(), qexTest::hostRoot() + "/opt/ozrqex/vital/ozr");
  EXPECT_EQ(platformCheck::getCardManufacturer(), "Quanta Cloud Technology Inc.");
}

}  // namespace
