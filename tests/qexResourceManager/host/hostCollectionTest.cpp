// The host document's collection record on a host whose configuration asks
// for a push interval far beyond what the record's minutes field holds.
#include <gtest/gtest.h>

#include <climits>

#include "HostResourceManager.h"
#include "hostsideTestHelpers.h"
#include "qexCollectionInfo.h"
#include "qexConfig.h"

namespace {

TEST(HostCollection, FrequencyBeyondTheFieldIsItsLargestValue) {
  struct Case {
    int64_t minutes;
    int shown;
  };
  const Case cases[] = {{1440, 1440}, {INT_MAX, INT_MAX}, {int64_t{INT_MAX} + 1, INT_MAX},
                        {4294967295, INT_MAX}, {INT64_MAX, INT_MAX}};
  for (const Case& c : cases) {
    qexCollectionInfo info;
    info.setCollectionFrequencyMin(c.minutes);
    EXPECT_EQ(info.getCollectionFrequencyMin(), c.shown) << c.minutes;
  }
}

TEST(HostCollection, TheDocumentShowsTheClampedConfiguredInterval) {
  ASSERT_EQ(qexConfig::getInstance()->getInventoryPushIntervalSettings(), INT64_MAX);
  hostside::setEsxtopFixture("esxtop-memory.csv");
  HostResourceManager manager;
  manager.cacheBuild();
  std::vector<Json::Value> out;
  ASSERT_EQ(manager.getInventoryJsonObject(out), 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]["CollectionInfo"]["CollectionFrequencyMin"].asInt64(), INT_MAX);
}

}  // namespace
