// Controller, volume and drive records of the storelib binding, built against
// the simulated controllers: the record rules, the retry counters, malformed
// records and the rule that a failed command keeps what was known.
#include "storelibKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using storelibKit::parse;
using storelibKit::Scope;
using storelibKit::writeModel;
using Lib = qexStoreLibInterface;

namespace {

// A standard INQUIRY answer: from byte 8 the vendor in 8 characters, the model in 16 and the
// revision in 4, then the serial number at 36. The blanks in the text are needed to keep N003 at
// byte 32.
const char* const SAS_HDD = R"({ "answers": [
  { "cdb": "12 00", "data": "00 00 06 12 5b 00 10 02", "length": 96,
    "patch": [ { "at": 8, "ascii": "SEAGATE ST1200MM0009    N003" }, { "at": 36, "ascii": "WFK0AB12" } ] } ] })";
// Serial only in VPD page 0x80.
const char* const SAS_SSD = R"({ "answers": [
  { "cdb": "12 00", "data": "00 00 06 12 5b 00 10 02", "length": 96,
    "patch": [ { "at": 8, "ascii": "TOSHIBA AB 1000         0102" } ] },
  { "cdb": "12 01 80", "data": "00 80 00 0c", "patch": [ { "at": 4, "ascii": "Y7K0A00LT1EF" } ] } ] })";
// The mark VQD0 at byte 24 of the answer to the second command turns the reported manufacturer
// from ATA into OZR.
const char* const SATA_MARKED = R"({ "answers": [
  { "cdb": "12 00", "data": "00 00 06 12 5b 00 10 02", "length": 96,
    "patch": [ { "at": 8, "ascii": "ATA     MZ7LH480HAHQ    904Q" }, { "at": 36, "ascii": "S45PNA0M" } ] },
  { "cdb": "85 08 0e 00 00 00 01 00 d0", "data": "00 d0", "length": 512, "patch": [ { "at": 24, "ascii": "VQD0" } ] } ] })";

// Some edge cases are built in: drive 11 has block size 0, and the first volume has one block more
// than 1 GiB and a member 99 that no drive matches. The model files are written first because
// their paths go into the JSON.
Json::Value scenario() {
  std::string hdd = writeModel("t-hdd.json", SAS_HDD);
  std::string ssd = writeModel("t-ssd.json", SAS_SSD);
  std::string sata = writeModel("t-sata.json", SATA_MARKED);
  return parse(R"({ "controllers": [ {
    "id": 0, "serial": "SK00000001", "firmware": "52.26.0-5179", "chipset": "0x10E21000", "board": "0x40101000",
    "pci": "0000:18:00.0", "connectors": ["C0.0", "C1.0"],
    "phys": [ { "port": 0, "connector": 0 }, { "port": 1, "connector": 0 }, { "port": 2, "connector": 1 } ],
    "drives": [
      { "deviceId": 10, "enclosure": 252, "slot": 1, "model": ")" + hdd + R"(", "driveType": "0x20", "blocks": 2343174144,
        "sasAddress": ["0x5000c500aaaa0001", 0], "ports": [0, 0] },
      { "deviceId": 11, "enclosure": 252, "slot": 2, "model": ")" + ssd + R"(", "driveType": "0x20", "media": 1,
        "blocks": 781422768, "blockSize": 0, "sasAddress": ["0x5000c500aaaa0002", 0], "ports": [2, 0] },
      { "deviceId": 12, "enclosure": 252, "slot": 3, "model": ")" + sata + R"(", "driveType": "0x30", "media": 1,
        "interface": 3, "blocks": 937703088, "sasAddress": ["0x5000c500aaaa0003", 0], "ports": [1, 0] } ],
    "volumes": [
      { "targetId": 0, "raid": 1, "span": 1, "state": 3, "blocks": 2097153,
        "durableName": "600a0b0c0d0e0f101112131415161718", "members": [10, 99, 11] },
      { "targetId": 1, "raid": 0, "span": 1, "state": 2, "blocks": 4194304, "durableName": "00", "members": [12] } ] } ] })");
}

// Returns a reference, so tests edit the scenario in place. An edit takes effect once the value is
// handed to a Scope or to setScenario.
Json::Value& ctrl(Json::Value& s, int i = 0) { return s["controllers"][i]; }

