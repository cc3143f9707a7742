// The plain SAS/SATA adapters' cache build (factory discovery, controller
// records, drives) and poll pass on a generated host of 16 adapters with 64
// drives each. The drives are answered by qex-sim-drives in a process of its
// own, so the CPU time is the daemon side's.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qexStorageController.h"
#include "qexStorageControllerFactory.h"
#include "qexStorageNotifier.h"
#include "qexTestHost.h"
#include "syscallMark.h"

namespace {

constexpr int kAdapters = 16;
constexpr int kDrivesEach = 64;

void makeDirs(const std::string& path) {
  for (size_t at = 1; (at = path.find('/', at)) != std::string::npos; at++) mkdir(path.substr(0, at).c_str(), 0755);
  mkdir(path.c_str(), 0755);
}

void file(const std::string& path, const std::string& text) { qexTest::writeFile(path, text); }

void link(const std::string& target, const std::string& path) {
  unlink(path.c_str());
  if (symlink(target.c_str(), path.c_str()) != 0) std::perror(path.c_str());
}

char hex(int v) { return "0123456789abcdef"[v & 15]; }

// The SCSI host of adapter a, below its PCI function.
std::string adapterPath(int a) {
  std::string bus = std::string(1, hex((a + 0x40) >> 4)) + hex(a + 0x40);
  return "/sys/devices/pci0000:" + bus + "/0000:" + bus + ":00.0/host" + std::to_string(100 + a);
}

std::string scsiId(int a, int d) { return std::to_string(100 + a) + ":0:" + std::to_string(d) + ":0"; }

// The block device name of drive n of the host (sda, sdb, ..., sdaa, ...).
std::string blockName(int n) {
  std::string letters;
  for (n++; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('a' + (n - 1) % 26));
  return "sd" + letters;
}

// One adapter at bus b below its own root port, one SCSI host, its drives;
// the host sees it once linkAdapter has entered it in /sys/class.
void adapter(const std::string& root, const std::string& models, int a) {
  std::string host = adapterPath(a), dev = host.substr(0, host.rfind('/'));
  makeDirs(root + dev);
  file(root + dev + "/vendor", "0x1000\n");
  file(root + dev + "/device", "0x0097\n");
  file(root + dev + "/subsystem_vendor", "0x1734\n");
  file(root + dev + "/subsystem_device", "0x1212\n");
  int h = 100 + a;
  std::string sh = host + "/scsi_host/host" + std::to_string(h);
  makeDirs(root + sh);
  file(root + sh + "/state", "running\n");
  file(root + sh + "/proc_name", "mpt3sas\n");
  file(root + sh + "/board_tracer", "BENCH" + std::to_string(a) + "\n");
  file(root + sh + "/firmware_revision", "16.00.01.00\n");
  link("../../../host" + std::to_string(h), root + sh + "/device");
  for (int d = 0; d < kDrivesEach; d++) {
    std::string id = scsiId(a, d);
    std::string sg = "sg" + std::to_string(1000 + a * kDrivesEach + d);
    std::string sd = host + "/target" + std::to_string(h) + ":0:" + std::to_string(d) + "/" + id;
    makeDirs(root + sd + "/scsi_device/" + id);
    makeDirs(root + sd + "/scsi_generic/" + sg);
    std::string block = blockName(a * kDrivesEach + d);
    makeDirs(root + sd + "/block/" + block);
    file(root + sd + "/model", "ST600MM0009     \n");
    file(root + sd + "/vendor", "SEAGATE \n");
    file(root + sd + "/rev", "N003\n");
    file(root + sd + "/type", "0\n");
    file(root + sd + "/block/" + block + "/size", "1172123568\n");
    std::string serial = "WAF" + std::to_string(a * kDrivesEach + d);
    serial.resize(20, ' ');
    file(root + sd + "/vpd_pg80", std::string("\x00\x80\x00\x14", 4) + serial);
    link("../../../" + id, root + sd + "/scsi_device/" + id + "/device");
    file(models + "/" + sg + ".json", "{ \"node\": \"/dev/" + sg + "\", \"base\": \"../drives/sas-hdd-sg0.json\" }\n");
  }
}

void linkAdapter(const std::string& root, int a) {
  std::string h = std::to_string(100 + a), host = adapterPath(a).substr(std::string("/sys/devices").size());
  makeDirs(root + "/sys/class/scsi_host");
  makeDirs(root + "/sys/class/scsi_device");
  makeDirs(root + "/sys/class/scsi_generic");
  makeDirs(root + "/sys/class/block");
  link("../../devices" + host + "/scsi_host/host" + h, root + "/sys/class/scsi_host/host" + h);
  for (int d = 0; d < kDrivesEach; d++) {
    std::string id = scsiId(a, d), sd = "../../devices" + host + "/target" + h + ":0:" + std::to_string(d) + "/" + id;
    std::string sg = "sg" + std::to_string(1000 + a * kDrivesEach + d), block = blockName(a * kDrivesEach + d);
    link(sd + "/scsi_device/" + id, root + "/sys/class/scsi_device/" + id);
    link(sd + "/scsi_generic/" + sg, root + "/sys/class/scsi_generic/" + sg);
    link(sd + "/block/" + block, root + "/sys/class/block/" + block);
  }
}

// The generated host and its drive server, for the whole program.
struct GeneratedHost {
  pid_t server = -1;
  int linked = 0;
  // The first n adapters are seen.
  void show(int n) {
    for (; linked < n; linked++) linkAdapter(qexTest::hostRoot(), linked);
  }
  GeneratedHost() {
    std::string root = qexTest::hostRoot(), models = qexTest::simDir() + "/bench-drives";
    makeDirs(models);
    for (int a = 0; a < kAdapters; a++) adapter(root, models, a);
    server = fork();
    if (server == 0) {
      execlp("qex-sim-drives", "qex-sim-drives", "--models", models.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    std::string last = root + "/dev/sg" + std::to_string(1000 + kAdapters * kDrivesEach - 1);
    for (int i = 0; i < 300 && access(last.c_str(), F_OK) != 0; i++) usleep(20000);
  }
  ~GeneratedHost() {
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
  }
};

GeneratedHost& host(int adapters = kAdapters) {
  static GeneratedHost h;
  h.show(adapters);
  return h;
}

struct Built {
  std::vector<IqexStorageController*> list;
  size_t drives = 0;
};

Built build(qexStorageControllerFactory& f) {
  Built b;
  f.discoverControllers(b.list);
  for (auto* c : b.list) {
    qexStorageControllerInfo info;
    std::vector<qexDiskInfo> drives;
    c->discoverInventory(info);
    c->discoverPhysicalDiskInventory(drives);
    b.drives += drives.size();
    c->enableEvents();
  }
  return b;
}

void release(Built& b) {
  for (auto* c : b.list) c->release();
}

// Nothing leaves the process: events, rebuild and push requests are dropped.
struct QuietNotifier {
  QuietNotifier() {
    qexStorageNotifierSink s;
    s.event = [](int, const std::string&, bool, qexInventoryBase&) {};
    s.invalidate = [] {};
    s.pushOnBuild = [] {};
    s.modelSupported = [](uint32_t, uint32_t) { return false; };
    saved = qexStorageNotifier::setSink(s);
  }
  ~QuietNotifier() { qexStorageNotifier::setSink(saved); }
  qexStorageNotifierSink saved;
};

// The system calls of a build and of a poll pass, counted by bench.sh under
// strace: a few builds and passes of 4 adapters (256 drives), each a marked
// stretch (the first build warms what later builds reuse). Registered first,
// so that the run that counts them sees only those 4 adapters.
void BM_GenericBuildCalls(benchmark::State& state) {
  host(static_cast<int>(state.range(0)));
  QuietNotifier quiet;
  qexStorageControllerFactory factory("BENCH");
  size_t drives = 0;
  for (auto _ : state) {
    qexBench::SyscallStretch stretch("build");
    Built b = build(factory);
    drives = b.drives;
    release(b);
  }
  factory.shutdownFactory();
  state.counters["drives"] = static_cast<double>(drives);
}
BENCHMARK(BM_GenericBuildCalls)->Arg(kAdapters / 4)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_GenericPollCalls(benchmark::State& state) {
  host(static_cast<int>(state.range(0)));
  QuietNotifier quiet;
  qexStorageControllerFactory factory("BENCH");
  Built b = build(factory);
  for (auto _ : state) {
    qexBench::SyscallStretch stretch("poll");
    factory.poll();
    for (auto* c : b.list) c->poll();
  }
  state.counters["drives"] = static_cast<double>(b.drives);
  release(b);
  factory.shutdownFactory();
}
BENCHMARK(BM_GenericPollCalls)->Arg(kAdapters / 4)->Iterations(3)->Unit(benchmark::kMillisecond);

// Run with a quarter and with all of the adapters: the cost per drive of
// the two shows how the walk grows.
void BM_GenericCacheBuild(benchmark::State& state) {
  host(static_cast<int>(state.range(0)));
  QuietNotifier quiet;
  qexStorageControllerFactory factory("BENCH");
  size_t drives = 0, controllers = 0;
  for (auto _ : state) {
    Built b = build(factory);
    drives = b.drives;
    controllers = b.list.size();
    release(b);
  }
  factory.shutdownFactory();
  state.counters["controllers"] = static_cast<double>(controllers);
  state.counters["drives"] = static_cast<double>(drives);
}
BENCHMARK(BM_GenericCacheBuild)->Arg(kAdapters / 4)->Arg(kAdapters)->Unit(benchmark::kMillisecond);

void BM_GenericPollPass(benchmark::State& state) {
  host();
  QuietNotifier quiet;
  qexStorageControllerFactory factory("BENCH");
  Built b = build(factory);
  for (auto _ : state) {
    factory.poll();
    for (auto* c : b.list) c->poll();
  }
  state.counters["controllers"] = static_cast<double>(b.list.size());
  state.counters["drives"] = static_cast<double>(b.drives);
  release(b);
  factory.shutdownFactory();
}
BENCHMARK(BM_GenericPollPass)->Unit(benchmark::kMillisecond);

}  // namespace
