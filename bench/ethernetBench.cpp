// The Ethernet class on a simulated host with many ports: one refresh of a
// generated 512-port NIC list (the list command and its parse, and the parse
// alone), and one cache build of a 64-port host with every per-port query
// (with the processes it starts, from the kernel's last process id; exact
// when the program has a process-id namespace of its own, as bench.sh gives
// it, else other programs can only add to it, so the least of the runs is
// kept).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "NICResourceManager.h"
#include "ioCardsData.h"
#include "qexNICListParser.h"
#include "qexNICVmwareInterface.h"
#include "qexSystemInterfaceFactory.h"
#include "qexTestHost.h"
#include "qexUtils.h"
#include "syscallMark.h"

namespace {

std::string generatedList(int ports) {
  std::string text =
      "Name      PCI Device    Driver  Admin Status  Link Status  Speed  Duplex  MAC Address         MTU   Description\n"
      "--------  ------------  ------  ------------  -----------  -----  ------  -----------------  ----  -----------\n";
  for (int i = 0; i < ports; ++i) {
    char row[256];
    std::snprintf(row, sizeof row,
                  "vmnic%d  0000:5e:00.%d  i40en  Up  %s  10000  Full  3c:fd:fe:b2:%02x:%02x  1500  Intel(R) X710\n", i,
                  i % 2, i % 7 == 0 ? "Down" : "Up", (i >> 8) & 0xff, i & 0xff);
    text += row;
  }
  return text;
}

// The host as the daemon prepares it before the managers start, with a
// NIC list of the given size and a details answer for every port.
void prepareHost(int ports) {
  static bool started = false;
  if (!started) {
    qexUtils::initializeSMBIOS();
    qexUtils::getPlatformFamily();
    qexSystemInterfaceFactory::getSystemInterface()->populateHardwarePCIDetails();
    qexUtils::initGeoIDMap();
    ioCardsData::getInstance()->loadAndPopulateIOMatrixFromCSV();
    started = true;
  }
  const std::string commands = qexTest::simDir() + "/commands";
  qexTest::writeFile(commands + "/network-nic-list.txt", generatedList(ports));
  qexTest::writeFile(commands + "/aa-bench.index", "localcli network nic get -n *\tnetwork-nic-get-vmnic1.txt\n");
}

void BM_NicListRefresh512(benchmark::State& state) {
  prepareHost(512);
  qexNICVmwareInterface* access = qexNICVmwareInterface::getInstance();
  size_t ports = 0;
  for (auto _ : state) {
    std::vector<std::string> names;
    access->populateNICInstances(names);
    ports = names.size();
  }
  if (ports != 512) state.SkipWithError("the generated list did not give 512 ports");
  state.counters["ports"] = static_cast<double>(ports);
}
BENCHMARK(BM_NicListRefresh512)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NicListParse512(benchmark::State& state) {
  const std::string text = generatedList(512);
  for (auto _ : state) {
    std::istringstream in(text);
    std::vector<NICInterfacesDetailsStruct> rows;
    qexNICListParser::parse(in, rows);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_NicListParse512)->Unit(benchmark::kMicrosecond);

long lastProcessId() {
  long id = -1;
  std::ifstream("/proc/sys/kernel/ns_last_pid") >> id;
  return id;
}

void BM_NicCacheBuild64(benchmark::State& state) {
  prepareHost(64);
  NICResourceManager manager;
  long fewest = -1;
  for (auto _ : state) {
    long before = lastProcessId();
    manager.cacheBuild();
    long started = lastProcessId() - before;
    if (before >= 0 && started >= 0 && (fewest < 0 || started < fewest)) fewest = started;
  }
  std::vector<Json::Value> out;
  if (manager.getInventoryJsonObject(out) != 0 || out.size() != 64) state.SkipWithError("no 64-port array built");
  state.counters["ports"] = static_cast<double>(out.size());
  if (fewest >= 0) state.counters["processes"] = static_cast<double>(fewest);
}
BENCHMARK(BM_NicCacheBuild64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The system calls of a build, counted by bench.sh under strace: builds of
// 4 and of 8 ports, each a marked stretch; the difference of the two is the
// cost of 4 ports without what a build costs once.
void BM_NicBuildCalls(benchmark::State& state) {
  const int ports = static_cast<int>(state.range(0));
  prepareHost(ports);
  NICResourceManager manager;
  for (auto _ : state) {
    qexBench::SyscallStretch stretch("nic" + std::to_string(ports));
    manager.cacheBuild();
  }
  std::vector<Json::Value> out;
  if (manager.getInventoryJsonObject(out) != 0 || out.size() != static_cast<size_t>(ports))
    state.SkipWithError("not every port built");
  state.counters["ports"] = static_cast<double>(out.size());
}
BENCHMARK(BM_NicBuildCalls)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