struct Built {
  std::vector<Lib::CTRL_INFO> controllers;
  std::vector<Lib::PD_INFO> drives;
  std::vector<Lib::LD_INFO> volumes;
};

// Rebuilds the tables and returns copies, so a later rebuild does not change what a test is
// holding. Drives and volumes are those of controller 0.
Built build(Lib& lib) {
  lib.cacheBuild(Lib::Tables::All);
  return {lib.getControllerCollection(), lib.getPDInventoryForCtrl(0), lib.getLDInventoryForCtrl(0)};
}

// The pointer leads into the vector passed in and is null when no drive has the slot. With a
// temporary vector it may be used within that one expression and no longer.
const Lib::PD_INFO* bySlot(const std::vector<Lib::PD_INFO>& drives, uint32_t slot) {
  for (const auto& d : drives)
    if (d.slotNumber == slot) return &d;
  return nullptr;
}

}  // namespace

TEST(StorelibRecords, ControllerDrivesAndVolumesOfOneController) {
  Scope scope(scenario());
  // A new object and not getInstance(), so the test begins with empty tables. The entry point and
  // the cache lock are static and still shared.
  Lib lib;
  Built b = build(lib);
  ASSERT_EQ(b.controllers.size(), 1u);
  const Lib::CTRL_INFO& c = b.controllers[0];
  EXPECT_EQ(c.serialNumber, "SK00000001");
  EXPECT_EQ(c.firmwareVersion, "52.26.0-5179");
  EXPECT_EQ(c.chipsetId, 0x10E21000u);
  EXPECT_EQ(c.boardId, 0x40101000u);
  EXPECT_EQ(c.protocol, "SAS/SATA/NVMe");
  EXPECT_EQ(c.pciLocation, "0000:18:00.0");

  ASSERT_EQ(b.drives.size(), 3u);
  const Lib::PD_INFO& hdd = *bySlot(b.drives, 1);
  EXPECT_EQ(hdd.serialNumber, "WFK0AB12");
  EXPECT_EQ(hdd.model, "ST1200MM0009");
  EXPECT_EQ(hdd.revision, "N003");
  EXPECT_EQ(hdd.manufacturer, "SEAGATE");
  EXPECT_EQ(hdd.protocol, "SAS");
  EXPECT_EQ(hdd.mediaType, "HDD");
  EXPECT_EQ(hdd.capacityBytes, 2343174144ull * 512);
  EXPECT_EQ(hdd.firmwareState, "Online");
  EXPECT_EQ(hdd.health, 1u);
  EXPECT_EQ(std::list<std::string>({"C0.0"}), hdd.connectorNames);

  const Lib::PD_INFO& ssd = *bySlot(b.drives, 2);
  EXPECT_EQ(ssd.serialNumber, "Y7K0A00LT1EF");  // from VPD page 0x80
  EXPECT_EQ(ssd.model, "AB1000");               // every blank removed, not only trailing ones
  EXPECT_EQ(ssd.capacityBytes, 781422768ull * 512) << "block size 0 counts as 512";
  EXPECT_EQ(std::list<std::string>({"C1.0"}), ssd.connectorNames);

  const Lib::PD_INFO& sata = *bySlot(b.drives, 3);
  EXPECT_EQ(sata.protocol, "SATA");
  EXPECT_EQ(sata.manufacturer, "OZR");
  EXPECT_EQ(sata.serialNumber, "S45PNA0M");

  ASSERT_EQ(b.volumes.size(), 2u);
  EXPECT_EQ(b.volumes[0].raidLevel, "RAID1");
  EXPECT_EQ(b.volumes[0].durableName, "600a0b0c0d0e0f101112131415161718");
  // 2097153 blocks of 512 bytes are 1073742336 bytes, 512 more than the value expected here.
  EXPECT_EQ(b.volumes[0].capacityBytes, 1073741824u) << "one block over 1 GiB rounds down";
  EXPECT_EQ(b.volumes[0].drives, std::vector<std::string>({"WFK0AB12", "Y7K0A00LT1EF"})) << "unknown member skipped";
  EXPECT_EQ(b.volumes[0].state, "Optimal");
  // The scenario gives a single zero byte, yet the name is printed at its full 16 bytes, which
  // makes 32 digits.
  EXPECT_EQ(b.volumes[1].durableName, std::string(32, '0'));
  EXPECT_EQ(b.volumes[1].state, "Degraded");
  EXPECT_EQ(b.volumes[1].health, 2u);
  EXPECT_EQ(scope.mismatches(), 0u);
}

