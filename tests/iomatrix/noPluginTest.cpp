// Run without the plug-in on the loader's search path.
#include <gtest/gtest.h>

#include "ioCardsData.h"

TEST(IOCardsDataNoPlugin, LoadFailsAndLookUpsFindNothing) {
  ioCardsData* data = ioCardsData::getInstance();
  EXPECT_EQ(data->loadAndPopulateIOMatrixFromCSV(), -1);
  EXPECT_FALSE(data->getHandleStatus());
  EXPECT_EQ(data->queryIOMatrix("8086157280860007"), nullptr);
}
