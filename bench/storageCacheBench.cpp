// One storage cache build of the SAS resource manager from test-kit
// controllers (16 controllers with 64 drives each, 64 volumes, 32 backplane
// segments), and one inventory query of its arrays.
#include <benchmark/benchmark.h>

#include <string>

#include "SASResourceManager.h"
#include "kit/qexFakeStorage.h"

namespace {

using qexTest::FakeController;
using qexTest::FakeFactory;

// Both benchmarks fill a fake factory through Setup, register it for the run with
// FactoryListScope, and then drive the SASResourceManager singleton. The first times repeated
// rebuilds of its cache; the second builds once, untimed, and times reads of it. Since the manager
// is shared by both, each builds from its own factory before it queries.
constexpr int kControllers = 16;
constexpr int kDrivesEach = 64;
constexpr int kVolumesEach = 4;
constexpr int kSegmentsEach = 2;

// The controller must already have its PCI location, which goes into the description and the
// enclosures. Each vector is resized before its loop because the loops write by index.
void fill(FakeController* c, int index) {
  const std::string n = std::to_string(index);
  c->record.setModel("PSAS CP400i SAS Controller");
  c->record.setSerialNumber("QTF3SAS" + n);
  c->record.setFirmwareVersion("16.00.10.00");
  c->record.setDescription("PCI " + c->getPciLocation() + " r001u01p0i01");
  c->record.setPhysicalLocation("0001000100010001");
  c->drives.resize(kDrivesEach);
  for (int d = 0; d < kDrivesEach; ++d) {
    qexDiskInfo& drive = c->drives[static_cast<size_t>(d)];
    drive.setSerialNumber("WAF" + n + "-" + std::to_string(d));
    drive.setModel("ST600MM0009");
    drive.setCapacityBytes(600127266816ull);
    drive.setProtocol("SAS");
    drive.setMediaType("HDD");
    drive.setSlot(std::to_string(d));
    drive.setPhysicalLocation("0001000100020003");
  }
  c->volumes.resize(kVolumesEach);
  for (int v = 0; v < kVolumesEach; ++v) {
    qexLogicalDiskInfo& volume = c->volumes[static_cast<size_t>(v)];
    // The last digit is the volume, so names stay distinct only up to ten volumes per controller:
    // with more, controller 1 volume 10 and controller 11 volume 0 would both end in 110.
    volume.setDurableName("600605B00C70BA40" + n + std::to_string(v));
    volume.setRAIDLevel("RAID1");
    for (int m = 0; m < 2; ++m) {
      // Must match the drive serials above: volume 3 of controller 0 takes WAF0-6 and WAF0-7.
      // Drives 8 to 63 belong to no volume.
      std::string member = "WAF" + n + "-" + std::to_string(2 * v + m);
      volume.addPhysicalDisk(member);
    }
  }
  c->enclosures.resize(kSegmentsEach);
  for (int s = 0; s < kSegmentsEach; ++s) {
    qexStorageEnclosureInfo& e = c->enclosures[static_cast<size_t>(s)];
    e.setSerialNumber("BP" + n + "-" + std::to_string(s));
    e.setModel("8 SFF backplane");
    e.setBayCount(8);
    e.setControllerPCILocation(c->getPciLocation());
    e.setEnclosureType(QEX_ENCLOSURE_TYPE_CHASSIS_BACKPLANE);
  }
}

struct Setup {
  FakeFactory factory;
  Setup() {
    for (int i = 0; i < kControllers; ++i) {
      char pci[16];
      // Buses run from 3b to 4a, one per controller.
      std::snprintf(pci, sizeof pci, "0000:%02x:00.0", 0x3b + i);
      fill(factory.add(0x00971000, 0x12121734, pci), i);
    }
  }
};

void BM_StorageCacheBuild(benchmark::State& state) {
  Setup setup;
  // Declared after setup, so it is destroyed before the factory it points to.
  qexTest::FactoryListScope scope({&setup.factory});
  SASResourceManager* sas = SASResourceManager::getInstance();
  for (auto _ : state) sas->cacheBuild();
  std::vector<Json::Value> drives;
  sas->getInventoryJsonObject2(2, drives);
  state.counters["entries"] = static_cast<double>(drives.size());
}
BENCHMARK(BM_StorageCacheBuild)->Unit(benchmark::kMillisecond);

void BM_StorageInventoryQuery(benchmark::State& state) {
  Setup setup;
  qexTest::FactoryListScope scope({&setup.factory});
  SASResourceManager* sas = SASResourceManager::getInstance();
  sas->cacheBuild();
  size_t entries = 0;
  for (auto _ : state) {
    // Reset each pass, so the counter shows one pass over the four kinds, not a running sum.
    entries = 0;
    for (int kind = 1; kind <= 4; ++kind) {
      std::vector<Json::Value> list;
      sas->getInventoryJsonObject2(kind, list);
      entries += list.size();
    }
    benchmark::DoNotOptimize(entries);
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_StorageInventoryQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