// The chipset alone does not settle the protocol: 0x10E21000 gives SAS/SATA/NVMe with boards
// 0x40101000 and 0x40001000, but SAS/SATA with 0x93631000. Chipset 0x00971000 gives no controller
// record at all.
TEST(StorelibRecords, ProtocolAndChipsetRules) {
  struct Case {
    const char* chipset;
    const char* board;
    const char* protocol;  // nullptr: skipped
  } cases[] = {
      {"0x10E21000", "0x40101000", "SAS/SATA/NVMe"}, {"0x10E21000", "0x40001000", "SAS/SATA/NVMe"},
      {"0x10E21000", "0x93631000", "SAS/SATA"},      {"0x005D1000", "0x93631000", "SAS/SATA"},
      {"0x00971000", "0x30A01000", nullptr},
  };
  for (const Case& k : cases) {
    Json::Value s = scenario();
    ctrl(s)["chipset"] = k.chipset;
    ctrl(s)["board"] = k.board;
    Scope scope(s);
    Lib lib;
    Built b = build(lib);
    if (!k.protocol) {
      EXPECT_TRUE(b.controllers.empty()) << k.chipset;
      EXPECT_NE(storelibKit::mainLog().find("Skipping the controller as chipset is not recognized."),
                std::string::npos);
      continue;
    }
    ASSERT_EQ(b.controllers.size(), 1u) << k.chipset;
    EXPECT_EQ(b.controllers[0].protocol, k.protocol) << k.chipset << " " << k.board;
  }
}

TEST(StorelibRecords, RaidLevelAndStateTables) {
  // The span count changes the name: level 1 over 2 spans is RAID10, level 5 over 3 is RAID50.
  // Level 3 over 2 spans and level 7 have no name and give an empty string. Level 17 appears in
  // hex, as PRL11.
  struct Raid {
    uint8_t primary, secondary, span;
    const char* name;
  } raids[] = {{1, 0, 2, "RAID10"}, {5, 0, 3, "RAID50"}, {3, 0, 2, ""},          {6, 3, 1, "SRL 3"},
               {15, 0, 1, "SingleDisk"}, {7, 0, 1, ""}, {0, 0, 0, "RAID0"},      {17, 0, 2, "PRL11 with Spanning"}};
  for (const Raid& r : raids) EXPECT_EQ(Lib::getRAIDLevelString(r.primary, 0, r.secondary, r.span), r.name);
  // Drive states. Health is 1 for the working ones, Rebuild included, 4 for bad, offline or failed
  // drives and 3 for a number the table does not know.
  struct Fw {
    uint16_t state;
    const char* text;
    uint32_t health;
  } fws[] = {{0, "Online", 1},  {24, "Online", 1}, {64, "Online", 1},  {20, "Rebuild", 1},
             {1, "Unconfigured bad", 4}, {16, "Offline", 4}, {17, "Failed", 4}, {99, "Unknown", 3}};
  for (const Fw& f : fws) {
    EXPECT_EQ(Lib::getFWStateString(f.state), f.text);
    EXPECT_EQ(Lib::getHealth(f.state), f.health);
  }
  // Volumes have a numbering of their own: 0 is Offline here but Online for a drive. Both degraded
  // states give health 2, which none of the drive rows above has.
  struct Ld {
    uint16_t state;
    const char* text;
    uint32_t health;
  } lds[] = {{0, "Offline", 4}, {1, "Partially degraded", 2}, {2, "Degraded", 2}, {3, "Optimal", 1},
             {9, "Undefined", 3}};
  for (const Ld& l : lds) {
    EXPECT_EQ(Lib::getLDStateString(l.state), l.text);
    EXPECT_EQ(Lib::getLDHealth(l.state), l.health) << l.state;
  }
}

