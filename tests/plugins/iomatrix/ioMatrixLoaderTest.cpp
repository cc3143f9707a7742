// The plug-in's loader and builder, reached through its entry points.
#include <gtest/gtest.h>

#include "ioMatrixPlugin.h"

using qexTest::ioRow;

namespace {

// The key of an unchanged ioRow(): columns 0 to 3 joined without separators, here 8086, 1572, 8086
// and 0007.
const std::string kX710 = "8086157280860007";

class IOMatrixLoader : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests can use the plug-in
  // without checking it again.
  void SetUp() override { ASSERT_TRUE(plugin.ready()) << dlerror(); }
  qexTest::ioMatrixPlugin plugin;
};

// Columns 4 and 5 hold the two model numbers an NVMe row is filed under, and column 12 the
// capacity. The identifiers in columns 0 to 3 are filled in too but do not become a key.
std::string nvmeRow(const std::string& ozr, const std::string& vendor, const std::string& capacity = "960197124096") {
  return ioRow({{0, "144d"}, {1, "a80a"}, {2, "144d"}, {3, "a813"}, {4, ozr}, {5, vendor}, {7, "Samsung PM9A3"},
                {11, "NVMe"}, {12, capacity}});
}

}  // namespace

TEST_F(IOMatrixLoader, EmptyTextGivesAnEmptyMap) {
  qexIODeviceMap out = {{kX710, nullptr}};  // replaced, not merged
  // The loader is called directly here so that the map passed in can already hold an entry.
  IioMatrixLoader* loader = plugin.create();
  EXPECT_EQ(loader->loadIOMatrixMapfromCSV("", out), 0);
  plugin.destroy(loader);
  EXPECT_TRUE(out.empty());
}

// The keys are compared in the map's order, not the order of the rows: in the blank line case the
// row ending in 0001 comes second in the text but first in the expected list.
TEST_F(IOMatrixLoader, RowsSplitLikeLines) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> keys;
  } cases[] = {
      {"final line feed", ioRow() + "\n", {kX710}},
      {"no final line feed", ioRow(), {kX710}},
      {"blank line between rows", ioRow() + "\n\n" + ioRow({{3, "0001"}}) + "\n", {"8086157280860001", kX710}},
      {"TAB after the 14th column", ioRow() + "\t\n", {kX710}},
      {"columns after the 14th ignored", ioRow() + "\textra\tmore\n", {kX710}},
  };
  // All cases share one plug-in, and each expects its own keys only, so a load must not keep
  // entries from the one before.
  for (const auto& c : cases) {
    ASSERT_EQ(plugin.load(c.text), 0) << c.what;
    std::vector<std::string> keys;
    for (const auto& e : plugin.map) keys.push_back(e.first);
    EXPECT_EQ(keys, c.keys) << c.what;
  }
}

// A bad row does not fail the load: the result is still 0 and the good row after it is still read.
TEST_F(IOMatrixLoader, RefusedAndSkippedRowsLeaveTheOthersLoaded) {
  struct Case {
    const char* what;
    std::string row;
  } cases[] = {
      {"11 columns", "8086\t1572\t8086\t0001\t\t\tPN\tModel\t1\tPART\tSPARE"},
      {"13 columns of a known type", "10df\te300\t10df\te310\t\t\tPN\tModel\t1\tPART\tSPARE\tFC\t"},
      {"13 columns, last one empty", ioRow({{3, "0001"}, {13, ""}})},
      {"type in lower case", ioRow({{3, "0001"}, {11, "nvme"}})},
      {"type outside the table", ioRow({{3, "0001"}, {11, "HBA"}})},
      {"no identifiers", ioRow({{0, ""}, {1, ""}, {2, ""}, {3, ""}})},
  };
  for (const auto& c : cases) {
    // The bad row comes first, so a loader that gave up on it would lose the good one. The size of
    // 1 shows that the bad row was not filed, and the lookup of an empty key covers the row
    // without identifiers.
    ASSERT_EQ(plugin.load(c.row + "\n" + ioRow() + "\n"), 0) << c.what;
    EXPECT_EQ(plugin.map.size(), 1u) << c.what;
    EXPECT_NE(plugin.find(kX710), nullptr) << c.what;
    EXPECT_EQ(plugin.find(""), nullptr) << c.what;
  }
}

