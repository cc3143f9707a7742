// Loading the I/O matrix from the data file of the simulated host: only the
// file the product was built with is accepted.
#include <gtest/gtest.h>

#include <cstdio>

#include "ioCardsData.h"
#include "ioMatrixLog.h"
#include "qexTestHost.h"

namespace {
std::string dataFilePath() { return qexTest::hostRoot() + "/opt/ozrqex/data/qexIOMatrix.db"; }
}  // namespace

TEST(IOCardsDataLoad, OnlyTheGoodFileLoads) {
  ioCardsData* data = ioCardsData::getInstance();
  ASSERT_EQ(data, ioCardsData::getInstance());
  EXPECT_EQ(data->getCSVPath(), dataFilePath());
  EXPECT_EQ(data->getLibraryPath(), "libiocatalog.so");
  EXPECT_FALSE(data->getHandleStatus());
  EXPECT_EQ(data->queryIOMatrix("8086157280860007"), nullptr);  // before the load

  const std::string good = qexTest::readFile(dataFilePath());
  ASSERT_FALSE(good.empty());

  ASSERT_EQ(std::remove(dataFilePath().c_str()), 0);
  qexTest::logWatch missing;
  EXPECT_EQ(data->loadAndPopulateIOMatrixFromCSV(), -1);
  EXPECT_TRUE(missing.has("Failed to open file: (" + dataFilePath() + ")")) << missing.since();
  EXPECT_TRUE(data->getHandleStatus());  // the plug-in stays loaded
  EXPECT_EQ(data->queryIOMatrix("8086157280860007"), nullptr);

  std::string tampered = good;
  tampered[0] = tampered[0] == 'O' ? 'P' : 'O';
  qexTest::writeFile(dataFilePath(), tampered);
  qexTest::logWatch changed;
  EXPECT_EQ(data->loadAndPopulateIOMatrixFromCSV(), -1);
  EXPECT_TRUE(changed.has("Error Code = [1000]")) << changed.since();

  qexTest::writeFile(dataFilePath(), good + "\n");  // a line break is not part of the file
  EXPECT_EQ(data->loadAndPopulateIOMatrixFromCSV(), -1);

  qexTest::writeFile(dataFilePath(), good);
  qexTest::logWatch loaded;
  ASSERT_EQ(data->loadAndPopulateIOMatrixFromCSV(), 0);
  // 19 rows: five drives under two model numbers, one under one.
  EXPECT_TRUE(loaded.has("No: of I/O Devices in map = [24].")) << loaded.since();
  EXPECT_TRUE(data->getHandleStatus());
}

TEST(IOCardsDataLoad, LookUpsAreExact) {
  ioCardsData* data = ioCardsData::getInstance();
  ASSERT_TRUE(data->getHandleStatus());
  struct Case {
    std::string key;
    bool found;
  } cases[] = {
      {"8086157280860007", true},
      {"SAMSUNG MZQL2960HCJR-00A07", true},
      {"SAMSUNG MZQL2960HCJR-00AQX", true},
      {"samsung mzql2960hcjr-00a07", false},  // case matters
      {"SAMSUNG MZQL2960HCJR-00A07 ", false},
      {"10DFE30010DFE310", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(data->queryIOMatrix(c.key) != nullptr, c.found) << "[" << c.key << "]";
  EXPECT_EQ(data->queryIOMatrix("SAMSUNG MZQL2960HCJR-00A07"), data->queryIOMatrix("SAMSUNG MZQL2960HCJR-00AQX"));
}
