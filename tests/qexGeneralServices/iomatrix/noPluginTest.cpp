// Run without the plug-in on the loader's search path.
#include <gtest/gtest.h>

#include "ioCardsData.h"
#include "ioMatrixLog.h"

TEST(IOCardsDataNoPlugin, LoadFailsAndLookUpsFindNothing) {
  ioCardsData* data = ioCardsData::getInstance();
  qexTest::logWatch log;
  EXPECT_EQ(data->loadAndPopulateIOMatrixFromCSV(), -1);
  EXPECT_TRUE(log.has("Cannot open Dynamic Library: [libiocatalog.so], Error = [")) << log.since();
  EXPECT_FALSE(log.has("Failed to open file")) << log.since();  // the data file is not read
  EXPECT_FALSE(data->getHandleStatus());
  EXPECT_EQ(data->queryIOMatrix("8086157280860007"), nullptr);
}
