// MegaRAID on a large simulated host: 8 controllers with 240 drives each
// (and 8 volumes each) behind the storelib stand-in's simulated controllers,
// answered in-process. One storelib cache build ("All"), and one storage
// cache build of the SAS resource manager through the MegaRAID factory. One
// drive event from storelib's callback to the controller's analysis: the
// dispatch rebuilds the whole cache once per controller to find the
// event's controller.
#include <benchmark/benchmark.h>

#include <string>

#include "SASResourceManager.h"
#include "kit/qexFakeStorage.h"
#include "qexMegaRAIDController.h"
#include "qexMegaRAIDControllerFactory.h"
#include "qexMegaRAIDEventDispatch.h"
#include "qexSASLSIEvent.h"
#include "qexStorageNotifier.h"
#include "qexSimStorelib.h"
#include "qexStoreLibInterface.h"
#include "qexTestHost.h"

namespace {

// The scenario's controller loop and rebuildsPerIteration both use this count, so a change alters
// the host and the arithmetic together. Controller ids run from 0 to 7.
constexpr int kControllers = 8;
constexpr int kDrivesEach = 240;
constexpr int kVolumesEach = 8;

// Set by Setup to its own storelib member, because entry is a plain function with no state to
// carry it. A storelib command may therefore only be issued while a Setup is in scope.
qexSimStorelib* sim = nullptr;
// Drive-list commands seen: every rebuild of the drive tables ("All" or a
// drive event's) lists the drives of each controller once.
int driveLists = 0;

// Counts the drive-list commands on their way through and hands the parameter on unchanged,
// returning the simulator's own result. The null test guards the counting only; a null parameter
// still reaches process. The note is dropped.
extern "C" uint32_t entry(_SL_LIB_CMD_PARAM_T* param) {
  if (param && param->cmdType == 1 && param->cmd == 4) ++driveLists;
  Json::Value note;
  return sim->process(param, note);
}

// Whole drive-table rebuilds per iteration.
double rebuildsPerIteration(const benchmark::State& state) {
  // With 8 controllers, 16 drive lists over 2 iterations give 16 / 8 / 2 = 1 rebuild per
  // iteration. Zero iterations give 0 instead of a division by zero. The caller has to zero
  // driveLists just before its timed loop.
  double iterations = static_cast<double>(state.iterations());
  return iterations > 0 ? static_cast<double>(driveLists) / kControllers / iterations : 0.0;
}

Json::Value scenario() {
  qexTest::writeFile(qexTest::simDir() + "/drives/bench-hdd.json", R"({ "answers": [
    { "cdb": "12 00", "data": "00 00 06 12 5b 00 10 02", "length": 96,
      "patch": [ { "at": 8, "ascii": "SEAGATE ST1200MM0009    N003" }, { "at": 36, "ascii": "WFKBENCH" } ] } ] })");
  Json::Value root(Json::objectValue);
  for (int c = 0; c < kControllers; ++c) {
    Json::Value ctrl(Json::objectValue);
    char pci[16];
    // The bus byte follows the controller number: 0x18 for controller 0 up to 0x1f for controller
    // 7. The text takes 12 characters and its terminator, which fits the 16 bytes.
    std::snprintf(pci, sizeof pci, "0000:%02x:00.0", 0x18 + c);
    ctrl["id"] = c;
    ctrl["serial"] = "SKBENCH" + std::to_string(c);
    ctrl["firmware"] = "52.26.0-5179";
    ctrl["chipset"] = "0x10E21000";
    ctrl["board"] = "0x40001000";
    ctrl["pci"] = pci;
    ctrl["connectors"].append("C0.0");
    Json::Value phy(Json::objectValue);
    phy["port"] = 0;
    phy["connector"] = 0;
    ctrl["phys"].append(phy);
    for (int d = 0; d < kDrivesEach; ++d) {
      Json::Value drive(Json::objectValue);
      drive["deviceId"] = d;
      // Drives fill enclosures of 60 slots: drive 5 is enclosure 250 slot 5, and drive 239 is
      // enclosure 253 slot 59. BM_MegaRAIDDriveEvent relies on this layout for the drive it names.
      drive["enclosure"] = 250 + d / 60;
      drive["slot"] = d % 60;
      drive["model"] = "drives/bench-hdd.json";
      drive["blocks"] = 2343174144u;
      drive["sasAddress"].append("0x5000c500a1b2c301");
      drive["sasAddress"].append(0);
      drive["ports"].append(0);
      drive["ports"].append(0);
      ctrl["drives"].append(drive);
    }
    for (int v = 0; v < kVolumesEach; ++v) {
      Json::Value volume(Json::objectValue);
      volume["targetId"] = v;
      volume["raid"] = 1;
      volume["blocks"] = 2343174144u;
      char name[33];
      // The 24 fixed digits plus four for the controller and four for the volume make 32, so 33
      // bytes just hold the terminator too. Controller 2, volume 3 ends in 00020003, which keeps
      // the names distinct across the host.
      std::snprintf(name, sizeof name, "600062b20c4d5e0000000000%04x%04x", c, v);
      volume["durableName"] = name;
      // Volume 3 takes drives 6 and 7. The 8 volumes use drives 0 to 15 and leave the other 224
      // outside a volume.
      volume["members"].append(2 * v);
      volume["members"].append(2 * v + 1);
      ctrl["volumes"].append(volume);
    }
    root["controllers"].append(ctrl);
  }
  return root;
}

