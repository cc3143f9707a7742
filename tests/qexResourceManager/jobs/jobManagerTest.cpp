#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <memory>

#include "QEXServer.h"
#include "countingManager.h"
#include "hostsideTestHelpers.h"
#include "qexConfig.h"
#include "qexJobManager.h"
#include "qexLogger.h"
#include "qexMessageInfra.h"

namespace {

using hostside::Journal;

// On the hosts configured to crash, only the crash simulation itself runs.
bool crashConfigured() {
  const long value = static_cast<long>(qexConfig::getInstance()->getUnhandledExceptionToSimulate());
  return value == 6 || value == 11;
}

struct Managers {
  Journal journal;
  std::vector<std::unique_ptr<hostside::CountingManager>> all;
  Managers() {
    // The logger exists before any manager thread starts, as in the daemon.
    CoreLogging::Logger::getInstance();
    for (int id = 0; id < 6; ++id) all.push_back(std::make_unique<hostside::CountingManager>(id, journal));
    qexJobManager::setManagerLookup([this](int id) -> qexResourceManager* {
      return id >= 0 && id < 6 ? all[static_cast<size_t>(id)].get() : nullptr;
    });
  }
};

std::vector<std::string> enabledIds(const std::vector<std::string>& order) {
  std::vector<std::string> out;
  for (const std::string& id : order) {
    if (qexConfig::getInstance()->isResourceEnabled(std::stoi(id))) out.push_back(id);
  }
  return out;
}

TEST(JobManager, StartsEnabledManagersAndStopsThemInOrder) {
  if (crashConfigured()) GTEST_SKIP();
  Managers managers;
  qexJobManager* jobs = qexJobManager::getInstance();
  ASSERT_TRUE(jobs->startResourceManagers());
  const std::vector<std::string> enabled = enabledIds({"1", "2", "3", "4", "0", "5"});
  ASSERT_TRUE(managers.journal.waitFor(enabled.size()));

  std::vector<std::string> inits = managers.journal.with("init ");
  std::sort(inits.begin(), inits.end());
  std::vector<std::string> expectedInits = enabled;
  std::sort(expectedInits.begin(), expectedInits.end());
  EXPECT_EQ(inits, expectedInits) << "disabled classes never get init";

  jobs->stopResourceManagers();
  EXPECT_EQ(managers.journal.with("stop "), enabled) << "host, SAS, Ethernet, NVMe, Fibre Channel, GPU";
  // Every manager thread has ended when the stop returns.
  std::vector<std::string> exits = managers.journal.with("exit ");
  std::sort(exits.begin(), exits.end());
  EXPECT_EQ(exits, expectedInits);
  qexJobManager::setManagerLookup(nullptr);
}

TEST(JobManager, RequestServerStartsAndStops) {
  if (crashConfigured()) GTEST_SKIP();
  qexJobManager* jobs = qexJobManager::getInstance();
  EXPECT_TRUE(jobs->startQEXServer());
  EXPECT_TRUE(hostside::exists(hostside::rooted(QEX_DAEMON_PIPE)));
  jobs->stopQEXServer();
  EXPECT_FALSE(hostside::exists(hostside::rooted(QEX_DAEMON_PIPE)));
  // A second stop finds no server and returns.
  jobs->stopQEXServer();

  // A server thread that cannot open its pipe ends; stopping it returns.
  ASSERT_EQ(::mkdir(hostside::rooted(QEX_DAEMON_PIPE).c_str(), 0755), 0);
  EXPECT_TRUE(jobs->startQEXServer());
  jobs->stopQEXServer();
  ::rmdir(hostside::rooted(QEX_DAEMON_PIPE).c_str());
}

// The crash simulation fires right after the first manager thread starts.
TEST(JobManagerDeathTest, ConfiguredCrashSimulation) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const long value = static_cast<long>(qexConfig::getInstance()->getUnhandledExceptionToSimulate());
  // Nothing on the way out of the start-up catches, as in the daemon.
  auto start = []() noexcept {
    Managers managers;
    qexJobManager::getInstance()->startResourceManagers();
    std::_Exit(0);
  };
  if (value == 11) {
    EXPECT_EXIT(start(), testing::KilledBySignal(SIGSEGV), "");
  } else if (value == 6) {
    EXPECT_EXIT(start(), testing::KilledBySignal(SIGABRT), "Simulated C\\+\\+ Exception");
  } else {
    EXPECT_EXIT(start(), testing::ExitedWithCode(0), "");
  }
}

}  // namespace