TEST(StorelibRecords, DriveTypeAndLogPageEdges) {
  struct Case {
    const char* driveType;
    // The mark takes bytes 24 to 27, so 28 bytes are the shortest answer that holds it: 27 leaves
    // ATA, 28 gives OZR. The 0x65 row has the full answer as well, but its protocol is Unknown and
    // it keeps ATA.
    const char* logLength;  // bytes of the log page answer
    const char* protocol;
    const char* manufacturer;
  } cases[] = {
      {"0x65", "512", "Unknown", "ATA"}, {"0x31", "512", "SATA", "OZR"},
      {"0x30", "27", "SATA", "ATA"},     {"0x30", "28", "SATA", "OZR"},
  };
  for (const Case& k : cases) {
    std::string model = writeModel("t-edge.json", std::string(R"({ "answers": [
      { "cdb": "12 00", "data": "00", "length": 96, "patch": [ { "at": 8, "ascii": "ATA     X" } ] },
      { "cdb": "85", "data": "00 d0", "length": )") + k.logLength + R"(, "patch": [ { "at": 24, "ascii": "VQD0" } ] } ] })");
    Json::Value s = scenario();
    Json::Value& d = ctrl(s)["drives"][2];
    d["model"] = model;
    d["driveType"] = k.driveType;
    Scope scope(s);
    Lib lib;
    Built b = build(lib);
    const Lib::PD_INFO* drive = bySlot(b.drives, 3);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->protocol, k.protocol) << k.driveType;
    EXPECT_EQ(drive->manufacturer, k.manufacturer) << k.driveType << " " << k.logLength;
  }
}

TEST(StorelibRecords, LongVpdSerialIsCutTo99Bytes) {
  // The page header takes 4 bytes and states a length of 0x00c8, which is 200. The answer is 64
  // bytes long, so 60 are left for the serial number; the text has 63 characters and loses its
  // last three, YZ0.
  std::string model = writeModel("t-long.json", R"({ "answers": [
    { "cdb": "12 00", "data": "00", "length": 96 },
    { "cdb": "12 01 80", "data": "00 80 00 c8", "length": 64,
      "patch": [ { "at": 4, "ascii": "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0" } ] } ] })");
  Json::Value s = scenario();
  ctrl(s)["drives"][1]["model"] = model;
  Scope scope(s);
  Lib lib;
  Built b = build(lib);
  // The page claims 200 bytes; only the 60 that came back are read.
  EXPECT_EQ(bySlot(b.drives, 2)->serialNumber, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWX");
}

// Both retry counters: a drive that cannot answer is asked on three
// rebuilds in a row, then no more until it no longer matches its previous
// record (another slot; for the log page also another serial number).
TEST(StorelibRecords, RetryCountersOverFourRebuildsAndAfterAChange) {
  std::string noSerial = writeModel("t-noserial.json", R"({ "answers": [ { "cdb": "12 00", "data": "00", "length": 96 } ] })");
  // Makes a SATA drive that answers INQUIRY but has no answer for the log page command, so the log
  // page counter runs. The serial number is a parameter because a changed one makes it a new
  // drive.
  auto sataWithout = [](const char* file, const char* serial) {
    return writeModel(file, std::string(R"({ "answers": [ { "cdb": "12 00", "data": "00", "length": 96,
      "patch": [ { "at": 8, "ascii": "ATA     MZ7LH480HAHQ    904Q" }, { "at": 36, "ascii": ")") + serial + R"(" } ] } ] })");
  };
  std::string noLog = sataWithout("t-nolog.json", "S45PNA0M");
  std::string noLogOther = sataWithout("t-nolog-other.json", "S45PNA0X");
  struct Case {
    const char* name;
    int drive;  // scenario index; its pass-through commands are the reads
    std::string model;
    uint32_t Lib::PD_INFO::*counter;
    const char* key;  // the change that makes it a new drive
    Json::Value value;
    // Where to find the drive after the change: slot 7 in the rows that move it, still 3 where a
    // model file with another serial number is swapped in.
    uint32_t slotAfter;
  } cases[] = {
      {"serial number, moved", 1, noSerial, &Lib::PD_INFO::serialRetryCount, "slot", 7, 7},
      {"log page, moved", 2, noLog, &Lib::PD_INFO::vendorLogRetryCount, "slot", 7, 7},
      {"log page, another serial number", 2, noLog, &Lib::PD_INFO::vendorLogRetryCount, "model", noLogOther, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Json::Value s = scenario();
    Json::Value& d = ctrl(s)["drives"][k.drive];
    d["model"] = k.model;
    const uint32_t device = d["deviceId"].asUInt(), slot = d["slot"].asUInt();
    Scope scope(s);
    Lib lib;
    auto reads = [&] {
      size_t n = 0;
      for (const Json::Value& c : scope.calls())
        if (c["type"].asInt() == 6 && c["cmd"].asInt() == 0 && c["device"].asUInt() == device) ++n;
      return n;
    };
    // Over the four passes the counter goes 1, 2, 3, 3 and the new reads are 1, 1, 1, 0. The last
    // pass shows that the limit stops the command itself and not just the counting.
    for (uint32_t pass = 1; pass <= 4; ++pass) {
      size_t before = reads();
      Built b = build(lib);
      const Lib::PD_INFO* r = bySlot(b.drives, slot);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->*k.counter, std::min<uint32_t>(pass, 3)) << "pass " << pass;
      EXPECT_EQ(reads() - before, pass <= 3 ? 1u : 0u) << "pass " << pass;
    }
    // Giving up on a read does not drop the record: the SATA drive keeps the serial number and
    // vendor from INQUIRY, while the other drive has both empty.
    EXPECT_EQ(bySlot(lib.getPDInventoryForCtrl(0), slot)->serialNumber, k.drive == 1 ? "" : "S45PNA0M");
    EXPECT_EQ(bySlot(lib.getPDInventoryForCtrl(0), slot)->manufacturer, k.drive == 1 ? "" : "ATA");
    d[k.key] = k.value;
    scope.setScenario(s);
    size_t before = reads();
    Built changed = build(lib);
    // The changed drive starts again from 0: one new read, which fails and brings the counter to
    // 1.
    EXPECT_EQ(reads() - before, 1u);
    ASSERT_NE(bySlot(changed.drives, k.slotAfter), nullptr);
    EXPECT_EQ(bySlot(changed.drives, k.slotAfter)->*k.counter, 1u);
    // The reset call below acts on the serial number counter, so the log page rows stop here. It
    // shows in the current record at once, without a rebuild.
    if (k.counter != &Lib::PD_INFO::serialRetryCount) continue;
    lib.resetSerialRetryCount(0, static_cast<uint16_t>(device));
    EXPECT_EQ(bySlot(lib.getPDInventoryForCtrl(0), k.slotAfter)->serialRetryCount, 0u);
  }
}

