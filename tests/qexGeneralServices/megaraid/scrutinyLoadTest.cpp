// Loading Scrutiny on hosts whose library is absent, lacks the I2C entry or
// is present; one program per host, since the load state lasts for the
// process. The host's name comes from the scenario folder.
#include "qexScrutinyInterface.h"
#include "qexSubjectShutdownNotifier.h"
#include "scrutinyKit.h"

#include <gtest/gtest.h>

using namespace scrutinyKit;

namespace {
std::string host() {
  std::string dir = qexTest::simDir();
  return dir.substr(dir.find_last_of('/') + 1);
}
const char* const THRESHOLD = "QEX Scrutiny interface initialization attempts failure threshold reached.";
}  // namespace

TEST(ScrutinyLoad, OnThisHost) {
  qexScrutinyInterface* qsi = qexScrutinyInterface::getInstance();
  ASSERT_NE(qsi, nullptr);
  EXPECT_EQ(qsi, qexScrutinyInterface::getInstance());
  std::string name = host();
  if (name == "mr_scrutiny_load_absent") {
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(qsi->initialize(nullptr));
    EXPECT_EQ(logged("Failed to load scrutiny library."), 3u) << "no dlopen once three attempts failed";
    EXPECT_EQ(logged("threshold reached. (3, 3)"), 1u);
    EXPECT_EQ(logged("threshold reached. (4, 3)"), 1u) << "the count keeps growing";
    qsi->resetInitializeAttempts();
    EXPECT_FALSE(qsi->initialize(nullptr));
    EXPECT_EQ(logged("Failed to load scrutiny library."), 4u) << "tried again after the reset";
  } else if (name == "mr_scrutiny_load_noistwi") {
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(qsi->initialize(nullptr));
    EXPECT_EQ(logged("Failed to find address of symbol [ScrutinyControllerToolboxIstwiReadWrite]"), 5u);
    EXPECT_EQ(logged(THRESHOLD), 0u) << "a missing symbol does not count";
    EXPECT_EQ(calls("ScrutinyInitialize"), 0u);
  } else if (name == "mr_scrutiny_load_sim") {
    qsi->shutdown();
    EXPECT_EQ(logged("shutdown: Exiting since interface is not initialized."), 1u);
    // A library that refuses to initialise counts; the reset lets it try again.
    write(Json::Value(Json::objectValue));
    Json::Value refusing(Json::objectValue);
    refusing["scrutiny"]["initStatus"] = 5;
    write(refusing);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(qsi->initialize(nullptr));
    EXPECT_EQ(logged("Initialization of Scrutiny Library interface failed. (5)"), 3u);
    EXPECT_EQ(logged(THRESHOLD), 1u);
    qsi->resetInitializeAttempts();
    write(scenario({}));
    EXPECT_TRUE(qsi->initialize(nullptr));
    EXPECT_TRUE(qsi->initialize(nullptr)) << "already initialised";
    EXPECT_EQ(calls("ScrutinyInitialize"), 4u);
    EXPECT_EQ(logged("No shutdown subject specified during initialization process."), 4u) << "each try but the refused one";
    EXPECT_EQ(calls("ScrutinyInitializeLogging"), 0u) << "bound, never called";
    qsi->shutdown();
    EXPECT_EQ(calls("ScrutinyExit"), 1u);
    // A subject that has already shut down refuses the registration; that counts.
    qexSubjectShutdownNotifier subject("test");
    subject.signalSubjectShutdown();
    EXPECT_FALSE(qsi->initialize(&subject));
    EXPECT_EQ(logged("Subject shutdown has already started. Hence, initialization will be aborted."), 1u);
    qexSubjectShutdownNotifier live("live");
    EXPECT_TRUE(qsi->initialize(&live)) << "loaded again after the shutdown";
    EXPECT_EQ(logged("Successfully registered to receive subject shutdown notification."), 1u);
    qsi->shutdown();
    EXPECT_EQ(mismatches(), 0u) << callLog();
  } else {
    FAIL() << "unknown host " << name;
  }
}
