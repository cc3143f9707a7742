// The inventory document: gathering {"HostDataCollection": {...}} from
// managers that hand out large canned lists, writing it as one line (also
// with a non-ASCII model in every entry, and the writer alone without the
// line's valid-UTF-8 read), and cutting it into RMC CLI frames for an RMC
// that answers at once.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "IPMIUtils.h"
#include "benchRmc.h"
#include "qexJsonAggregator.h"
#include "qexCannedManager.h"
#include "qexDeviceText.h"
#include "qexModuleNameMap.h"

namespace {

using qexTest::CannedManager;

// A device entry of about the shape and size the device managers produce.
Json::Value device(const std::string& kind, int i, bool nonAscii = false) {
  const std::string n = std::to_string(i);
  Json::Value v;
  v["Id"] = kind + n;
  v["Name"] = kind + " device " + n;
  v["Manufacturer"] = "Intel Corporation";
  v["Model"] = nonAscii ? "Ethernet Controller X710 \xE2\x80\x93 10GbE SFP+"  // an en dash
                       : "Ethernet Controller X710 for 10GbE SFP+";
  v["SerialNumber"] = "SN" + std::string(10 - n.size(), '0') + n;
  v["PartNumber"] = "A3C40190";
  v["FirmwareVersion"] = "8.50 0x8000b6e5 1.3179.0";
  v["DriverVersion"] = "2.1.5.0";
  v["PCIAddress"] = "0000:3b:00." + std::to_string(i % 8);
  v["Status"]["State"] = "Enabled";
  v["Status"]["Health"] = "OK";
  v["Location"]["PartLocation"]["ServiceLabel"] = "r001u01p0i0" + std::to_string(i % 10);
  v["Location"]["PartLocation"]["LocationOrdinalValue"] = i % 10;
  v["CapacityBytes"] = static_cast<Json::UInt64>(960197124096ULL + static_cast<unsigned>(i));
  return v;
}

std::vector<Json::Value> devices(const std::string& kind, int count, bool nonAscii = false) {
  std::vector<Json::Value> out;
  for (int i = 0; i < count; ++i) out.push_back(device(kind, i, nonAscii));
  return out;
}

// Every gathered list holds count entries.
struct CannedHost {
  explicit CannedHost(int count, bool nonAscii = false) {
    managers[MODULE_FIBRE_CHANNEL_DEVICES].plain = devices("FC", count, nonAscii);
    managers[MODULE_HOST_OS_INFO].plain = {device("Host", 0, nonAscii)};
    managers[MODULE_STORAGE_CONTROLLERS].byKind = {{1, devices("SASC", count, nonAscii)},
                                                   {2, devices("SASD", count, nonAscii)},
                                                   {3, devices("Vol", count, nonAscii)},
                                                   {4, devices("Encl", count, nonAscii)}};
    managers[MODULE_ETHERNET_DEVICES].plain = devices("NIC", count, nonAscii);
    managers[MODULE_NVME_CONTROLLERS].byKind = {{1, devices("NVMeC", count, nonAscii)},
                                                {2, devices("NVMeD", count, nonAscii)}};
    managers[MODULE_GPU_DEVICES].plain = devices("GPU", count, nonAscii);
  }
  qexJsonAggregator::ManagerLookup lookup() {
    return [this](int id) -> qexResourceManager* { return id >= 0 && id <= 5 ? &managers[id] : nullptr; };
  }
  Json::Value document() {
    Json::Value doc;
    doc["HostDataCollection"] = qexJsonAggregator::getInstance()->collectInventory(lookup());
    return doc;
  }
  CannedManager managers[6];
};

void setDocumentCounters(benchmark::State& state, const std::string& text) {
  state.counters["doc_bytes"] = static_cast<double>(text.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_CollectInventory(benchmark::State& state) {
  CannedHost host(static_cast<int>(state.range(0)));
  auto lookup = host.lookup();
  for (auto _ : state) {
    Json::Value doc = qexJsonAggregator::getInstance()->collectInventory(lookup);
    benchmark::DoNotOptimize(doc);
  }
  state.counters["entries"] = static_cast<double>(8 * state.range(0) + 1);
}
BENCHMARK(BM_CollectInventory)->Arg(16)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);

// The inventory line of a canned host; with nonAscii every entry's model
// holds a character above U+007F, so the line is rewritten with its escapes.
void writeInventoryLine(benchmark::State& state, bool nonAscii) {
  CannedHost host(static_cast<int>(state.range(0)), nonAscii);
  const Json::Value doc = host.document();
  std::string text;
  for (auto _ : state) {
    text = qexDeviceText::documentLine(doc);  // the line the aggregator sends
    benchmark::DoNotOptimize(text.data());
  }
  setDocumentCounters(state, text);
}

void BM_WriteInventoryLine(benchmark::State& state) { writeInventoryLine(state, false); }
BENCHMARK(BM_WriteInventoryLine)->Arg(16)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_WriteInventoryLineNonAscii(benchmark::State& state) { writeInventoryLine(state, true); }
BENCHMARK(BM_WriteInventoryLineNonAscii)->Arg(16)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);

// The writer alone, without the line's valid-UTF-8 read: what the line
// costs beyond it is that read.
void BM_WriterAlone(benchmark::State& state) {
  CannedHost host(static_cast<int>(state.range(0)));
  const Json::Value doc = host.document();
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  std::string text;
  for (auto _ : state) {
    text = Json::writeString(writer, doc);
    benchmark::DoNotOptimize(text.data());
  }
  setDocumentCounters(state, text);
}
BENCHMARK(BM_WriterAlone)->Arg(16)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);

// Frames of one "WriteInventory" command; the RMC stops each transfer on its
// last frame, so the command's closing pause is not part of the figure.
void BM_FrameInventory(benchmark::State& state) {
  CannedHost host(static_cast<int>(state.range(0)));
  const std::string text = qexDeviceText::documentLine(host.document());
  qexBench::BenchRmc rmc;
  if (!rmc.ready()) {
    state.SkipWithError("cannot serve the simulated IPMI device");
    return;
  }
  ipmi::IPMIUtils device;
  if (!device.isIpmiChannelInitialized()) {
    state.SkipWithError("cannot open the simulated IPMI device");
    return;
  }
  const uint64_t before = rmc.frames();
  for (auto _ : state) {
    uint8_t transferStatus = 0;
    uint8_t exitStatus = 0;
    int rc = device.RMC_CLI_Exec("WriteInventory", text, &transferStatus, &exitStatus);
    if (rc != 1 || transferStatus != 3) {
      state.SkipWithError("transfer did not run to its last frame");
      break;
    }
  }
  const double frames = static_cast<double>(rmc.frames() - before);
  state.counters["frames"] = frames / static_cast<double>(state.iterations());
  state.counters["per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  setDocumentCounters(state, text);
}
BENCHMARK(BM_FrameInventory)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