TEST(StorelibRecords, AFailedCommandKeepsWhatWasKnown) {
  Json::Value s = scenario();
  Json::Value second = ctrl(s);
  second["id"] = 1;
  second["serial"] = "SK00000002";
  second["pci"] = "0000:5e:00.0";
  s["controllers"].append(second);
  Scope scope(s);
  Lib lib;
  // What the loop checks was learned by this build. Without it a failing command would have no
  // earlier record to fall back on.
  Built good = build(lib);
  ASSERT_EQ(good.controllers.size(), 2u);

  struct Case {
    const char* name;
    const char* failure;
  } cases[] = {
      {"controller list", R"({ "type": 0, "cmd": 3 })"},
      {"serial", R"({ "type": 6, "cmd": 3, "opcode": 17695489, "controller": 0 })"},
      {"controller information", R"({ "type": 1, "cmd": 0, "controller": 0 })"},
      {"drive list", R"({ "type": 1, "cmd": 4, "controller": 0 })"},
      {"drive information", R"({ "type": 2, "cmd": 0, "controller": 0, "device": 11 })"},
      {"volume list", R"({ "type": 1, "cmd": 13, "controller": 0 })"},
      {"volume information", R"({ "type": 3, "cmd": 0, "controller": 0 })"},
  };
  for (const Case& k : cases) {
    // Copied from the good scenario in each pass, so that one failure is in force at a time and
    // not those of earlier rows as well.
    Json::Value failing = s;
    failing["failures"].append(parse(k.failure));
    scope.setScenario(failing);
    lib.cacheBuild(qexStoreLibInterface::Tables::All);
    std::vector<Lib::CTRL_INFO> controllers = lib.getControllerCollection();
    ASSERT_EQ(controllers.size(), 2u) << k.name;
    EXPECT_EQ(controllers[0].serialNumber, "SK00000001") << k.name;
    EXPECT_EQ(controllers[0].firmwareVersion, "52.26.0-5179") << k.name;
    EXPECT_EQ(lib.getPDInventoryForCtrl(0).size(), 3u) << k.name;
    EXPECT_EQ(bySlot(lib.getPDInventoryForCtrl(0), 2)->serialNumber, "Y7K0A00LT1EF") << k.name;
    EXPECT_EQ(lib.getLDInventoryForCtrl(0).size(), 2u) << k.name;
    EXPECT_EQ(lib.getPDInventoryForCtrl(1).size(), 3u) << k.name << ": later controllers go on";
    EXPECT_EQ(lib.getLDInventoryForCtrl(1).size(), 2u) << k.name;
  }
}

