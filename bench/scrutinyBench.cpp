// UBM backplanes through the Scrutiny stand-in (loaded by the binding, as on
// a host): one discovery-cache rebuild for 8 Gen3 MegaRAID controllers with
// a backplane on each of 4 I2C buses, and the FRU image decoders.
#include <benchmark/benchmark.h>

#include <json/json.h>

#include <cstdio>
#include <string>

#include "qexScrutinyInterface.h"
#include "qexSimScrutiny.h"
#include "qexTestHost.h"
#include "qexUBMUtils.h"

namespace {

constexpr int kControllers = 8;
// Four buses on 8 controllers make 32 backplanes.
constexpr int kBuses[] = {3, 5, 6, 7};

// Only the serial depends on the box: box 4 gives QJBP31000004. The bay list has to hold as many
// entries as bayCount says, here bays 1 to 8.
Json::Value fru(int box) {
  Json::Value f(Json::objectValue);
  f["manufacturer"] = "OZR";
  f["product"] = "UBM BP 8x2.5";
  f["part"] = "3C53-UBM8-0010";
  f["version"] = "A1";
  f["serial"] = "QJBP3100000" + std::to_string(box);
  f["bayCount"] = 8;
  for (int bay = 1; bay <= 8; ++bay) f["bays"].append(bay);
  return f;
}

Json::Value scenario() {
  Json::Value root(Json::objectValue);
  root["scrutiny"]["quiet"] = true;
  for (int c = 0; c < kControllers; ++c) {
    Json::Value ctrl(Json::objectValue);
    char pci[16];
    std::snprintf(pci, sizeof pci, "0000:%02x:00.0", 0x18 + c);
    ctrl["id"] = c;
    ctrl["serial"] = "SKBENCH" + std::to_string(c);
    ctrl["chipset"] = "0x10E21000";
    ctrl["board"] = "0x40001000";
    ctrl["pci"] = pci;
    // Boxes are numbered from 1 in the order of kBuses, starting again for each controller: bus 3
    // is box 1 and bus 7 is box 4.
    int box = 1;
    for (int bus : kBuses) {
      // The bus goes into the page's list as a number and keys its backplane as text, so both have
      // to come from the same value.
      ctrl["scrutiny"]["page43"]["buses"].append(bus);
      Json::Value& b = ctrl["scrutiny"]["buses"][std::to_string(bus)];
      b["ubm"]["vendor"] = "0x1734";
      b["ubm"]["deviceCode"] = 3;
      b["ubm"]["image"] = "1.12";
      b["ubm"]["box"] = box;
      b["ubm"]["state"] = 3;
      // The increment comes last, so the ubm entry and the FRU of one bus share a box number.
      b["fru"] = fru(box++);
    }
    root["controllers"].append(ctrl);
  }
  return root;
}

void BM_ScrutinyCacheBuild(benchmark::State& state) {
  Json::StreamWriterBuilder w;
  // Written before initialize, so that the scenario is in place when the library is loaded.
  qexTest::writeFile(qexTest::simDir() + "/megaraid.json", Json::writeString(w, scenario()));
  qexScrutinyInterface* qsi = qexScrutinyInterface::getInstance();
  if (!qsi->initialize(nullptr)) {
    state.SkipWithError("Scrutiny stand-in not loaded");
    return;
  }
  for (auto _ : state) qsi->cacheBuild();
  // This address is controller 0, bus 0x18. The list has to be given back through releaseAll, so
  // its size is read first.
  auto segments = qsi->getEnclosureSegmentList("0000:18:00.0");
  state.counters["segments"] = static_cast<double>(segments.size());
  qsiReleaseGuard<qsiEnclosureSegmentInfo>::releaseAll(segments);
}
BENCHMARK(BM_ScrutinyCacheBuild)->Unit(benchmark::kMillisecond);

void BM_FruFields(benchmark::State& state) {
  // The image is built once outside the loop, leaving only the decoding in the time. One iteration
  // reads four fields.
  std::vector<uint8_t> image = qexSimScrutiny::fruImage(fru(1));
  std::string text;
  for (auto _ : state)
    for (size_t field : {1, 2, 3, 5}) {
      qexUBMUtils::extractFRUDataFromIPMIProductInfoArea(image.data(), image.size(), field, text);
      benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FruFields);

void BM_FruPortRoutes(benchmark::State& state) {
  std::vector<uint8_t> image = qexSimScrutiny::fruImage(fru(1));
  // Reused across iterations, so a pass does not start with a new vector.
  std::vector<qexUBMUtils::UBM_PORT_ROUTE_INFO_DESCRIPTOR> list;
  for (auto _ : state) {
    qexUBMUtils::extractUBMPortRouteInfoDescriptors(image.data(), image.size(), list);
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_FruPortRoutes);

}  // namespace
