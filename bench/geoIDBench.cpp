// GeoID decoding: the split of a device's GeoID into its fields by the
// platform's layout, on the default host's SMBIOS table and on a large map.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qexUtils.h"

namespace {

// The GeoID map and platform family of the default host, read once.
void useHostTable() {
  static bool done = false;
  if (done) return;
  qexUtils::initializeSMBIOS();
  qexUtils::initGeoIDMap();
  done = true;
}

void BM_GeoIDInfoHost(benchmark::State& state) {
  useHostTable();
  if (qexUtils::getGeoIDInfo("0000:86:00.0").size() != 4) {
    state.SkipWithError("the default host's GeoID did not decode");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(qexUtils::getGeoIDInfo("0000:86:00.0"));
}
BENCHMARK(BM_GeoIDInfoHost);

void BM_GeoIDInfoUnknownAddress(benchmark::State& state) {
  useHostTable();
  for (auto _ : state) benchmark::DoNotOptimize(qexUtils::getGeoIDInfo("0000:d8:00.0"));
}
BENCHMARK(BM_GeoIDInfoUnknownAddress);

// Every address of a map with range(0) devices, decoded in turn.
void BM_GeoIDInfoLargeMap(benchmark::State& state) {
  useHostTable();
  const int count = static_cast<int>(state.range(0));
  std::vector<std::string> addresses;
  for (int i = 0; i < count; ++i) {
    char address[16];
    char geoID[16];
    std::snprintf(address, sizeof address, "%04x:%02x:%02x.0", (i >> 13) & 0xFFFF, (i >> 5) & 0xFF, i & 0x1F);
    std::snprintf(geoID, sizeof geoID, "r%03du%02dp%di%02d", i % 1000, i % 100, i % 2, i % 100);
    qexUtils::geoIDMap[address] = geoID;
    addresses.push_back(address);
  }
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(qexUtils::getGeoIDInfo(addresses[next]));
    next = next + 1 == addresses.size() ? 0 : next + 1;
  }
  state.counters["map_size"] = static_cast<double>(qexUtils::geoIDMap.size());
}
BENCHMARK(BM_GeoIDInfoLargeMap)->Arg(4096);

}  // namespace
