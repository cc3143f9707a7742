// Loading and initialising storelib on hosts whose library is absent, lacks
// its entry point, refuses to initialise, lists no controller or runs in
// simulation mode. One program per host: the binding's load state lasts for
// the process. The host's name comes from the scenario folder.
#include "qexStoreLibInterface.h"
#include "storelibKit.h"

#include <gtest/gtest.h>

using storelibKit::occurrences;
using Lib = qexStoreLibInterface;

namespace {
std::string host() {
  std::string dir = qexTest::simDir();
  return dir.substr(dir.find_last_of('/') + 1);
}
std::string logs() { return storelibKit::mainLog() + storelibKit::debugLog(); }
}  // namespace

TEST(StorelibLoad, TwoCallsOnThisHost) {
  Lib& lib = Lib::getInstance();
  std::string name = host();
  bool first = lib.qexStoreInit();
  bool second = lib.qexStoreInit();
  std::string text = logs();
  if (name == "mr_load_absent") {
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(occurrences(text, "Failed to load library for monitoring MegaRAID devices."), 1u);
    EXPECT_EQ(occurrences(text, "Error occurred while loading MegaRAID lib dlerror"), 1u) << "no second dlopen";
    EXPECT_EQ(Lib::doNotRetryLibLoad.load(), 1);
  } else if (name == "mr_load_noentry") {
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(occurrences(text, "Unable to get Entry Point function address Exiting."), 2u) << "loaded again";
    EXPECT_EQ(Lib::libMRPresent.load(), 1u);
  } else if (name == "mr_load_init") {
    EXPECT_FALSE(first);
    EXPECT_TRUE(second) << "the entry point is bound";
    EXPECT_EQ(occurrences(text, "User Access level incorrect, administrator privilege required"), 1u);
    EXPECT_EQ(occurrences(text, "InitLib failed for MegaRAID SAS Controller!!"), 1u);
    lib.cacheBuild(qexStoreLibInterface::Tables::All);
    EXPECT_NE(logs().find("MR library was not initialized hence cancelling cache build"), std::string::npos);
  } else if (name == "mr_load_empty") {
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(occurrences(text, "No LSI MR controllers found"), 1u);
  } else if (name == "mr_load_sim") {
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(occurrences(text, "MegaRAID SAS Controller is running under Simulation Mode."), 1u);
    lib.cacheBuild(qexStoreLibInterface::Tables::All);
    ASSERT_EQ(lib.getControllerCollection().size(), 1u);
    EXPECT_EQ(lib.getControllerCollection()[0].serialNumber, "S1");
    // The stand-in logged each command it was given.
    EXPECT_NE(qexTest::readFile(qexTest::simDir() + "/storelib.log").find("\"type\":0"), std::string::npos);
  } else {
    FAIL() << "unknown host " << name;
  }
}
