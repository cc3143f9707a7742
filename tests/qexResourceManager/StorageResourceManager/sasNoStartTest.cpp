// A stop of a SAS resource manager whose thread never ran returns at once;
// a thread that comes after the stop sees it at its first check.
#include <gtest/gtest.h>

#include "SASResourceManager.h"
#include "kit/qexFakeStorage.h"

namespace {

TEST(SASStop, WithoutALoopReturns) {
  qexTest::FakeFactory factory;
  qexTest::FactoryListScope scope({&factory});
  SASResourceManager* sas = SASResourceManager::getInstance();
  sas->stopResourceManagerJob();
  sas->stopResourceManagerJob();
  sas->init();  // comes late: stops without a build
  EXPECT_EQ(0, factory.discoverCalls.load());
  EXPECT_EQ(1, factory.shutdownCalls.load());
  EXPECT_FALSE(sas->inventoryReady.load());
}

}  // namespace