TEST(StorelibRecords, ANewControllerGetsNoRecordUntilItAnswers) {
  Json::Value s = scenario();
  // "calls": 1 limits the failure to the first such command, so the second build gets its answer.
  // Unlike in the test before, there is no earlier record to keep, and a half-filled one must not
  // appear.
  s["failures"].append(parse(R"({ "type": 1, "cmd": 0, "controller": 0, "calls": 1 })"));
  Scope scope(s);
  Lib lib;
  EXPECT_TRUE(build(lib).controllers.empty());
  // Asking for a controller without a record gives back one whose id is 0xFFFFFFFF.
  EXPECT_EQ(lib.getControllerInventory(0).controllerId, 0xFFFFFFFFu);
  EXPECT_EQ(build(lib).controllers.size(), 1u);
}

// Commands address the list of the last good controller-list command, not
// the one read at load time.
TEST(StorelibRecords, CommandsAddressTheLatestControllerList) {
  Json::Value s = scenario();
  Json::Value second = ctrl(s);
  second["id"] = 5;
  second["serial"] = "SK00000005";
  s["controllers"].append(second);
  Scope scope(s);
  // The list is static and outlives the binding objects, so it is emptied of what earlier tests
  // left before the outdated one is set up. If commands went by it, controller 5 would not be
  // reached.
  Lib::gCtrlList = {};
  Lib::gCtrlList.count = 1;
  Lib::gCtrlList.ctrlId[0] = 0;  // the list as loaded: controller 0 only
  Lib lib;
  Built b = build(lib);
  ASSERT_EQ(b.controllers.size(), 2u);
  EXPECT_EQ(b.controllers[1].controllerId, 5u);
  EXPECT_EQ(b.controllers[1].serialNumber, "SK00000005");
  EXPECT_EQ(lib.getPDInventoryForCtrl(5).size(), 3u);
}

TEST(StorelibRecords, MalformedRecordsAreClampedWithOneReason) {
  struct Case {
    // The key under "malformed" makes the simulated controllers overstate one count or length;
    // reason is the log text expected for it.
    const char* key;
    int value;
    const char* reason;
  } cases[] = {
      {"controllerCount", 70, "Controller list reports 70 controllers"},
      {"driveCount", 300, "reports 300 drives"},
      {"volumeCount", 300, "reports 300 logical drives"},
      {"memberCount", 300, "reports 300 members"},
      {"phyCount", 30, "SAS PHY connections table reports 30 entries"},
      {"transfer", 100000, "Pass-through reports 100000 bytes transferred"},
  };
  for (const Case& k : cases) {
    Json::Value s = scenario();
    s["malformed"][k.key] = k.value;
    Scope scope(s);
    Lib lib;
    // The logs last across tests, so a plain search could find an old line. Comparing the number
    // of occurrences shows that this build wrote one.
    std::string before = storelibKit::mainLog() + storelibKit::debugLog();
    Built b = build(lib);
    std::string logs = storelibKit::mainLog() + storelibKit::debugLog();
    EXPECT_GT(storelibKit::occurrences(logs, k.reason), storelibKit::occurrences(before, k.reason)) << k.key;
    ASSERT_GE(b.controllers.size(), 1u) << k.key;
    EXPECT_EQ(b.controllers[0].serialNumber, "SK00000001") << k.key;
    EXPECT_GE(b.drives.size(), 3u) << k.key;
  }
  Json::Value s = scenario();
  s["malformed"]["unterminated"] = true;
  Scope scope(s);
  Lib lib;
  Built b = build(lib);
  ASSERT_EQ(b.controllers.size(), 1u);
  // Without a NUL the field is read to its full width: 10 characters and 20 X make 30 for the
  // serial number, and the firmware version comes to 32.
  EXPECT_EQ(b.controllers[0].serialNumber, "SK00000001" + std::string(30 - 10, 'X'));
  EXPECT_EQ(b.controllers[0].firmwareVersion.size(), 32u);
}