TEST_F(IOMatrixLoader, RowObjectsCarryTheirColumns) {
  // Three rows of different types in one text. Column 8 is empty in the first and "0" in the
  // third, and the getters must keep those two apart.
  const std::string text = ioRow({{8, ""}, {13, "Fortville\r"}}) + "\n" +
                           ioRow({{0, "10df"}, {1, "e300"}, {2, "10df"}, {3, "e310"}, {11, "FC"}}) + "\n" +
                           ioRow({{0, "10de"}, {1, "1eb8"}, {2, "10de"}, {3, "12a2"}, {11, "GPU"}, {8, "0"}});
  ASSERT_EQ(plugin.load(text), 0);
  ASSERT_EQ(plugin.map.size(), 3u);

  qexIODevice* nic = plugin.find(kX710);
  ASSERT_NE(nic, nullptr);
  EXPECT_EQ(nic->getDeviceType(), IODeviceBase::NIC);
  EXPECT_EQ(nic->getKey(), std::vector<std::string>{kX710});
  EXPECT_EQ(nic->getModelName(), "Model X");
  EXPECT_EQ(nic->getSparePartNumber(), "SPARE-1");
  EXPECT_EQ(nic->getPartNumber(), "PART-1");
  EXPECT_EQ(nic->getProductNumber(), "PN-1");
  EXPECT_EQ(nic->getPlatformSupport(), "");
  EXPECT_EQ(nic->getType(), "NIC");
  EXPECT_EQ(nic->getCodeName(), "Fortville\r");  // a carriage return stays in the last column
  // Only the NVMe rows in these tests are expected to have specific properties; a network card has
  // none.
  EXPECT_TRUE(nic->getIOSpecificProperties().empty());

  EXPECT_EQ(plugin.find("10dfe30010dfe310")->getDeviceType(), IODeviceBase::FC);
  qexIODevice* gpu = plugin.find("10de1eb810de12a2");
  ASSERT_NE(gpu, nullptr);
  EXPECT_EQ(gpu->getDeviceType(), IODeviceBase::GPU);
  EXPECT_EQ(gpu->getPlatformSupport(), "0");
}

// An empty model number adds no key and two equal ones add a single key. With two different ones
// the expected list is sorted, so the vendor's number ending in 00A07 stands before the one ending
// in 00AQX.
TEST_F(IOMatrixLoader, NvmeRowsAreFiledUnderEachModelNumber) {
  struct Case {
    const char* what;
    std::string ozr, vendor;
    std::vector<std::string> keys;
  } cases[] = {
      {"two model numbers", "SAMSUNG MZQL2960HCJR-00AQX", "SAMSUNG MZQL2960HCJR-00A07",
       {"SAMSUNG MZQL2960HCJR-00A07", "SAMSUNG MZQL2960HCJR-00AQX"}},
      {"equal model numbers", "Micron_7450", "Micron_7450", {"Micron_7450"}},
      {"vendor model number empty", "SAMSUNG MZQL2960HCJR-00AQX", "", {"SAMSUNG MZQL2960HCJR-00AQX"}},
      {"platform model number empty", "", "SAMSUNG MZQL2960HCJR-00A07", {"SAMSUNG MZQL2960HCJR-00A07"}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(plugin.load(nvmeRow(c.ozr, c.vendor)), 0) << c.what;
    std::vector<std::string> keys;
    for (const auto& e : plugin.map) keys.push_back(e.first);
    EXPECT_EQ(keys, c.keys) << c.what;
    qexIODevice* first = plugin.map.begin()->second;
    // Both keys lead to the same object, so code that frees the devices by walking the map must
    // release each pointer only once.
    for (const auto& e : plugin.map) EXPECT_EQ(e.second, first) << c.what;  // one object
    EXPECT_EQ(first->getDeviceType(), IODeviceBase::NVME);
    // The capacity from column 12 comes back as the same text, not as a number.
    const std::map<std::string, std::string> expected = {{"capacityBytes", "960197124096"}};
    EXPECT_EQ(first->getIOSpecificProperties(), expected) << c.what;
  }
}

TEST_F(IOMatrixLoader, TheFirstRowUnderAKeyWins) {
  // The second row has the key of the first and is dropped. The last drive finds VENDOR-A taken by
  // the drive before it, but OZR-B is still free and is filed.
  const std::string text = ioRow({{7, "First"}}) + "\n" + ioRow({{7, "Second"}}) + "\n" +
                           nvmeRow("OZR-A", "VENDOR-A") + "\n" + nvmeRow("OZR-B", "VENDOR-A") + "\n";
  ASSERT_EQ(plugin.load(text), 0);
  EXPECT_EQ(plugin.find(kX710)->getModelName(), "First");
  // The second drive still gets its own, free key.
  ASSERT_NE(plugin.find("OZR-B"), nullptr);
  EXPECT_EQ(plugin.find("VENDOR-A"), plugin.find("OZR-A"));
  EXPECT_NE(plugin.find("OZR-B"), plugin.find("OZR-A"));
  // The four keys are the network card's, OZR-A, VENDOR-A and OZR-B.
  EXPECT_EQ(plugin.map.size(), 4u);
}

// Destroy must accept a null loader, as delete does.
TEST_F(IOMatrixLoader, DestroyingNothingIsHarmless) { plugin.destroy(nullptr); }
