// Fibre Channel on a simulated host with 32 adapters of one vendor library:
// building the name and PCI-address maps from the ESXi tools, one HBA API
// enumeration, and one cache build (properties, I/O matrix, port state and
// the JSON element of every port).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <list>
#include <memory>
#include <string>

#include "FCDeviceInfo.h"
#include "ioCardsData.h"
#include "qexFCIOMatrixInterface.h"
#include "qexFCVMwareInterface.h"
#include "qexSystemInterfaceFactory.h"
#include "qexTestHost.h"

namespace {

// The map benchmark checks the last adapter by the literals vmhba41 and 31, which follow from this
// count, so change them together. Above 128 adapters the bus number in pciAddress would pass 0xff.
const int kAdapters = 32;

// The last two bytes carry n, high byte first, so each adapter gets its own name: wwn(0x10, 31)
// gives 10:00:00:10:9b:aa:00:1f. The prefix keeps an adapter's node name (0x20) apart from its
// port name (0x10).
std::string wwn(int prefix, int n) {
  char text[32];
  std::snprintf(text, sizeof text, "%02x:00:00:10:9b:aa:%02x:%02x", prefix, n / 256, n % 256);
  return text;
}

// Two adapters share a bus as functions 0 and 1: n = 30 gives 0000:cf:00.0 and n = 31 gives
// 0000:cf:00.1.
std::string pciAddress(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "0000:%02x:00.%x", 0xc0 + n / 2, n % 2);
  return text;
}

// The adapters in hba.json and the tool outputs that name them; the index
// sorts before the default host's own, so its lines win.
void writeHost() {
  std::string commands = qexTest::simDir() + "/commands/";
  std::string index, aliases = "Bus type  Bus address          Alias\n--------  ------------  ------\n", san;
  std::string adapters;
  for (int n = 0; n < kAdapters; ++n) {
    std::string alias = "vmhba" + std::to_string(10 + n);
    // The full list gives a logical bus address here; the PCI address stands only in the answer to
    // the query for a single alias, written next.
    aliases += "pci       s00000000." + std::to_string(n) + "  " + alias + "\n";
    qexTest::writeFile(commands + "fcbench-" + alias + ".txt",
                       "Bus type  Bus address   Alias\n--------  ------------  ------\npci       " + pciAddress(n) +
                           "  " + alias + "\n");
    // An index line is the command, a tab, and the file that holds its answer.
    index += "esxcli device alias get -n " + alias + "\tfcbench-" + alias + ".txt\n";
    san += "Adapter: " + alias + "\n   Port ID: 0A0100\n   Node Name: " + wwn(0x20, n) + "\n   Port Name: " +
           wwn(0x10, n) + "\n\n";
    // The WWNs repeat those of the SAN list above, so the library and the tool output describe the
    // same ports.
    adapters += std::string(n ? "," : "") + "{\"name\":\"bench-" + std::to_string(n) + "\",\"nodeWWN\":\"" +
                wwn(0x20, n) + "\",\"portWWN\":\"" + wwn(0x10, n) +
                "\",\"serial\":\"FC0000\",\"firmware\":\"12.8\",\"optionRom\":\"14.0\",\"ports\":1,\"portState\":2}";
  }
  index += "esxcli device alias list\tfcbench-alias-list.txt\nlocalcli storage san fc list\tfcbench-san.txt\n";
  qexTest::writeFile(commands + "fcbench-alias-list.txt", aliases);
  qexTest::writeFile(commands + "fcbench-san.txt", san);
  qexTest::writeFile(commands + "0-fcbench.index", index);
  qexTest::writeFile(qexTest::simDir() + "/hba.json", "{\"libhba-emulex.so\":{\"adapters\":[" + adapters + "]}}");
}

// The static is set up on the first call, so the benchmarks share one host and one interface
// whichever of them runs first. The host files are written before the PCI details are read and the
// interface is created.
qexFCVMwareInterface& access() {
  static std::unique_ptr<qexFCVMwareInterface> instance = [] {
    writeHost();
    qexSystemInterfaceFactory::getSystemInterface()->populateHardwarePCIDetails();
    ioCardsData::getInstance()->loadAndPopulateIOMatrixFromCSV();
    return std::unique_ptr<qexFCVMwareInterface>(new qexFCVMwareInterface());
  }();
  return *instance;
}

void BM_FCMapBuild(benchmark::State& state) {
  qexFCVMwareInterface& fc = access();
  for (auto _ : state) benchmark::DoNotOptimize(fc.initializeFCMaps());
  std::string address;
  // Aliases start at 10, so vmhba41 is adapter 31. The lookup runs after the timed loop and adds
  // nothing to the figure.
  fc.getFCPCIAddress("vmhba41", address);
  if (address != pciAddress(31)) state.SkipWithError("the maps do not hold the last adapter");
}
BENCHMARK(BM_FCMapBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FCEnumeration(benchmark::State& state) {
  qexFCVMwareInterface& fc = access();
  size_t found = 0;
  for (auto _ : state) {
    // A new list for each pass makes the count that of one enumeration, not a running total.
    std::list<std::string> names;
    fc.populateFCInstances(names);
    found = names.size();
  }
  if (found != kAdapters) state.SkipWithError("not every adapter was enumerated");
  state.counters["entries"] = static_cast<double>(found);
}
BENCHMARK(BM_FCEnumeration)->Unit(benchmark::kMillisecond)->UseRealTime();

// What one cache build does for every port, on the enumeration it starts with.
void BM_FCCacheBuild(benchmark::State& state) {
  qexFCVMwareInterface& fc = access();
  qexFCIOMatrixInterface matrix;
  size_t elements = 0;
  for (auto _ : state) {
    std::list<std::string> names;
    fc.populateFCInstances(names);
    std::list<Json::Value> inventory;
    for (const std::string& name : names) {
      FCDeviceInfo record;
      fc.fetchFCProperties(name, record);
      matrix.supplementAdditionalFCProperties(record);
      fc.discoverFCStatusInfo(name, record);
      // The element is taken from the record only after the three calls above have worked on it;
      // the two status texts are then set from the record's state and health codes.
      Json::Value element = record.getFCDeviceInfoJson();
      element["Status"]["State"] = qexResourceStateMap[record.status.state];
      element["Status"]["Health"] = qexResourceHealthMap[record.status.health];
      inventory.push_back(element);
    }
    elements = inventory.size();
  }
  if (elements != kAdapters) state.SkipWithError("not every port was built");
  state.counters["entries"] = static_cast<double>(elements);
}
BENCHMARK(BM_FCCacheBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