TEST(StorelibRecords, EventTypesRebuildTheirTablesOnly) {
  Scope scope(scenario());
  Lib lib;
  build(lib);
  size_t before = scope.calls().size();
  lib.cacheBuild(qexStoreLibInterface::Tables::None);
  EXPECT_EQ(scope.calls().size(), before);
  lib.cacheBuild(qexStoreLibInterface::Tables::Volumes);
  // The full build sent each of these list commands once. The volume rebuild adds one volume list
  // (1, 13) but no drive list (1, 4) and no controller list (0, 3), hence 1, 2 and 1.
  EXPECT_EQ(scope.count(1, 4), 1u) << "no drive list read for a volume event";
  EXPECT_EQ(scope.count(1, 13), 2u);
  EXPECT_EQ(scope.count(0, 3), 1u);
}

// A reader that cannot take the cache lock tries three times, 2 s apart,
// then reads the tables as they were before the last rebuild.
TEST(StorelibRecords, AReaderBlockedSixSecondsGetsThePreviousTables) {
  Scope scope(scenario());
  Lib lib;
  build(lib);
  Json::Value s = scenario();
  // The three tables are all made to differ, so that old and new can be told apart: another
  // firmware version, 2 drives where there were 3 and 1 volume where there were 2.
  ctrl(s)["firmware"] = "52.30.0-6000";
  ctrl(s)["drives"].resize(2);
  ctrl(s)["volumes"].resize(1);
  scope.setScenario(s);
  build(lib);  // current: the changed tables; previous: the first ones

  using Clock = std::chrono::steady_clock;
  struct Reader {
    std::function<void()> read;
    Clock::duration waited{};
    bool beforeRelease = false;
  };
  Built got;
  // The readers fill three different members of got and so need no lock among themselves. The test
  // looks at got after joining them.
  Reader readers[] = {{[&] { got.controllers = lib.getControllerCollection(); }},
                      {[&] { got.drives = lib.getPDInventoryForCtrl(0); }},
                      {[&] { got.volumes = lib.getLDInventoryForCtrl(0); }}};
  size_t warnings = storelibKit::occurrences(storelibKit::mainLog(), "Failed to acquire lock.");
  std::mutex m;
  std::condition_variable cv;
  size_t done = 0;
  bool released = false;
  std::vector<std::thread> threads;
  {
    std::unique_lock<std::mutex> busy(Lib::cache_lock);
    for (Reader& r : readers)
      threads.emplace_back([&, reader = &r] {
        Clock::time_point start = Clock::now();
        // Done before m is taken, so that the three waits run side by side; with m held they would
        // follow one another.
        reader->read();
        std::lock_guard<std::mutex> g(m);
        reader->waited = Clock::now() - start;
        reader->beforeRelease = !released;
        ++done;
        cv.notify_all();
      });
    // Declared after busy and so unlocked before it. That way released is set while the cache lock
    // is still held, and a reader that got through by waiting for that lock finds it true.
    std::unique_lock<std::mutex> g(m);
    // Not a time limit on the readers: a reader that waits for the lock
    // itself would otherwise never return.
    cv.wait_for(g, std::chrono::seconds(60), [&] { return done == 3; });
    released = true;
  }
  for (std::thread& t : threads) t.join();
  for (const Reader& r : readers) {
    EXPECT_TRUE(r.beforeRelease) << "the reader returned while the lock was still held";
    EXPECT_GE(r.waited, std::chrono::seconds(6));
  }
  ASSERT_EQ(got.controllers.size(), 1u);
  EXPECT_EQ(got.controllers[0].firmwareVersion, "52.26.0-5179") << "the previous controller table";
  EXPECT_EQ(got.drives.size(), 3u) << "the previous drive table";
  EXPECT_EQ(got.volumes.size(), 2u) << "the previous volume table";
  // One warning per reader, not one for each of its three attempts.
  EXPECT_EQ(storelibKit::occurrences(storelibKit::mainLog(), "Failed to acquire lock."), warnings + 3);
  // With the lock free, the current tables.
  EXPECT_EQ(lib.getControllerCollection()[0].firmwareVersion, "52.30.0-6000");
  EXPECT_EQ(lib.getPDInventoryForCtrl(0).size(), 2u);
  EXPECT_EQ(lib.getLDInventoryForCtrl(0).size(), 1u);
}
