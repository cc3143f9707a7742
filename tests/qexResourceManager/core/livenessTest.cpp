// Every manager's liveness answer (isRunning) on the simulated host: a stop
// ends an answer under way at once and every later one is false at once; a
// manager that becomes ready while an answer is under way answers true.
// Each manager is put where isRunning misses through its own operations:
// the host and Ethernet managers have no inventory yet (a check misses and
// pauses); the Fibre Channel, GPU and NVMe managers are in a build held by
// their stand-ins (a check waits for the build). Each case runs in a process
// of its own (see CMakeLists.txt): the managers keep state per process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "../ethernet/nicTestHost.h"
#include "../gpu/gpuTestHost.h"
#include "../nvme/nvmeFakeHost.h"
#include "FCResourceManager.h"
#include "GPUResourceManager.h"
#include "HostResourceManager.h"
#include "NICResourceManager.h"
#include "NVMeResourceManager.h"
#include "hostsideTestHelpers.h"
#include "qexFCTestHost.h"

namespace {

// The daemon's start-up steps (SMBIOS, the PCI list, the GeoID map, the I/O
// matrix) are made once per process by the Ethernet test host's environment;
// a second load of the I/O matrix would leave the first one's devices behind.

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

bool eventually(const std::function<bool()>& done, seconds bound = seconds(60)) {
  const auto deadline = Clock::now() + bound;
  while (!done() && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(10));
  return done();
}

// A manager whose isRunning misses from the start.
class Subject {
 public:
  virtual ~Subject() = default;
  virtual qexResourceManager& manager() = 0;
  // Makes the manager ready, from the test's thread.
  virtual void makeReady() = 0;
  // Lets a held build end.
  virtual void release() {}
  // Ends what the subject started; the manager is stopped by then.
  virtual void finish() {}
};

class HostSubject : public Subject {
 public:
  HostSubject() { hostside::setEsxtopFixture("esxtop-memory.csv"); }
  qexResourceManager& manager() override { return host; }
  void makeReady() override { host.cacheBuild(); }

 private:
  HostResourceManager host;
};

// The refresh loop runs on a host without ports (the scenario builds every
// second): built, ready, but nothing to answer for.
class NicSubject : public Subject {
 public:
  NicSubject() {
    nicTest::setList(nicTest::header());
    loop = std::async(std::launch::async, [this] { nic.startInventory(); });
    EXPECT_TRUE(eventually([this] { return nic.inventoryReady.load(); }));
  }
  qexResourceManager& manager() override { return nic; }
  void makeReady() override { nicTest::setList(std::string(nicTest::header()) + nicTest::row("vmnic1", "Up", "Up")); }
  void finish() override { EXPECT_EQ(loop.wait_for(seconds(60)), std::future_status::ready); }

 private:
  NICResourceManager nic;
  std::future<void> loop;
};

// The Fibre Channel manager builds only on its loop (which makes its data
// collector), and its stop then waits for the loop: the first build is the
// held one.
class FcSubject : public Subject {
 public:
  FcSubject() {
    qexFCTest::editAdapters([](Json::Value& a) {
      a[1]["holdWhile"] = "hold-fc";
      a[1]["holdCall"] = "GetAdapterAttributes";
    });
    qexTest::writeFile(holdFile(), "");
    loop = std::async(std::launch::async, [this] { fc.init(); });
    std::vector<Json::Value> inventory;
    EXPECT_TRUE(eventually([&] { return fc.getInventoryJsonObject(inventory) == 1; })) << "the build is held";
  }
  ~FcSubject() override { release(); }
  qexResourceManager& manager() override { return fc; }
  void makeReady() override { release(); }
  void release() override { std::remove(holdFile().c_str()); }
  void finish() override {
    release();
    EXPECT_EQ(loop.wait_for(seconds(60)), std::future_status::ready);
  }

 private:
  static std::string holdFile() { return qexTest::simDir() + "/hold-fc"; }
  FCResourceManager fc;
  std::future<void> loop;
};

// A refresh on a thread of the test, held inside the NVML stand-in.
class GpuSubject : public Subject {
 public:
  GpuSubject() {
    gputest::setNvml(gputest::gpus(gputest::gpu("0000:AF:00.0", "\"holdWhile\": \"hold-nvml\"")));
    qexTest::writeFile(holdFile(), "");
    build = std::thread([this] { gpu.cacheBuild(); });
    std::vector<Json::Value> inventory;
    EXPECT_TRUE(eventually([&] { return gpu.getInventoryJsonObject(inventory) == 1; })) << "the build is held";
  }
  ~GpuSubject() override { release(); }
  qexResourceManager& manager() override { return gpu; }
  void makeReady() override { release(); }
  void release() override {
    std::remove(holdFile().c_str());
    if (build.joinable()) build.join();
  }

