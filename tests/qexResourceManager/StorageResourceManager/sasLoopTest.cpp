// The SAS resource manager's loop on its own thread: the first build comes
// at once, a request wakes it for another build, and a stop during the
// gathering ends the build early and shuts every factory down.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "SASResourceManager.h"
#include "kit/qexFakeStorage.h"

namespace {

using qexTest::FactoryListScope;
using qexTest::FakeFactory;

// Waits for a condition that the manager's thread brings about; the bound
// only keeps a broken build from hanging the test run.
template <typename Condition>
bool eventually(Condition done) {
  for (int i = 0; i < 6000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

TEST(SASLoop, BuildsRebuildsOnRequestAndStopsMidGathering) {
  FakeFactory first, second;
  FactoryListScope scope({&first, &second});
  first.add(0x00971000, 0x12121734, "0000:3b:00.0")->record.setModel("first");
  second.add(0xA1828086, 0x12301734, "0000:00:17.0")->record.setModel("second");
  SASResourceManager* sas = SASResourceManager::getInstance();

  std::thread manager([sas] { sas->init(); });
  ASSERT_TRUE(eventually([&] { return second.discoverCalls.load() == 1 && sas->inventoryReady.load(); }));
  EXPECT_EQ(1, first.initializeCalls.load());
  ASSERT_NE(nullptr, first.subject);
  std::vector<Json::Value> controllers;
  ASSERT_TRUE(eventually([&] {
    sas->getInventoryJsonObject2(1, controllers);
    return controllers.size() == 2;
  }));

  // The next build stops during the first factory's discovery.
  std::thread stopper;
  first.onDiscover = [&] {
    stopper = std::thread([sas] { sas->stopResourceManagerJob(); });
    auto* subject = static_cast<qexSubjectShutdownNotifier*>(first.subject);
    eventually([subject] { return subject->isSubjectShutdownInitiated(); });
  };
  SASResourceManager::invalidateInventoryCache();
  manager.join();  // init returns once the loop has stopped
  stopper.join();  // and so does the stop
  EXPECT_EQ(2, first.discoverCalls.load());
  EXPECT_EQ(1, second.discoverCalls.load());  // no further factory after the stop was seen
  EXPECT_EQ(1, first.shutdownCalls.load());
  EXPECT_EQ(1, second.shutdownCalls.load());
  sas->getInventoryJsonObject2(1, controllers);
  EXPECT_TRUE(controllers.empty());  // the stopped build still wrote its (empty) arrays

  sas->stopResourceManagerJob();  // a second stop returns at once
}

}  // namespace
