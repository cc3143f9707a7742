// The NVMe manager's builds and polls driven one at a time on a stand-in
// host access, without the loop: what one health change does to the events
// and to the inventory before any rebuild, and what a failed adapter
// listing leaves in place. The manager's shared state is once per process
// (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "NVMeResourceManager.h"
#include "nvmeFakeHost.h"
#include "qexTestHost.h"

namespace {

const char* const kName = "vmhba8\n";

int countOf(const std::string& text, const std::string& chunk) {
  int n = 0;
  for (size_t at = text.find(chunk); at != std::string::npos; at = text.find(chunk, at + 1)) n++;
  return n;
}

class NvmePoll : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { nvmeTest::prepareHostFacts(); }
  void SetUp() override {
    NVMeResourceManager::setEventSink([this](qexEvent e) { raised.push_back(e.getEventID()); });
    host.set(kName, {"0000:d8:00.0", "S64FNE0R501234", "SAMSUNG MZQL21T9HCJR-00A07"});
  }
  void TearDown() override { NVMeResourceManager::setEventSink(nullptr); }
  // kind 1 controllers, 2 drives: the current arrays (no build runs here).
  std::vector<std::string> healths(int kind) {
    std::vector<Json::Value> out;
    EXPECT_EQ(manager.getInventoryJsonObject2(kind, out), 0);
    std::vector<std::string> h;
    for (const Json::Value& v : out) h.push_back(v["Status"]["Health"].asString());
    return h;
  }
  static std::string productLog() { return qexTest::readFile(qexTest::hostRoot() + "/var/log/ozrqex/qex.log"); }

  nvmeTest::FakeNvmeHost host;
  NVMeResourceManager manager{host};
  std::vector<int> raised;
};

TEST_F(NvmePoll, OneHealthChangeOneSetOfEventsAndTheInventoryFollows) {
  manager.cacheBuild();
  ASSERT_EQ(healths(1), (std::vector<std::string>{"OK"}));
  manager.pollDevices();
  EXPECT_TRUE(raised.empty());

  // The SMART log turns read-only, and the reading's own device-facts run
  // gives no serial number: the reading is still this controller's.
  host.setReadOnly(kName, true);
  host.setSmartSerialKnown(kName, false);
  manager.pollDevices();
  EXPECT_EQ(raised, (std::vector<int>{837, 538}));
  // Seen at once, before any rebuild.
  EXPECT_EQ(healths(1), (std::vector<std::string>{"Critical"}));
  EXPECT_EQ(healths(2), (std::vector<std::string>{"Critical"}));
  for (int i = 0; i < 3; ++i) manager.pollDevices();
  EXPECT_EQ(raised, (std::vector<int>{837, 538})) << "the same change is not raised again";

  host.setReadOnly(kName, false);
  manager.pollDevices();
  manager.pollDevices();
  EXPECT_EQ(raised, (std::vector<int>{837, 538, 835, 540}));
  EXPECT_EQ(healths(1), (std::vector<std::string>{"OK"}));
  EXPECT_EQ(healths(2), (std::vector<std::string>{"OK"}));
}

// Two adapters whose serial numbers were not read: the second one's SMART
// change must not land on the first one's records (nor on its drive).
TEST_F(NvmePoll, AdaptersWithoutASerialNumberAreNotTiedToEachOther) {
  host.set(kName, {"0000:d8:00.0", "", "SAMSUNG MZQL21T9HCJR-00A07"});
  host.set("vmhba4\n", {"0000:db:00.0", "", "WUS4BB019D7P3E4"});
  manager.cacheBuild();
  ASSERT_EQ(healths(1), (std::vector<std::string>{"OK", "OK"}));
  manager.pollDevices();
  host.setReadOnly("vmhba4\n", true);
  manager.pollDevices();
  manager.pollDevices();
  EXPECT_TRUE(raised.empty()) << "no drive is known to be the second adapter's";
  EXPECT_EQ(healths(1), (std::vector<std::string>{"OK", "OK"}));
  EXPECT_EQ(healths(2), (std::vector<std::string>{"OK", "OK"}));
}

TEST_F(NvmePoll, AFailedListingKeepsTheAdaptersAndIsLoggedOncePerEpisode) {
  const std::string warning = "The NVMe adapter listing failed; keeping the last known NVMe adapters.";
  host.set("vmhba4\n", {"0000:db:00.0", "S2", "OTHER"});
  manager.cacheBuild();
  ASSERT_EQ(healths(1).size(), 2u);
  const int before = countOf(productLog(), warning);

  for (int episode = 1; episode <= 2; ++episode) {
    SCOPED_TRACE(episode);
    host.setListing({}, false);
    for (int i = 0; i < 3; ++i) {
      manager.cacheBuild();
      manager.pollDevices();
    }
    EXPECT_EQ(healths(1).size(), 2u);
    EXPECT_EQ(healths(2).size(), 2u);
    EXPECT_EQ(countOf(productLog(), warning), before + episode);
    // The listing works again and finds the same two.
    host.setListing({kName, "vmhba4\n"});
    manager.cacheBuild();
    EXPECT_EQ(healths(1).size(), 2u);
  }
  EXPECT_TRUE(raised.empty());

  // A listing that works and shows no adapter empties the arrays.
  host.setListing({});
  manager.cacheBuild();
  EXPECT_TRUE(healths(1).empty());
  EXPECT_TRUE(healths(2).empty());
}

}  // namespace
