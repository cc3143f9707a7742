// SmartRAID on a large simulated host: controllers with 256 drives each
// (half of them SATA, answering IDENTIFY DEVICE), 32 volumes and 4 UBM
// backplanes behind the storage-core stand-ins. One inventory pass (drives
// with change detection, volumes, enclosures) of one controller and of 8.
#include <benchmark/benchmark.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "qexOSInterface.h"
#include "qexPhysLocFactory.h"
#include "qexSmartRAIDController.h"
#include "qexStorageCoreInterface.h"
#include "qexSystemInterfaceFactory.h"
#include "qexTestHost.h"
#include "qexUtils.h"

namespace {

// Has to stay a multiple of kVolumesEach, because the members are dealt out by whole division: 256
// / 32 = 8 drives per volume.
constexpr int kDrivesEach = 256;
constexpr int kVolumesEach = 32;
constexpr int kEnclosuresEach = 4;

Json::Value controllerJson(int c) {
  Json::Value ctrl(Json::objectValue);
  // The bus is written in decimal here: controller 0 is 194, which is c2 in the hex address
  // driveBayLocation uses, and controller 7 is 201.
  ctrl["pci"] = "0:" + std::to_string(194 + c) + ":0.0";
  ctrl["serial"] = "SRBENCH" + std::to_string(c);
  ctrl["pciValue1"] = "0x9005028F";
  ctrl["pciValue2"] = "0x90050807";
  ctrl["firmware"] = "3.21";
  ctrl["build"] = 7;
  for (int d = 0; d < kDrivesEach; ++d) {
    Json::Value drive(Json::objectValue);
    // Odd indexes are SATA, which gives 128 drives of either kind.
    bool sata = d % 2 == 1;
    drive["index"] = d;
    drive["basicInfo"] = sata ? 0x22 : 0x21;
    drive["model"] = sata ? "ATA     ST2000NM" : "SEAGATE ST600MM0009";
    drive["serial"] = "SRB" + std::to_string(c) + "D" + std::to_string(d);
    drive["firmware"] = "SN05";
    drive["vendor"] = sata ? "ATA     " : "SEAGATE ";
    // The size does not fit 32 bits, so the 64-bit JSON type is named explicitly.
    drive["size"] = Json::UInt64(2000398934016ull);
    // Connectors change after 32 drives and the middle number after 128: drive 0 is CN0:1:1 and
    // drive 200 is CN6:2:73.
    drive["location"] = "CN" + std::to_string(d / 32) + ":" + std::to_string(1 + d / 128) + ":" + std::to_string(1 + d % 128);
    drive["connector"] = d / 32;
    // Names the answer file that writeScenario puts under the same relative path; the path here
    // and there must stay the same.
    if (sata) drive["driveModel"] = "drives/bench-sata.json";
    ctrl["drives"].append(drive);
  }
  for (int v = 0; v < kVolumesEach; ++v) {
    Json::Value ld(Json::objectValue);
    ld["index"] = v;
    // Starting at 1000 keeps the suffix at four digits, 1000 to 1031, so the ID is 32 digits long
    // for any volume.
    ld["volumeID"] = "600508B1001C4D3A8E2F1B7C9D0E" + std::to_string(1000 + v);
    ld["size"] = Json::UInt64(4000797868032ull);
    ld["raid"] = 4;
    ld["array"] = v;
    // Volume 3 takes drives 24 to 31. Together the 32 volumes use each of the 256 drives exactly
    // once.
    for (int m = 0; m < kDrivesEach / kVolumesEach; ++m) ld["members"].append(v * (kDrivesEach / kVolumesEach) + m);
    ctrl["logicalDrives"].append(ld);
  }
  for (int e = 0; e < kEnclosuresEach; ++e) {
    Json::Value enc(Json::objectValue);
    enc["index"] = e;
    enc["deviceCount"] = 8;
    enc["serial"] = "BPB" + std::to_string(e);
    enc["interfaceType"] = 4;
    // Alternates between paths 1 and 2, so enclosures 0 and 2 share one and 1 and 3 the other.
    enc["paths"].append(std::to_string(1 + e % 2));
    enc["product"] = "UBM BP 8x2.5";
    enc["version"] = "1.10";
    enc["partNumber"] = "VQ-BP-UBM8";
    enc["vendorID"] = "0x1734";
    enc["deviceCode"] = 3;
    ctrl["enclosures"].append(enc);
  }
  return ctrl;
}

// Replaces the scenario file on each call, so the controller count can differ between runs. A
// cache build has to follow before the new host is seen.
void writeScenario(int controllers) {
  qexTest::writeFile(qexTest::simDir() + "/drives/bench-sata.json", R"({ "answers": [
    { "cdb": "85 08 0e 00 00 00 01 00 00 00 00 00 00 00 ec", "data": "40 00", "length": 512,
      "patch": [ { "at": 54, "ata": "ST2000NM0055                            " } ] } ] })");
  Json::Value root(Json::objectValue);
  root["logCalls"] = false;
  for (int c = 0; c < controllers; ++c) root["controllers"].append(controllerJson(c));
  Json::StreamWriterBuilder writer;
  // An empty indentation makes the writer put the JSON on one line, which keeps the file small for
  // 8 controllers with 256 drives.
  writer["indentation"] = "";
  qexTest::writeFile(qexTest::simDir() + "/storagecore.json", Json::writeString(writer, root));
}