// Sends storelib commands to the simulator. The storelib member is constructed before the
// constructor body runs, and sim is set before the function pointers lead to entry, which
// dereferences it. The flags are set by hand since the commands are answered in-process.
struct Setup {
  qexSimStorelib storelib{qexTest::simDir()};
  Setup() {
    storelib.setScenario(scenario());
    sim = &storelib;
    qexStoreLibInterface::pfnProcessLibCommandMR = entry;
    qexStoreLibInterface::pfnProcessLibCommand = entry;
    qexStoreLibInterface::initializeMRsuccessful = 1;
    qexMegaRAIDControllerFactory::isLSILibLoaded = true;
    qexMegaRAIDController::isLSILibLoaded = true;
  }
};

void BM_StorelibCacheBuildAll(benchmark::State& state) {
  Setup setup;
  qexStoreLibInterface& lib = qexStoreLibInterface::getInstance();
  for (auto _ : state) lib.cacheBuild(qexStoreLibInterface::Tables::All);
  state.counters["controllers"] = static_cast<double>(lib.getControllerCollection().size());
  // Controller 0's drive count times 8 stands for the whole host, which holds because scenario
  // gives the controllers equal drive counts.
  state.counters["drives"] = static_cast<double>(lib.getPDInventoryForCtrl(0).size() * kControllers);
}
BENCHMARK(BM_StorelibCacheBuildAll)->Unit(benchmark::kMillisecond);

void BM_MegaRAIDInventoryPass(benchmark::State& state) {
  Setup setup;
  qexStoreLibInterface::getInstance().cacheBuild(qexStoreLibInterface::Tables::All);
  qexMegaRAIDControllerFactory factory;
  // Declared after factory, whose address it takes, so it is destroyed first.
  qexTest::FactoryListScope scope({&factory});
  SASResourceManager* sas = SASResourceManager::getInstance();
  // Drops the drive lists of the cache build above, so that the counter covers the timed passes
  // alone.
  driveLists = 0;
  for (auto _ : state) sas->cacheBuild();
  state.counters["rebuilds"] = rebuildsPerIteration(state);
  std::vector<Json::Value> drives;
  sas->getInventoryJsonObject2(2, drives);
  state.counters["entries"] = static_cast<double>(drives.size());
  factory.shutdownFactory();
}
BENCHMARK(BM_MegaRAIDInventoryPass)->Unit(benchmark::kMillisecond);

void BM_MegaRAIDDriveEvent(benchmark::State& state) {
  Setup setup;
  qexStoreLibInterface::getInstance().cacheBuild(qexStoreLibInterface::Tables::All);
  int raised = 0;
  qexStorageNotifierSink sink;
  // The lambda holds a reference to the local raised, so the saved sink has to be put back before
  // this function returns.
  sink.event = [&raised](int, const std::string&, bool, qexInventoryBase&) { ++raised; };
  qexStorageNotifierSink saved = qexStorageNotifier::setSink(sink);
  qexMegaRAIDControllerFactory& factory = qexMegaRAIDControllerFactory::getInstance();
  std::vector<IqexStorageController*> controllers;
  factory.discoverControllers(controllers);
  for (IqexStorageController* c : controllers) {
    qexStorageControllerInfo info;
    std::vector<qexDiskInfo> drives;
    c->discoverInventory(info);
    c->discoverPhysicalDiskInventory(drives);
    // The controllers are released after their first inventory; from here on the vector serves
    // only for its size.
    c->release();
  }
  qexSASLSIEvent::getInstance().RegisterForAEN(handleEvent);
  // A state change of one drive of the last controller, failing and back.
  _SL_EVENT_DETAIL_T event{};
  // Ids start at 0, so this is controller 7. The arguments 5, 250 and 5 below match the device id,
  // enclosure and slot that scenario gives drive 5.
  event.ctrlId = kControllers - 1;
  event.evtDetail.code = 0x72;
  event.evtDetail.locale = 0x02;
  event.evtDetail.argType = 15;
  event.evtDetail.args[0] = 5;
  event.evtDetail.args[2] = 250;
  event.evtDetail.args[3] = 5;
  bool failed = false;
  driveLists = 0;
  for (auto _ : state) {
    failed = !failed;
    // The flag flips before use, so the first event carries 0x11, the second 0x18, and so on.
    // Sending the same value twice would be no change of state.
    event.evtDetail.args[8] = failed ? 0x11 : 0x18;
    AENCallBack(&event);
  }
  state.counters["controllers"] = static_cast<double>(controllers.size());
  state.counters["events_raised"] = raised;
  state.counters["rebuilds"] = rebuildsPerIteration(state);
  // Event delivery ends first, then the factory shuts down, and the sink is restored last, so it
  // stays in place while either could still use it.
  qexSASLSIEvent::getInstance().UnregisterForAEN();
  factory.shutdownFactory();
  qexStorageNotifier::setSink(saved);
}
BENCHMARK(BM_MegaRAIDDriveEvent)->Unit(benchmark::kMillisecond);

}  // namespace
