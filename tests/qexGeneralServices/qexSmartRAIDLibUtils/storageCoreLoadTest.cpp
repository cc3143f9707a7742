// Loading and binding the storage-core libraries, one process per host: each
// host lacks a library or an entry point, or has both whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "qexStorageCoreInterface.h"
#include "storageCoreHost.h"

using namespace qexTest;

namespace {

// Runs Initialize in a process whose host is prepared for one outcome, named by QEX_SC_EXPECT, and
// checks that outcome through the return value, the bound entry points and two logs. The whole
// host ends early with its own checks. The others first share the checks of a failed binding, then
// branch to the message and the state that belong to what is missing.
std::string expectation() { return env("QEX_SC_EXPECT"); }

}  // namespace

TEST(StorageCoreLoad, OutcomeOfThisHost) {
  qexStorageCoreInterface* sci = qexStorageCoreInterface::getInstance();
  const std::string expect = expectation();
  const std::string init = std::string(" ") + QEX_STORAGE_CORE_INIT_STRING;
  if (expect == "whole") {
    ASSERT_TRUE(sci->Initialize());
    // The second call must succeed without initialising the libraries again, which the counts of
    // one below confirm.
    ASSERT_TRUE(sci->Initialize());
    EXPECT_EQ(countOf(scLog(), "init syscore" + init + "\n"), 1);
    EXPECT_EQ(countOf(scLog(), "init storagecore" + init + "\n"), 1);
    EXPECT_EQ(std::string(QEX_STORAGE_CORE_INIT_STRING).size(), 40u);
    EXPECT_NE(sci->SA_GetStorageEnclosureStatusInfo, nullptr);
    EXPECT_TRUE(sci->getControllerCollection().empty());
    EXPECT_EQ(sci->getControllerAt("0:194:0.0"), nullptr);
    return;
  }
  EXPECT_FALSE(sci->Initialize());
  EXPECT_FALSE(sci->isInitialized());
  // A failed binding must also unload whatever it had already opened, or a later attempt would not
  // start afresh.
  EXPECT_FALSE(loaded("libsyscore_host.so"));
  EXPECT_FALSE(loaded("libstoragecore.so"));
  EXPECT_EQ(countOf(scLog(), "init "), 0) << "no initialisation after a failed binding";
  const std::string log = productLog();
  if (expect == "nosys") {
    EXPECT_NE(log.find("Failed to load syscore host library to monitor SmartRAID devices: (libsyscore_host.so"),
              std::string::npos);
    // Loading stops at the first missing library, so the second one is not tried and leaves no
    // message.
    EXPECT_EQ(log.find("Failed to load storage core library"), std::string::npos);
    // The next pass tries again from the start: with the library back, it binds.
    std::filesystem::copy_file(buildDir() + "/sim/lib/libsyscore_host.so", simDir() + "/lib/libsyscore_host.so");
    EXPECT_TRUE(sci->Initialize());
    EXPECT_EQ(countOf(scLog(), "init syscore"), 1);
  } else if (expect == "nostor") {
    EXPECT_NE(log.find("Failed to load storage core library to monitor SmartRAID devices: (libstoragecore.so"),
              std::string::npos);
    EXPECT_FALSE(sci->Initialize());
    // The product log is read again, since log was taken before the second attempt; each failed
    // attempt adds its own message, giving two.
    EXPECT_EQ(countOf(productLog(), "Failed to load storage core library"), 2);
  } else if (expect == "noubm") {
    EXPECT_NE(log.find("Failed to find address of symbol [SA_GetUBMBackplanePartNumber]: ("), std::string::npos);
    EXPECT_NE(sci->SA_GetUBMBackplaneVersion, nullptr) << "entries before the missing one are bound";
    EXPECT_EQ(sci->SA_GetStorageEnclosureStatusInfo, nullptr) << "entries after it are not looked up";
    EXPECT_EQ(countOf(log, "Failed to find address of symbol"), 1);
  } else if (expect == "nocopy") {
    EXPECT_NE(log.find("Failed to find address of symbol [SC_CopyDeviceDescriptor]: ("), std::string::npos);
    EXPECT_EQ(sci->_SA_malloc, nullptr);
  } else {
    // An unrecognised expectation fails, so a wrongly configured host cannot pass on the shared
    // checks alone.
    FAIL() << "unknown expectation " << expect;
  }
}
