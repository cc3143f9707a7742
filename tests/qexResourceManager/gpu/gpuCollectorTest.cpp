// The collector's pass over a vendor binding of the test's own, with the
// product's I/O matrix of the simulated host.
#include <gtest/gtest.h>

#include <memory>

#include "gpuTestHost.h"
#include "qexGPUDataCollector.h"

namespace {

// A vendor binding that answers as told and records its calls.
struct FakeVendor : qexGPUVendorInterface {
  bool starts = true;
  std::vector<std::string> instances;
  std::string failing;  // fetchGPUProperties fails for this instance
  // Not owned: points at the fixture's journal, which has to outlive this object.
  std::vector<std::string>* journal;

  explicit FakeVendor(std::vector<std::string>* j) : journal(j) {}
  bool initVendorLibrary() override {
    journal->push_back("init");
    return starts;
  }
  void populateGPUInstances(std::vector<std::string>& out) override {
    out.insert(out.end(), instances.begin(), instances.end());
  }
  bool fetchGPUProperties(std::string instance, GPUInfo& info) override {
    // Written before the failure check, so a failed fetch still leaves its entry; the failing
    // return leaves info as it came in.
    journal->push_back("fetch " + instance);
    if (instance == failing) return false;
    info.serialNumber = "serial-" + instance;
    info.vendorID = "10de";
    info.deviceID = "1eb8";
    info.subVendorID = "10de";
    // Only instance 0 gets the subdevice of a known matrix row; ffff gives the other instances a
    // card without one.
    info.subDeviceID = instance == "0" ? "12a2" : "ffff";
    return true;
  }
  // Succeeds for any instance, including the one whose properties fail, so a test can see a record
  // that has nothing but its status.
  bool discoverGPUStatusInfo(std::string, GPUInfo& info) override {
    info.status.state = QEX_STATE_ONLINE;
    info.status.health = QEX_HEALTH_OK;
    return true;
  }
};

class GPUCollector : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gputest::prepareHost(); }
  void SetUp() override {
    auto fake = std::make_unique<FakeVendor>(&journal);
    // Taken before the move: the collector then owns the fake, and the tests change its answers
    // through this pointer.
    vendor = fake.get();
    collector = std::make_unique<qexGPUDataCollector>(std::move(fake));
  }
  // Declared before the collector so that it is destroyed after it: the fake held there writes to
  // this vector through a plain pointer.
  std::vector<std::string> journal;
  FakeVendor* vendor = nullptr;
  std::unique_ptr<qexGPUDataCollector> collector;
};

TEST_F(GPUCollector, ResultsOfAPass) {
  struct Case {
    const char* what;
    bool starts;
    std::vector<std::string> instances;
    int result;
    size_t records;
    const char* message;
  } cases[] = {
      {"library did not start", false, {"0"}, 1, 0, "NVidia drivers not installed."},
      {"no GPU", true, {}, 2, 0, "Zero NVIDIA GPU Devices found."},
      {"two GPUs", true, {"0", "1"}, 0, 2, "Successfully gathered NVIDIA GPU inventory!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vendor->starts = c.starts;
    vendor->instances = c.instances;
    std::vector<GPUInfo> list(1);  // appended to, never cleared
    EXPECT_EQ(collector->discoverNVidiaGPUInventory(list), c.result);
    // The seeded record counts too: two GPUs give 1 + 2 = 3 records, and the other two cases leave
    // just the 1.
    EXPECT_EQ(list.size(), 1 + c.records);
    // The logs keep growing over the cases, so the message is counted right before the second pass
    // and must appear exactly once more.
    const size_t before = gputest::logged(c.message);
    std::vector<GPUInfo> again;
    collector->discoverGPUInventory(again);
    EXPECT_EQ(gputest::logged(c.message), before + 1);
  }
}

TEST_F(GPUCollector, RecordsInListOrderWithTheirMatrixRow) {
  vendor->instances = {"0", "1", "2"};
  vendor->failing = "2";
  std::vector<GPUInfo> list;
  // One failed fetch out of three does not turn the pass into an error.
  ASSERT_EQ(collector->discoverNVidiaGPUInventory(list), 0);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].serialNumber, "serial-0");
  EXPECT_EQ(list[0].model, "NVIDIA Tesla T4 16GB PCIe") << "the matrix knows 10de 1eb8 10de 12a2";
  EXPECT_EQ(list[0].partNumber, "A3C40203-SP") << "the supplement gives the spare part number";
  EXPECT_EQ(list[1].serialNumber, "serial-1");
  EXPECT_TRUE(list[1].model.empty()) << "no row for the card";
  // A GPU whose properties could not be had is still listed, with its status.
  EXPECT_TRUE(list[2].serialNumber.empty());
  EXPECT_EQ(list[2].status.state, QEX_STATE_ONLINE);
}

TEST_F(GPUCollector, StopEndsThePassBeforeTheNextGpu) {
  vendor->instances = {"0", "1"};
  collector->notifyGPURMStop();
  std::vector<GPUInfo> list;
  EXPECT_EQ(collector->discoverNVidiaGPUInventory(list), 3);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(journal, (std::vector<std::string>{"init"})) << "no GPU was asked for";
  const size_t before = gputest::logged("Stop signal received from GPU RM.");
  // The stop is not used up by the pass above: a second pass ends on it as well and logs it.
  collector->discoverGPUInventory(list);
  EXPECT_EQ(gputest::logged("Stop signal received from GPU RM."), before + 1);
}

}  // namespace