 private:
  static std::string holdFile() { return qexTest::simDir() + "/hold-nvml"; }
  GPUResourceManager gpu{std::make_unique<qexGPUDataCollector>()};
  std::thread build;
};

// The NVMe manager's stop waits for its loop, so the loop runs here and its
// first build is the held one.
class NvmeSubject : public Subject {
 public:
  NvmeSubject() {
    host.set("vmhba8\n", {"0000:d8:00.0", "S64FNE0R501234", "SAMSUNG MZQL21T9HCJR-00A07"});
    host.hold(true);
    loop = std::async(std::launch::async, [this] { nvme.init(); });
    EXPECT_TRUE(host.waitHeld()) << "the first build is held";
  }
  ~NvmeSubject() override { host.hold(false); }
  qexResourceManager& manager() override { return nvme; }
  void makeReady() override { host.hold(false); }
  void release() override { host.hold(false); }
  void finish() override {
    host.hold(false);
    EXPECT_EQ(loop.wait_for(seconds(60)), std::future_status::ready);
  }

 private:
  nvmeTest::FakeNvmeHost host;
  NVMeResourceManager nvme{host};
  std::future<void> loop;
};

struct Row {
  const char* name;
  std::function<std::unique_ptr<Subject>()> make;
};

template <typename T>
Row row(const char* name) {
  return {name, [] { return std::unique_ptr<Subject>(new T()); }};
}

class Liveness : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override { subject = GetParam().make(); }
  void TearDown() override {
    stop();
    if (subject) subject->finish();
  }
  // The stop on a thread of its own: some managers wait there for a build.
  void stop() {
    if (stopped.valid()) return;
    qexResourceManager* manager = &subject->manager();
    stopped = std::async(std::launch::async, [manager] { manager->stopResourceManagerJob(); });
  }
  std::future<bool> askIsRunning() {
    qexResourceManager* manager = &subject->manager();
    return std::async(std::launch::async, [manager] { return manager->isRunning(); });
  }

  std::unique_ptr<Subject> subject;
  std::future<void> stopped;
};

TEST_P(Liveness, StopEndsAnAnswerUnderWay) {
  std::future<bool> answer = askIsRunning();
  std::this_thread::sleep_for(milliseconds(100));
  const auto stopAt = Clock::now();
  stop();
  // Where the stop does not wait for the manager's build (host, Ethernet,
  // GPU), the manager is asked again before the held GPU build ends.
  std::future<bool> again;
  if (stopped.wait_for(milliseconds(200)) == std::future_status::ready) {
    again = askIsRunning();
    EXPECT_EQ(again.wait_for(milliseconds(500)), std::future_status::ready) << "a stopped manager answers at once";
  }
  subject->release();
  ASSERT_EQ(answer.wait_for(seconds(1)), std::future_status::ready)
      << "the stop cuts the pause short (a pause lasts 3 or 5 s)";
  EXPECT_FALSE(answer.get()) << "a stopped manager is not running";
  EXPECT_LT(Clock::now() - stopAt, seconds(1));
  if (again.valid()) {
    EXPECT_FALSE(again.get()) << "asked again after the stop";
  }
  const auto askedAt = Clock::now();
  EXPECT_FALSE(subject->manager().isRunning()) << "after the stop";
  EXPECT_LT(Clock::now() - askedAt, milliseconds(500)) << "and at once";
  ASSERT_EQ(stopped.wait_for(seconds(60)), std::future_status::ready) << "the stop ended";
}

TEST_P(Liveness, ManagerReadyInsideTheWindowIsRunning) {
  std::future<bool> answer = askIsRunning();
  std::this_thread::sleep_for(milliseconds(100));
  subject->makeReady();
  ASSERT_EQ(answer.wait_for(seconds(20)), std::future_status::ready) << "three checks end within 15 s";
  EXPECT_TRUE(answer.get()) << "a later check found the manager ready";
}

INSTANTIATE_TEST_SUITE_P(Managers, Liveness,
                         ::testing::Values(row<HostSubject>("Host"), row<NicSubject>("Ethernet"),
                                           row<FcSubject>("FibreChannel"), row<GpuSubject>("GPU"),
                                           row<NvmeSubject>("NVMe")),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
