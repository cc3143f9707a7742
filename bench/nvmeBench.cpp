// The NVMe readers on generated tool output of 256 adapters, and one cache
// build of a generated 64-adapter host through the stand-in tools (its time
// and the number of tool runs it takes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "NVMeResourceManager.h"
#include "ioCardsData.h"
#include "qexNvmeToolOutput.h"
#include "qexNvmeVmwareInterface.h"
#include "qexTestHost.h"
#include "qexUtils.h"

namespace {

// Numbering starts at 100, so adapter 0 is vmhba100 and adapter 63 is vmhba163. The listing, the
// fixture names and the index all take the name from here and so agree.
std::string adapter(int i) { return "vmhba" + std::to_string(100 + i); }
std::string pciAddress(int i) {
  char text[16];
  // Two hex digits suffice up to i = 223, which gives ff. makeHost is called for 64 adapters and
  // ends at 5f.
  std::snprintf(text, sizeof text, "0000:%02x:00.0", 0x20 + i);
  return text;
}
// The adapter number and namespace number are both in the name, as in
// t10.NVMe____BENCH_MODEL_7_0002, so a capacity row can be found for one namespace of one adapter.
std::string nsName(int i, int n) { return "t10.NVMe____BENCH_MODEL_" + std::to_string(i) + "_000" + std::to_string(n); }

// One string per output line, with its newline kept; joinLines depends on that.
struct Outputs {
  std::vector<std::string> listing, facts, alias, namespaces, capacity, smart;
};

// Only the listing and the capacity table grow with the adapter count. The other outputs describe
// a single adapter and are read again for each one.
Outputs generate(int adapters) {
  Outputs o;
  o.listing = {"HBA\n", "--------\n"};
  for (int i = 0; i < adapters; ++i) o.listing.push_back(adapter(i) + "\n");
  o.facts = {"   PCIVID: 0x144d\n", "   PCISSVID: 0x144d\n", "   Serial Number: S64FNE0R501234\n",
             "   Model Number: SAMSUNG MZQL21T9HCJR-00A07\n", "   Firmware Revision: GDC5602Q\n",
             "   IEEE OUI Identifier: 002538\n", "   Number of Namespaces: 2\n"};
  o.alias = {"Bus type  Bus address   Alias\n", "--------  ------------  -----\n",
             "pci       0000:d8:00.0  vmhba8\n", "logical   pci#s00000000.d8#0  vmhba8\n"};
  o.namespaces = {"Namespace ID  Status  Device Name\n", "------------  ------  -----------\n"};
  // These rows carry adapter 7's names whichever adapter is being read; makeHost builds its own
  // rows for that reason.
  for (int n = 1; n <= 2; ++n) o.namespaces.push_back(std::to_string(n) + "  Active  " + nsName(7, n) + "\n");
  o.capacity = {"Device  Physical Blocksize  Logical Blocksize  Logical Block Count  Size  Format Type\n"};
  for (int i = 0; i < adapters; ++i) {
    // The columns agree with one another: 1875385008 blocks of 512 bytes are 960197124096 bytes,
    // or 915715 whole MiB. For 256 adapters the table has 512 rows below its header.
    for (int n = 1; n <= 2; ++n) o.capacity.push_back(nsName(i, n) + "  4096  512  1875385008  915715 MiB  512e\n");
  }
  o.smart = {"Available Spare Space Below Threshold: false\n", "Temperature Warning: false\n",
             "NVM Subsystem Reliability Degradation: false\n", "Read Only Mode: false\n",
             "Volatile Memory Backup Device Failure: false\n", "Percentage Used: 3\n", "Power On Hours: 12345\n"};
  return o;
}

// Everything the readers do for one discovery of 256 adapters.
void BM_NvmeReaders256(benchmark::State& state) {
  const int adapters = 256;
  const Outputs o = generate(adapters);
  namespace out = qexNvmeToolOutput;
  for (auto _ : state) {
    // The loop below indexes names by adapter number, so the reader has to return at least as many
    // names as were generated.
    std::vector<std::string> names = out::adapterNames(o.listing);
    int64_t total = 0;
    for (int i = 0; i < adapters; ++i) {
      std::string joined = qexUtils::parseEsxiCommandOutputAsCsv(o.facts);
      benchmark::DoNotOptimize(out::valueOfKey(o.facts, "Model Number"));
      benchmark::DoNotOptimize(out::subsystemVendorId(joined));
      // A fresh flag for each adapter, so nothing carries over from the alias output read before.
      bool header = false;
      benchmark::DoNotOptimize(out::pciAddressFromAlias(o.alias, header));
      std::vector<std::string> spaces;
      out::namespaceNames(o.namespaces, names[static_cast<size_t>(i)], spaces);
      for (int n = 1; n <= 2; ++n) {
        int64_t bytes = 0;
        // The full capacity table is passed in for each namespace, 512 times per iteration. A size
        // joins the total only if it could be read.
        if (out::namespaceBytes(out::capacityTokens(o.capacity, nsName(i, n)), bytes)) out::addCapacity(total, bytes);
      }
      std::vector<std::string> values;
      qexNvmeSmartInfo reading;
      if (out::smartValues(qexUtils::parseEsxiCommandOutputAsCsv(o.smart), values)) {
        out::setSmartReading("S", values, reading);
      }
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["adapters"] = adapters;
}
BENCHMARK(BM_NvmeReaders256)->Unit(benchmark::kMillisecond);

// Adds no separator, since the lines bring their own newlines.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l;
  return text;
}

// A host of 64 add-in adapters: fixtures and an index for the stand-ins,
// and a GeoID for each address so that every adapter counts as add-in.
void makeHost(int adapters) {
  const std::string dir = qexTest::simDir() + "/commands/";
  Outputs o = generate(adapters);
  std::string index;
  for (int i = 0; i < adapters; ++i) {
    const std::string name = adapter(i);
    std::string facts = joinLines(o.facts);
    // Gives each adapter its own serial, SERIAL0 upwards. The searched text is the 14-character
    // serial from generate and must change along with it: if it were not found, replace would
    // throw.
    facts.replace(facts.find("S64FNE0R501234"), 14, "SERIAL" + std::to_string(i));
    qexTest::writeFile(dir + "bench-" + name + "-get.txt", facts);
    qexTest::writeFile(dir + "bench-" + name + "-alias.txt",
                       "Bus type  Bus address   Alias\n--------  ------------  -----\npci       " + pciAddress(i) +
                           "  " + name + "\n");
    // Takes just the two header lines from the generated output and adds rows with this adapter's
    // names, which are the ones the capacity table lists.
    std::vector<std::string> spaces = {o.namespaces[0], o.namespaces[1]};
    for (int n = 1; n <= 2; ++n) spaces.push_back(std::to_string(n) + "  Active  " + nsName(i, n) + "\n");
    qexTest::writeFile(dir + "bench-" + name + "-ns.txt", joinLines(spaces));
    // An index line is the command, a tab and the fixture's file name. With three lines per
    // adapter and three shared ones, 64 adapters make 195.
    index += "localcli nvme device get -A " + name + "\tbench-" + name + "-get.txt\n";
    index += "esxcli device alias get -n " + name + "\tbench-" + name + "-alias.txt\n";
    index += "localcli nvme device namespace list -A " + name + "\tbench-" + name + "-ns.txt\n";
    // The key has to be the same address text as in the alias fixture above, or the adapter would
    // have no GeoID.
    qexUtils::geoIDMap[pciAddress(i)] = "r001u01p1i06";
  }
  qexTest::writeFile(dir + "bench-list.txt", joinLines(o.listing));
  qexTest::writeFile(dir + "bench-capacity.txt", joinLines(o.capacity));
  qexTest::writeFile(dir + "bench-smart.txt", joinLines(o.smart));
  index = "localcli nvme device list\tbench-list.txt\n" + index +
          "localcli nvme device log smart get -A *\tbench-smart.txt\n"
          "localcli storage core device capacity list\tbench-capacity.txt\n";
  qexTest::writeFile(dir + "nvme.index", index);
}

// Counts newlines over the whole log, so the result is a running total and a caller has to
// subtract an earlier reading.
size_t toolRuns() {
  const std::string log = qexTest::readFile(qexTest::simDir() + "/commands.log");
  size_t lines = 0;
  for (char c : log) lines += c == '\n';
  return lines;
}

void BM_NvmeCacheBuild64(benchmark::State& state) {
  const int adapters = 64;
  qexUtils::initializeSMBIOS();
  qexUtils::getPlatformFamily();
  // Runs before makeHost, which then adds the generated addresses to the map.
  qexUtils::initGeoIDMap();
  ioCardsData::getInstance()->loadAndPopulateIOMatrixFromCSV();
  makeHost(adapters);
  NVMeResourceManager manager(*qexNvmeVmwareInterface::getInstance());
  size_t runs = 0;
  for (auto _ : state) {
    const size_t before = toolRuns();
    manager.cacheBuild();
    runs = toolRuns() - before;
  }
  std::vector<Json::Value> out;
  manager.getInventoryJsonObject2(1, out);
  // A pass that lost adapters would look fast, so the figure is rejected unless all 64 are in the
  // inventory.
  if (out.size() != static_cast<size_t>(adapters)) state.SkipWithError("not every adapter was inventoried");
  state.counters["adapters"] = adapters;
  state.counters["tool_runs"] = static_cast<double>(runs);
}
// Real time includes the wait for the tools, which this thread's CPU time leaves out. The single
// iteration measures one build.
BENCHMARK(BM_NvmeCacheBuild64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