// Builds the host and hands back its controllers, which the caller must release. The library calls
// a benchmark function several times, so the static flag keeps the process-wide initialization to
// the first call, while the scenario and the cache are renewed on each.
std::vector<qexSmartRAIDController*> claimAll(int controllers) {
  static bool started = false;
  if (!started) {
    qexUtils::initializeSMBIOS();
    qexOSInterface* os = qexSystemInterfaceFactory::getSystemInterface();
    os->Initialize();
    os->populateHardwarePCIDetails();
    qexUtils::initGeoIDMap();
    qexStorageCoreInterface::getInstance()->Initialize();
    started = true;
  }
  writeScenario(controllers);
  qexStorageCoreInterface* sci = qexStorageCoreInterface::getInstance();
  sci->cacheBuild();
  std::vector<qexSmartRAIDController*> out;
  for (SCI_CONTROLLER_METADATA* r : sci->getControllerCollection()) {
    qexStorageController* c = nullptr;
    std::string pci = r->pciLocation;
    qexSmartRAIDController::claimDevice(r->chipsetID, r->boardID, pci, true, r, &c);
    // The record is given back only after claimDevice has used it.
    r->release();
    auto* sr = static_cast<qexSmartRAIDController*>(c);
    qexStorageControllerInfo info;
    // Done once here, so the controller's own discovery stays out of the timed passes.
    sr->discoverInventory(info);
    out.push_back(sr);
  }
  return out;
}

void inventoryPass(benchmark::State& state) {
  std::vector<qexSmartRAIDController*> controllers = claimAll(static_cast<int>(state.range(0)));
  size_t drives = 0;
  for (auto _ : state) {
    // Reset for each pass, so the counter shows the drives of one pass, not a sum over the
    // iterations. With 8 controllers, 8 * 256 = 2048 are expected.
    drives = 0;
    for (qexSmartRAIDController* c : controllers) {
      // The lists are new for each controller, so filling them from empty is part of the measured
      // time.
      std::vector<qexDiskInfo> pds;
      std::vector<qexLogicalDiskInfo> lds;
      std::vector<qexStorageEnclosureInfo> ses;
      c->discoverPhysicalDiskInventory(pds);
      c->discoverLogicalDiskInventory(lds);
      c->discoverStorageEnclosureInventory(ses);
      drives += pds.size();
      benchmark::DoNotOptimize(ses.data());
    }
  }
  state.counters["drives"] = static_cast<double>(drives);
  for (qexSmartRAIDController* c : controllers) c->release();
}

// The argument is the controller count, so comparing the two results shows how the pass scales
// with the host.
BENCHMARK(inventoryPass)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

// The physical location of one drive bay of the first controller (the one
// with a GeoID), which each internal drive of a pass asks for.
void driveBayLocation(benchmark::State& state) {
  // Called for its set-up of the host and the GeoID map; the controller itself is not needed and
  // is released at once.
  claimAll(1).front()->release();
  qexPhysLocInterface* physloc = qexPhysLocFactory::getPhysLocInterface();
  for (auto _ : state) benchmark::DoNotOptimize(physloc->getPhysLocForChassisDriveSlot("0000:c2:00.0", 1, 3));
}

BENCHMARK(driveBayLocation)->Unit(benchmark::kMicrosecond);

}  // namespace
