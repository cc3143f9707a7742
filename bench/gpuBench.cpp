// One GPU cache build with 16 generated GPUs on the NVML stand-in of the
// simulated host: the library calls, PCI identities, locations, the
// I/O-matrix supplement and the JSON objects, as the manager's loop runs it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "GPUResourceManager.h"
#include "ioCardsData.h"
#include "qexSystemInterfaceFactory.h"
#include "qexTestHost.h"
#include "qexUtils.h"

namespace {

constexpr int kGpus = 16;

void writeScenario() {
  std::string gpus;
  for (int i = 0; i < kGpus; ++i) {
    char busId[16];
    std::snprintf(busId, sizeof busId, "0000:%02X:00.0", 0x40 + i);
    gpus += std::string(i ? "," : "") + "{\"busId\": \"" + busId + "\", \"name\": \"Tesla T4\", \"serial\": \"13245200" +
            std::to_string(10000 + i) + "\", \"maxClock\": 1590}";
  }
  qexTest::writeFile(qexTest::simDir() + "/nvml.json", "{\"gpus\": [" + gpus + "]}");
}

void prepareHost() {
  qexUtils::initializeSMBIOS();
  qexOSInterface* os = qexSystemInterfaceFactory::getSystemInterface();
  os->Initialize();
  os->populateHardwarePCIDetails();
  qexUtils::initGeoIDMap();
  ioCardsData::getInstance()->loadAndPopulateIOMatrixFromCSV();
}

void BM_GPUCacheBuild16(benchmark::State& state) {
  static const bool prepared = (prepareHost(), writeScenario(), true);
  (void)prepared;
  GPUResourceManager manager(std::make_unique<qexGPUDataCollector>());
  for (auto _ : state) manager.cacheBuild();
  std::vector<Json::Value> out;
  if (manager.getInventoryJsonObject(out) != 0 || out.size() != kGpus) state.SkipWithError("16 GPUs not built");
  state.counters["entries"] = static_cast<double>(out.size());
}
BENCHMARK(BM_GPUCacheBuild16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
