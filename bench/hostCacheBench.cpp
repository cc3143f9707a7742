// The host resource manager's cache build on the simulated host: host and OS
// facts, the esxtop memory probe and the JSON document, as the manager's
// refresh loop runs it.
#include <benchmark/benchmark.h>

#include <vector>

#include "HostResourceManager.h"

namespace {

void BM_HostCacheBuild(benchmark::State& state) {
  HostResourceManager manager;
  for (auto _ : state) manager.cacheBuild();
  std::vector<Json::Value> out;
  if (manager.getInventoryJsonObject(out) != 0 || out.size() != 1) state.SkipWithError("no host document built");
}
BENCHMARK(BM_HostCacheBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the aggregator takes from the manager for each push.
void BM_HostInventoryCopy(benchmark::State& state) {
  HostResourceManager manager;
  manager.cacheBuild();
  for (auto _ : state) {
    std::vector<Json::Value> out;
    manager.getInventoryJsonObject(out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_HostInventoryCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
