// The generic factory, controller records and drives on the default
// simulated host, its drives served by qex-sim-drives.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "genericKit.h"
#include "qexDriveTextMemo.h"
#include "qexStorageController.h"
#include "qexStorageControllerFactory.h"

namespace {

using qexTest::DriveModelEdit;
using qexTest::HostFileEdit;
using qexTest::NotifierRecorder;

const char* const kSasState = "/sys/devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0/host0/scsi_host/host0/state";
const char* const kSasModel2 = "/sys/devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0/host0/target0:0:2/0:0:2:0/model";
const char* const kSasFirmware = "/sys/devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0/host0/scsi_host/host0/firmware_revision";
const char* const kSasVpd80 = "/sys/devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0/host0/target0:0:0/0:0:0:0/vpd_pg80";
const char* const kSasVendor = "/sys/devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0/host0/target0:0:0/0:0:0:0/vendor";
const char* const kSasType2 = "/sys/devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0/host0/target0:0:2/0:0:2:0/type";
const char* const kSataVpd80 = "/sys/devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0/host0/target0:0:1/0:0:1:0/vpd_pg80";

// A VPD page 0x80 file with the given serial text.
std::string page80(const std::string& serial) {
  return std::string("\x00\x80\x00", 3) + static_cast<char>(serial.size()) + serial;
}

// The controllers of one discovery, released when the test is done.
struct Discovery {
  explicit Discovery(qexStorageControllerFactory& f) { f.discoverControllers(list); }
  ~Discovery() {
    for (auto* c : list) c->release();
  }
  qexStorageController* at(size_t i) { return dynamic_cast<qexStorageController*>(list.at(i)); }
  std::vector<IqexStorageController*> list;
};

class GenericHost : public ::testing::Test {
 protected:
  void TearDown() override { factory.shutdownFactory(); }
  NotifierRecorder rec;
  qexStorageControllerFactory factory{"T"};
};

TEST_F(GenericHost, HostsGroupIntoControllers) {
  Discovery d(factory);
  ASSERT_EQ(d.list.size(), 3u);
  EXPECT_EQ(d.at(0)->getPciLocation(), "0000:3b:00.0");
  EXPECT_EQ(d.at(0)->getChipsetID(), 0x00971000u);
  EXPECT_EQ(d.at(0)->getBoardID(), 0x12121734u);
  EXPECT_EQ(d.at(0)->getPortVector(), std::vector<std::string>{"/sys/class/scsi_host/host0"});
  EXPECT_EQ(d.at(1)->getPciLocation(), "0000:00:17.0");
  std::vector<std::string> ahci;
  for (int n = 1; n <= 6; n++) ahci.push_back("/sys/class/scsi_host/host" + std::to_string(n));
  EXPECT_EQ(d.at(1)->getPortVector(), ahci);
  // The chipset's SATA RAID controller, claimed by its own class.
  EXPECT_EQ(d.at(2)->getPciLocation(), "0000:00:11.5");
  EXPECT_EQ(d.at(2)->getFamilyFlags(), 1);
  EXPECT_EQ(d.at(0)->referenceCount(), 2u);
  EXPECT_EQ(rec.pushes, 1);

  Discovery again(factory);
  EXPECT_EQ(again.list, d.list);
  EXPECT_EQ(rec.pushes, 1);
  EXPECT_EQ(d.at(0)->referenceCount(), 3u);
}

TEST_F(GenericHost, ListQueriesAndDeletion) {
  EXPECT_TRUE(factory.initialize(nullptr));
  EXPECT_TRUE(factory.initialize(nullptr));
  Discovery d(factory);
  ASSERT_EQ(d.list.size(), 3u);
  uint8_t family = d.at(0)->getFamilyFlags();
  std::vector<IqexStorageController*> none, all;
  factory.getControllers(0, none);
  EXPECT_TRUE(none.empty());
  factory.getControllers(family, all);
  EXPECT_EQ(all.size(), 2u);
  EXPECT_EQ(d.at(0)->referenceCount(), 3u);
  for (auto* c : all) c->release();
  factory.deleteControllers(family);
  EXPECT_EQ(d.at(0)->referenceCount(), 1u) << "only the discovery's reference is left";
  factory.getControllers(0xFF, all);
  ASSERT_EQ(all.size(), 1u) << "the SATA RAID controller is of another family";
  EXPECT_EQ(all[0], d.list.at(2));
  for (auto* c : all) c->release();
}

TEST_F(GenericHost, OtherFactoriesModelsAreLeftAlone) {
  rec.otherModels = {{0x00971000u, 0}};
  Discovery d(factory);
  ASSERT_EQ(d.list.size(), 2u);
  EXPECT_EQ(d.at(0)->getPciLocation(), "0000:00:17.0");
}

// Hosts whose identity or PCI address cannot be had are skipped; the
// adapters' hosts are found all the same.
TEST_F(GenericHost, OddHostsAreSkipped) {
  std::string root = qexTest::hostRoot();
  struct Odd {
    const char* dir;  // below /sys/devices; the host sits in dir/hostN
    const char* vendor;
  };
  const Odd odd[] = {{"platform/virt", "0x1af4\n"}, {"pci0000:70/0000:70:00.0", "0xzz\n"}, {"platform/bare", nullptr}};
  int n = 50;
  for (const auto& o : odd) {
    std::string dir = "/sys/devices/" + std::string(o.dir), host = "host" + std::to_string(n);
    std::string sh = dir + "/" + host + "/scsi_host/" + host;
    for (size_t at = 1; (at = sh.find('/', at)) != std::string::npos; at++) mkdir((root + sh.substr(0, at)).c_str(), 0755);
    mkdir((root + sh).c_str(), 0755);
    if (o.vendor != nullptr) {
      qexTest::writeFile(root + dir + "/vendor", o.vendor);
      for (const char* f : {"/device", "/subsystem_vendor", "/subsystem_device"}) qexTest::writeFile(root + dir + f, "0x1000\n");
    }
    ASSERT_EQ(symlink(("../../../" + host).c_str(), (root + sh + "/device").c_str()), 0);
    ASSERT_EQ(symlink(("../../devices/" + std::string(o.dir) + "/" + host + "/scsi_host/" + host).c_str(),
                      (root + "/sys/class/scsi_host/" + host).c_str()), 0);
    n++;
  }
  Discovery d(factory);
  ASSERT_EQ(d.list.size(), 3u);
  EXPECT_EQ(d.at(0)->getPortListSize(), 1u);
  EXPECT_EQ(d.at(1)->getPortListSize(), 6u);
  for (int h = 50; h < n; h++) unlink((root + "/sys/class/scsi_host/host" + std::to_string(h)).c_str());
}

TEST_F(GenericHost, VanishedHostRemovesItsControllerAndReturns) {
  std::string link = qexTest::hostRoot() + "/sys/class/scsi_host/host0";
  char target[256] = {0};
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  IqexStorageController* first = nullptr;
  {
    Discovery d(factory);
    first = d.list.at(0);
  }
  rec.clear();
  unlink(link.c_str());
  {
    Discovery d(factory);
    EXPECT_EQ(d.list.size(), 2u);
    EXPECT_EQ(d.at(0)->getPciLocation(), "0000:00:17.0");
    EXPECT_EQ(rec.pushes, 1);
  }
  ASSERT_EQ(symlink(target, link.c_str()), 0);
  Discovery d(factory);
  ASSERT_EQ(d.list.size(), 3u);
  EXPECT_EQ(d.at(2)->getPciLocation(), "0000:3b:00.0");
  EXPECT_TRUE(d.at(2)->getNewDevice());
  EXPECT_FALSE(d.at(2)->getFoundOnFirstDiscoveryPass());
  (void)first;
}

// A listing of the SCSI hosts or devices that fails is no absence: the last
// known controllers and drives stay and nothing is raised; the next
// listing that works finds them as before.
TEST_F(GenericHost, FailedListingsKeepTheLastKnownDevices) {
  std::string root = qexTest::hostRoot() + "/sys/class/";
  Discovery first(factory);
  ASSERT_EQ(first.list.size(), 3u);
  std::vector<qexDiskInfo> drives;
  first.at(0)->discoverPhysicalDiskInventory(drives);
  ASSERT_EQ(drives.size(), 3u);
  first.at(0)->enableEvents();
  rec.clear();
  // A folder moved away for one scope: its listing fails.
  struct Away {
    explicit Away(std::string p) : path(std::move(p)) { moved = rename(path.c_str(), (path + ".away").c_str()) == 0; }
    ~Away() {
      if (moved) rename((path + ".away").c_str(), path.c_str());
    }
    std::string path;
    bool moved;
  };
  for (int pass = 0; pass < 2; pass++) {
    std::vector<IqexStorageController*> failedList;
    std::vector<qexDiskInfo> kept;
    {
      Away hosts(root + "scsi_host"), devices(root + "scsi_device");
      ASSERT_TRUE(hosts.moved && devices.moved);
      Discovery failed(factory);
      failedList = failed.list;
      ASSERT_EQ(failed.list.size(), 3u) << pass;
      EXPECT_EQ(failed.at(1)->getPortListSize(), 6u) << pass;
      failed.at(0)->discoverPhysicalDiskInventory(kept);
    }
    EXPECT_EQ(failedList, first.list) << pass;
    ASSERT_EQ(kept.size(), 3u) << pass;
    EXPECT_EQ(kept[2].getSerialNumber(), "Y7K0A00LT1EF") << pass;
  }
  Discovery again(factory);
  EXPECT_EQ(again.list, first.list);
  again.at(0)->discoverPhysicalDiskInventory(drives);
  EXPECT_EQ(drives.size(), 3u);
  EXPECT_TRUE(rec.events.empty());
  EXPECT_EQ(rec.pushes, 0);
}

TEST_F(GenericHost, PollNoticesChangedHostAndDeviceFolders) {
  factory.poll();
  EXPECT_EQ(rec.invalidations, 0) << "the first look only records the folders' times";
  factory.poll();
  EXPECT_EQ(rec.invalidations, 0);
  std::string dir = qexTest::hostRoot() + "/sys/class/scsi_device";
  struct stat st {};
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_sec += 7;
  ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  factory.poll();
  EXPECT_EQ(rec.invalidations, 1);
  factory.poll();
  EXPECT_EQ(rec.invalidations, 1);
}

TEST_F(GenericHost, ControllerRecords) {
  Discovery d(factory);
  qexStorageControllerInfo sas, ahci;
  d.at(0)->discoverInventory(sas);
  d.at(1)->discoverInventory(ahci);
  EXPECT_EQ(sas.getSerialNumber(), "SP73400123");
  EXPECT_EQ(sas.getFirmwareVersion(), "16.00.01.00");
  EXPECT_EQ(sas.getProtocol(), "SAS/SATA");
  EXPECT_EQ(sas.getModel(), "PSAS CP400i SAS Controller");
  EXPECT_EQ(sas.getState(), QEX_STATE_RUNNING);
  EXPECT_EQ(sas.getHealth(), QEX_HEALTH_OK);
  EXPECT_EQ(sas.getEventInfoString(), "The storage controller port(s) are now online.");
  EXPECT_EQ(sas.getDescription().rfind("PCI 0000:3b:00.0", 0), 0u);
  ASSERT_EQ(sas.getControllerPortListSize(), 1u);
  EXPECT_EQ(sas.getControllerPort(0).getDriverName(), "mpt3sas");
  EXPECT_EQ(sas.getControllerPort(0).getATADeviceNumber(), -1);
  ASSERT_EQ(ahci.getControllerPortListSize(), 6u);
  for (uint64_t i = 0; i < 6; i++) {
    EXPECT_EQ(ahci.getControllerPort(i).getATADeviceNumber(), static_cast<int>(i + 1));
    EXPECT_EQ(ahci.getControllerPort(i).getDriverName(), "ahci");
  }
  EXPECT_EQ(d.at(1)->getHostNumberForControllerPort(5), 6);
  EXPECT_EQ(ahci.getSerialNumber(), "");

  HostFileEdit offline(kSasState, "offline\n");
  d.at(0)->discoverInventory(sas);
  EXPECT_EQ(sas.getState(), QEX_STATE_OFFLINE);
  EXPECT_EQ(sas.getHealth(), QEX_HEALTH_CRITICAL);
  EXPECT_EQ(sas.getEventInfoString().rfind("The storage controller port has gone offline", 0), 0u);
  EXPECT_TRUE(rec.events.empty()) << "events are not enabled yet";
}

// What one build hands to the next: a changed firmware version asks for a
// push, and a port's time in recovery is counted on the monotonic clock.
TEST_F(GenericHost, FirmwareChangeAndRecoveryTimeAcrossBuilds) {
  Discovery d(factory);
  qexStorageController* c = d.at(0);
  qexStorageControllerInfo sas;
  c->discoverInventory(sas);
  rec.clear();
  c->discoverInventory(sas);
  EXPECT_EQ(rec.pushes, 0) << "the same firmware version";
  {
    HostFileEdit firmware(kSasFirmware, "16.00.02.00\n");
    c->discoverInventory(sas);
    EXPECT_EQ(sas.getFirmwareVersion(), "16.00.02.00");
    EXPECT_EQ(rec.pushes, 1);
  }

  HostFileEdit recovering(kSasState, "recovery\n");
  c->discoverInventory(sas);
  timespec now{};
  ASSERT_EQ(clock_gettime(CLOCK_MONOTONIC, &now), 0);
  qexStorageControllerPortInfo port = sas.getControllerPort(0);
  EXPECT_EQ(port.getState(), QEX_STATE_RUNNING) << "in its grace period";
  EXPECT_NEAR(static_cast<double>(port.getLastRecoveryTimestamp()), static_cast<double>(now.tv_sec), 5.0)
      << "entered recovery now, on the monotonic clock";
  port.setLastRecoveryTimestamp(now.tv_sec - 5);
  c->discoverControllerPortStatus(port);
  EXPECT_EQ(port.getState(), QEX_STATE_RUNNING);
  port.setLastRecoveryTimestamp(now.tv_sec - 61);
  c->discoverControllerPortStatus(port);
  EXPECT_EQ(port.getState(), QEX_STATE_RECOVERY);
  EXPECT_EQ(port.getHealth(), QEX_HEALTH_WARNING);
  EXPECT_EQ(port.getLastRecoveryTimestamp(), now.tv_sec - 61);
}

// The SAS adapter's controller, built by the test so that it can age the
// recovery times of its stored port records, as if that much time had
// passed since they were read.
class AgingController : public qexStorageController {
 public:
  AgingController() {
    chipsetID = 0x00971000u;
    boardID = 0x12121734u;
    pciLocation = "0000:3b:00.0";
    portList = {"/sys/class/scsi_host/host0"};
  }
  void age(int64_t seconds) {
    std::lock_guard<std::recursive_mutex> hold(controllerMutex);
    std::vector<qexStorageControllerPortInfo> ports = inventory.getControllerPortVector();
    inventory.clearControllerPortList();
    for (auto& p : ports) {
      if (p.getLastRecoveryTimestamp() != 0) p.setLastRecoveryTimestamp(p.getLastRecoveryTimestamp() - seconds);
      inventory.addControllerPort(p);
    }
  }
};

// A host that stays in recovery across builds is timed from when it entered
// recovery: each build's port record takes over the time of the last one.
TEST_F(GenericHost, RecoveryTimeCarriesAcrossBuilds) {
  AgingController& c = *new AgingController();
  struct Release {
    qexStorageController& c;
    ~Release() { c.release(); }
  } release{c};
  HostFileEdit recovering(kSasState, "recovery\n");
  qexStorageControllerInfo sas;
  c.discoverInventory(sas);
  ASSERT_EQ(sas.getControllerPortListSize(), 1u);
  const int64_t entered = sas.getControllerPort(0).getLastRecoveryTimestamp();
  ASSERT_NE(entered, 0);
  EXPECT_EQ(sas.getControllerPort(0).getState(), QEX_STATE_RUNNING);
  c.age(30);
  c.discoverInventory(sas);
  EXPECT_EQ(sas.getControllerPort(0).getState(), QEX_STATE_RUNNING) << "30 s in recovery";
  EXPECT_EQ(sas.getControllerPort(0).getLastRecoveryTimestamp(), entered - 30);
  c.age(30);
  c.discoverInventory(sas);
  qexStorageControllerPortInfo port = sas.getControllerPort(0);
  EXPECT_EQ(port.getState(), QEX_STATE_RECOVERY) << "60 s in recovery";
  EXPECT_EQ(port.getHealth(), QEX_HEALTH_WARNING);
  EXPECT_EQ(port.getLastRecoveryTimestamp(), entered - 60);
  EXPECT_EQ(sas.getState(), QEX_STATE_RECOVERING);
  EXPECT_EQ(sas.getHealth(), QEX_HEALTH_CRITICAL);
}

// The adapter's firmware and board-tracer texts are logged on every
// discovery: escaped and cut to the log's bound, however long the attribute.
TEST_F(GenericHost, AdapterTextsInTheLogAreEscapedAndBounded) {
  const std::string host0 = "/sys/devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0/host0/scsi_host/host0/";
  HostFileEdit firmware(host0 + "firmware_revision", "\x1b]0;fw\x07" + std::string(4000, 'F') + "\n");
  HostFileEdit tracer(host0 + "board_tracer", "SP7\x1b[2J" + std::string(4000, 'S') + "\n");
  Discovery d(factory);
  qexStorageControllerInfo sas;
  d.at(0)->discoverInventory(sas);
  const std::string log = qexTest::readFile(qexTest::hostRoot() + "/var/log/ozrqex/qex.log");
  EXPECT_NE(log.find("SCSI HOST HBA Firmware: \\x1b]0;fw\\x07" + std::string(73, 'F') + "...\n"),
            std::string::npos);
  EXPECT_NE(log.find("SCSI HOST HBA Board Tracer: SP7\\x1b[2J" + std::string(73, 'S') + "...\n"),
            std::string::npos);
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << "no raw escape byte";
}

TEST_F(GenericHost, DrivesOfEachAdapter) {
  Discovery d(factory);
  std::vector<qexDiskInfo> sas, ahci;
  d.at(0)->discoverPhysicalDiskInventory(sas);
  d.at(1)->discoverPhysicalDiskInventory(ahci);
  struct Expect {
    const char* link;
    const char* serial;
    const char* protocol;
    const char* media;
    const char* manufacturer;
    const char* model;
    unsigned long long blocks;
  };
  const Expect sasDrives[] = {
      {"0:0:0:0", "WAF0A1B2", "SAS", "HDD", "SEAGATE", "ST600MM0009", 1172123568ULL},
      {"0:0:1:0", "S45PNA0M501234", "SATA", "SSD", "OZR", "SAMSUNG MZ7LH480HAHQ-00005", 937703088ULL},
      {"0:0:2:0", "Y7K0A00LT1EF", "SAS", "SSD", "TOSHIBA", "PX05SMB040", 781422768ULL},
  };
  ASSERT_EQ(sas.size(), 3u);
  for (size_t i = 0; i < 3; i++) {
    const Expect& e = sasDrives[i];
    EXPECT_EQ(sas[i].getOSSCSILink(), e.link);
    EXPECT_EQ(sas[i].getSerialNumber(), e.serial) << e.link;
    EXPECT_EQ(sas[i].getProtocol(), e.protocol) << e.link;
    EXPECT_EQ(sas[i].getMediaType(), e.media) << e.link;
    EXPECT_EQ(sas[i].getManufacturer(), e.manufacturer) << e.link;
    EXPECT_EQ(sas[i].getModel(), e.model) << e.link;
    EXPECT_EQ(sas[i].getCapacityBytes(), 512ULL * e.blocks) << e.link;
    EXPECT_EQ(sas[i].getOSSGHandle(), -1) << e.link;
    EXPECT_EQ(sas[i].getSlot(), "-1");
    EXPECT_EQ(sas[i].getPhysicalLocation(), "FFFFFFFFFFFFFFFF");
    // Drives without a slot still get their status at every build.
    EXPECT_EQ(sas[i].getState(), QEX_STATE_RUNNING) << e.link;
    EXPECT_EQ(sas[i].getHealth(), QEX_HEALTH_OK) << e.link;
  }
  EXPECT_EQ(sas[1].getRevision(), "HXT7904Q");
  EXPECT_EQ(sas[1].getATAMajorRevision(), 0x0ff0);
  EXPECT_EQ(sas[1].getOSDeviceName(), "/dev/sg1");
  ASSERT_EQ(ahci.size(), 1u);
  EXPECT_EQ(ahci[0].getOSSCSILink(), "1:0:0:0");
  EXPECT_EQ(ahci[0].getATADeviceNumber(), 1);
  EXPECT_EQ(ahci[0].getProtocol(), "SATA");
  EXPECT_EQ(ahci[0].getMediaType(), "HDD");
  EXPECT_EQ(ahci[0].getManufacturer(), "ATA");
  EXPECT_EQ(ahci[0].getModel(), "ST2000NM0055-1V4104");
  EXPECT_TRUE(rec.events.empty());
}

TEST_F(GenericHost, DriveIdentityEdgeCases) {
  Discovery d(factory);
  std::vector<qexDiskInfo> sas;
  {
    // IDENTIFY data shorter than the words read: the sysfs texts stay.
    DriveModelEdit shortId("sata-ssd-sg1.json", "\"data\": \"40 00\", \"length\": 512", "\"data\": \"40 00\", \"length\": 100");
    ASSERT_TRUE(shortId.found);
    d.at(0)->discoverPhysicalDiskInventory(sas);
    ASSERT_EQ(sas.size(), 3u);
    EXPECT_EQ(sas[1].getModel(), "SAMSUNG MZ7LH480");
    EXPECT_EQ(sas[1].getRevision(), "904Q");
    EXPECT_EQ(sas[1].getProtocol(), "ATA");
    EXPECT_EQ(sas[1].getMediaType(), "");
  }
  {
    // A volume that a RAID adapter presents (model "LOGICAL VOLUME", any
    // letter case) is no drive.
    HostFileEdit volume(kSasModel2, "Logical Volume  \n");
    d.at(0)->discoverPhysicalDiskInventory(sas);
    ASSERT_EQ(sas.size(), 2u);
    EXPECT_EQ(sas[1].getOSSCSILink(), "0:0:1:0");
  }
  {
    // Only a direct-access device (SCSI peripheral type 0) is a drive: an
    // enclosure or a CD-ROM behind the adapter is not.
    for (const char* type : {"13\n", "5\n"}) {
      HostFileEdit other(kSasType2, type);
      d.at(0)->discoverPhysicalDiskInventory(sas);
      ASSERT_EQ(sas.size(), 2u) << type;
      EXPECT_EQ(sas[0].getOSSCSILink(), "0:0:0:0") << type;
      EXPECT_EQ(sas[1].getOSSCSILink(), "0:0:1:0") << type;
    }
  }
  {
    // IDENTIFY word 76 (SATA capabilities): neither 0 nor FFFFh makes the
    // drive SATA, else it stays ATA. Either way its status comes from its
    // SMART pages.
    struct Word76 {
      const char* bytes;
      const char* protocol;
    };
    const Word76 words[] = {{"0e 85", "SATA"}, {"01 00", "SATA"}, {"00 00", "ATA"}, {"ff ff", "ATA"}};
    for (const auto& w : words) {
      DriveModelEdit word76("sata-ssd-sg1.json", "{ \"at\": 152, \"hex\": \"0e 85\" }",
                            std::string("{ \"at\": 152, \"hex\": \"") + w.bytes + "\" }");
      ASSERT_TRUE(word76.found);
      d.at(0)->discoverPhysicalDiskInventory(sas);
      ASSERT_EQ(sas.size(), 3u);
      EXPECT_EQ(sas[1].getProtocol(), w.protocol) << w.bytes;
      EXPECT_EQ(sas[1].getModel(), "SAMSUNG MZ7LH480HAHQ-00005") << w.bytes;
      EXPECT_EQ(sas[1].getState(), QEX_STATE_RUNNING) << w.bytes << ": " << sas[1].getEventInfoString();
      EXPECT_EQ(sas[1].getHealth(), QEX_HEALTH_OK) << w.bytes;
    }
  }
  {
    // A drive whose vendor is "ATA     " is not asked for its transport
    // protocol, even when it would answer (here SAS): its texts come from
    // IDENTIFY.
    DriveModelEdit answers("sata-ssd-sg1.json", "\"answers\": [",
                           "\"answers\": [\n    { \"cdb\": \"1a 08 19\", \"data\": \"13 00 10 00  19 0e 06 00 00 00 00 00 "
                           "00 00 00 00 00 00 00 00\" },");
    ASSERT_TRUE(answers.found);
    HostFileEdit wwn(kSataVpd80, page80("5002538E40A1B2C3"));
    d.at(0)->discoverPhysicalDiskInventory(sas);
    ASSERT_EQ(sas.size(), 3u);
    EXPECT_EQ(sas[1].getProtocol(), "SATA");
    EXPECT_EQ(sas[1].getSerialNumber(), "S45PNA0M501234");
    EXPECT_EQ(sas[1].getModel(), "SAMSUNG MZ7LH480HAHQ-00005");
    EXPECT_EQ(sas[1].getRevision(), "HXT7904Q");
  }
  {
    // The nominal rotation rate of VPD page 0xB1: 1 is a solid-state
    // medium, 0x0401 to 0xFFFE a spinning one; 0 (not reported) and the
    // reserved values name no medium.
    struct Rate {
      const char* rate;
      const char* media;
    };
    const Rate rates[] = {{"00 01", "SSD"}, {"04 01", "HDD"}, {"ff fe", "HDD"}, {"00 00", ""},
                          {"00 02", ""},    {"04 00", ""},    {"ff ff", ""}};
    for (const auto& r : rates) {
      DriveModelEdit rate("sas-hdd-sg0.json", "\"00 b1 00 3c 3a 98", std::string("\"00 b1 00 3c ") + r.rate);
      ASSERT_TRUE(rate.found);
      d.at(0)->discoverPhysicalDiskInventory(sas);
      ASSERT_EQ(sas.size(), 3u);
      EXPECT_EQ(sas[0].getMediaType(), r.media) << r.rate;
    }
  }
  {
    // A second SCSI generic entry: the drive keeps its first.
    std::string extra = qexTest::hostRoot() +
                        "/sys/devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0/host0/target0:0:2/0:0:2:0/scsi_generic/sg9";
    mkdir(extra.c_str(), 0755);
    d.at(0)->discoverPhysicalDiskInventory(sas);
    rmdir(extra.c_str());
    ASSERT_EQ(sas.size(), 3u);
    EXPECT_EQ(sas[2].getOSDeviceName(), "/dev/sg2");
  }
  {
    // A drive that cannot be opened is left out; the others stay.
    DriveModelEdit refuse("sas-ssd-sg2.json", "\"node\": \"/dev/sg2\",", "\"node\": \"/dev/sg2\", \"open_errno\": 13,");
    ASSERT_TRUE(refuse.found);
    d.at(0)->discoverPhysicalDiskInventory(sas);
    ASSERT_EQ(sas.size(), 2u);
    EXPECT_EQ(sas[1].getOSSCSILink(), "0:0:1:0");
  }
}

// One status query per case on the drive discovered at the given index.
TEST_F(GenericHost, DriveStatusFromTheDrivesPages) {
  Discovery d(factory);
  std::vector<qexDiskInfo> sas;
  d.at(0)->discoverPhysicalDiskInventory(sas);
  ASSERT_EQ(sas.size(), 3u);
  struct Case {
    const char* what;
    size_t drive;
    const char* model;
    const char* from;
    const char* to;
    QEX_RESOURCE_STATE state;
    QEX_RESOURCE_HEALTH health;
    const char* text;  // the event text begins so
    const char* from2 = nullptr;  // a second edit of the same model, when there is one
    const char* to2 = nullptr;
  };
  const char* sasWear = "11 00 00 08  00 01 03 04 00 00 00 02";
  const char* sataWear = "03 00 00 00 00 00 00 c0\"";
  const Case cases[] = {
      {"SAS SSD at 94 %", 2, "sas-ssd-sg2.json", sasWear, "11 00 00 08  00 01 03 04 00 00 00 5e", QEX_STATE_RUNNING, QEX_HEALTH_OK, ""},
      {"SAS SSD at 95 %", 2, "sas-ssd-sg2.json", sasWear, "11 00 00 08  00 01 03 04 00 00 00 5f", QEX_STATE_PREDICTIVE_FAILURE,
       QEX_HEALTH_WARNING, "[SSD Wear percentage (95); Threshold (95)], [Current Temp (32 C)"},
      // Page 11h without the indicator (two parameters): the wear is not read, so no verdict from it.
      {"SAS SSD wear not reported", 2, "sas-ssd-sg2.json", sasWear, "11 00 00 0c  00 01 03 04 00 00 00 02", QEX_STATE_RUNNING,
       QEX_HEALTH_OK, ""},
      {"SAS SSD wear not reported, failure predicted", 2, "sas-ssd-sg2.json", sasWear, "11 00 00 0c  00 01 03 04 00 00 00 02",
       QEX_STATE_PREDICTIVE_FAILURE, QEX_HEALTH_WARNING, "[SSD Wear percentage (-1); Threshold (95)], [Current Temp (32 C)",
       "00 00 03 04 00 00 20 46", "00 00 03 04 5d 00 20 46"},
      {"SAS HDD predicts failure", 0, "sas-hdd-sg0.json", "00 00 03 04 00 00 24 44", "00 00 03 04 5d 00 24 44",
       QEX_STATE_PREDICTIVE_FAILURE, QEX_HEALTH_WARNING, "[SSD Wear percentage (-1); Threshold (95)], [Current Temp (36 C)"},
      {"SAS HDD hot", 0, "sas-hdd-sg0.json", "00 00 03 02 00 24", "00 00 03 02 00 50", QEX_STATE_PREDICTIVE_FAILURE,
       QEX_HEALTH_WARNING, "[SSD Wear percentage (-1); Threshold (95)], [Current Temp (80 C); Max Operating Temperature (68 C)]"},
      {"SAS HDD at its maximum", 0, "sas-hdd-sg0.json", "00 00 03 02 00 24", "00 00 03 02 00 44", QEX_STATE_RUNNING,
       QEX_HEALTH_OK, ""},
      // A current temperature of FFh is no reading: the text judges the drive without temperatures.
      {"SAS HDD current FFh, failure predicted", 0, "sas-hdd-sg0.json", "00 00 03 02 00 24", "00 00 03 02 00 ff",
       QEX_STATE_PREDICTIVE_FAILURE, QEX_HEALTH_WARNING, "[SSD Wear percentage (-1); Threshold (95)], [23808 errors",
       "00 00 03 04 00 00 24 44", "00 00 03 04 5d 00 24 44"},
      // No reference temperature (parameter 0001h absent, or FFh): no verdict from the temperature.
      {"SAS HDD without reference", 0, "sas-hdd-sg0.json", "\"0d 00 00 0c  00 00 03 02 00 24  00 01 03 02 00 44\"",
       "\"0d 00 00 06  00 00 03 02 00 24\"", QEX_STATE_RUNNING, QEX_HEALTH_OK, ""},
      {"SAS HDD reference FFh", 0, "sas-hdd-sg0.json", "00 01 03 02 00 44", "00 01 03 02 00 ff", QEX_STATE_RUNNING,
       QEX_HEALTH_OK, ""},
      {"SAS HDD without temperature page", 0, "sas-hdd-sg0.json", "\"4d 00 4d\"", "\"4d 00 ff\"", QEX_STATE_RUNNING,
       QEX_HEALTH_OK, ""},
      {"SAS HDD without IE page", 0, "sas-hdd-sg0.json", "\"4d 00 6f\"", "\"4d 00 fe\"", QEX_STATE_FAILED,
       QEX_HEALTH_CRITICAL, "Failed to read Informational Exceptions log page from disk drive."},
      {"SATA SSD at 95 %", 1, "sata-ssd-sg1.json", sataWear, "5f 00 00 00 00 00 00 c0\"", QEX_STATE_PREDICTIVE_FAILURE,
       QEX_HEALTH_WARNING, "[SSD Wear percentage (95); Threshold (95)], [Current Temp (30 C); Max Operating Temperature (70 C)]"},
      {"SATA SSD hot", 1, "sata-ssd-sg1.json", "\"1e 00 00 00", "\"50 00 00 00", QEX_STATE_PREDICTIVE_FAILURE,
       QEX_HEALTH_WARNING, "[SSD Wear percentage (3); Threshold (95)], [Current Temp (80 C)"},
      {"SATA SSD at its maximum", 1, "sata-ssd-sg1.json", "\"1e 00 00 00", "\"46 00 00 00", QEX_STATE_RUNNING,
       QEX_HEALTH_OK, ""},
      {"SATA SMART errors", 1, "sata-ssd-sg1.json", "\"01 00 00 00\", \"length\": 512 },\n    // Vendor", "\"01 00 03 00\", \"length\": 512 },\n    // Vendor",
       QEX_STATE_PREDICTIVE_FAILURE, QEX_HEALTH_WARNING, "[SSD Wear percentage (3); Threshold (95)], [Current Temp (30 C); Max Operating Temperature (70 C)], [3 errors"},
      {"SATA SMART log unreadable", 1, "sata-ssd-sg1.json", "\"85 08 0e 00 00 00 01 00 03\"", "\"85 08 0e 00 00 00 01 00 ff\"",
       QEX_STATE_FAILED, QEX_HEALTH_CRITICAL, "Failed to read Summary SMART Error Log from disk drive."},
      {"open fails ENODEV", 2, "sas-ssd-sg2.json", "\"node\": \"/dev/sg2\",", "\"node\": \"/dev/sg2\", \"open_errno\": 19,",
       QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL, "Unable to open SCSI generic device /dev/sg2 (SCSI link: 0:0:2:0). Error number: 19."},
      {"open fails ENXIO", 2, "sas-ssd-sg2.json", "\"node\": \"/dev/sg2\",", "\"node\": \"/dev/sg2\", \"open_errno\": 6,",
       QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL, "Unable to open SCSI generic device"},
      {"open fails EACCES", 2, "sas-ssd-sg2.json", "\"node\": \"/dev/sg2\",", "\"node\": \"/dev/sg2\", \"open_errno\": 13,",
       QEX_STATE_FAILED, QEX_HEALTH_CRITICAL, "Unable to open SCSI generic device /dev/sg2 (SCSI link: 0:0:2:0). Error number: 13."},
  };
  for (const auto& c : cases) {
    DriveModelEdit edit(c.model, c.from, c.to);
    ASSERT_TRUE(edit.found) << c.what;
    std::unique_ptr<DriveModelEdit> second;
    if (c.from2 != nullptr) second = std::make_unique<DriveModelEdit>(c.model, c.from2, c.to2);
    ASSERT_TRUE(second == nullptr || second->found) << c.what;
    qexDiskInfo disk = sas[c.drive];
    rec.clear();
    d.at(0)->discoverPhysicalDiskStatus(disk);
    EXPECT_EQ(disk.getState(), c.state) << c.what;
    EXPECT_EQ(disk.getHealth(), c.health) << c.what;
    EXPECT_EQ(disk.getEventInfoString().rfind(c.text, 0), 0u) << c.what << ": " << disk.getEventInfoString();
    EXPECT_EQ(disk.getOSSGHandle(), -1) << c.what;
  }
}

TEST_F(GenericHost, DriveStatusFlagsSerialsAndProtocols) {
  Discovery d(factory);
  std::vector<qexDiskInfo> sas;
  d.at(0)->discoverPhysicalDiskInventory(sas);
  ASSERT_EQ(sas.size(), 3u);
  qexStorageController* c = d.at(0);
  {
    DriveModelEdit noTemp("sata-ssd-sg1.json", "\"85 09 0e 00 00 00 01 00 04 00 05\"", "\"85 09 0e 00 00 00 01 00 04 00 ff\"");
    qexDiskInfo ssd = sas[1];
    c->discoverPhysicalDiskStatus(ssd);
    EXPECT_FALSE(ssd.getIfTempPageSupported());
    EXPECT_EQ(ssd.getState(), QEX_STATE_RUNNING);
  }
  {
    // Drives before ACS-2 are never asked for temperatures.
    DriveModelEdit hot("sata-ssd-sg1.json", "\"1e 00 00 00", "\"50 00 00 00");
    qexDiskInfo old = sas[1];
    old.setATAMajorRevision(0x00f0);
    c->discoverPhysicalDiskStatus(old);
    EXPECT_EQ(old.getState(), QEX_STATE_RUNNING);
  }
  {
    std::string serial(250, 'Z');
    HostFileEdit vpd(kSasVpd80, std::string("\x00\x80\x00\xfa", 4) + serial);
    qexDiskInfo hdd = sas[0];
    rec.clear();
    c->discoverPhysicalDiskStatus(hdd);
    EXPECT_EQ(hdd.getState(), QEX_STATE_OFFLINE);
    EXPECT_EQ(hdd.getEventInfoString(), "Detected change in disk serial number (Current serial number: " + serial +
                                            "; Last known serial number: WAF0A1B2).");
    EXPECT_EQ(rec.invalidations, 1);
  }
  {
    // Page 0x80 bytes that are no UTF-8: the record's serial number holds
    // them repaired, yet the page itself has not changed.
    HostFileEdit vpd(kSasVpd80, page80("WAF0\xff\xfe" "12"));
    d.at(0)->discoverPhysicalDiskInventory(sas);
    ASSERT_EQ(sas.size(), 3u);
    qexDiskInfo hdd = sas[0];
    rec.clear();
    c->discoverPhysicalDiskStatus(hdd);
    EXPECT_EQ(hdd.getState(), QEX_STATE_RUNNING) << hdd.getEventInfoString();
    EXPECT_EQ(rec.invalidations, 0);
  }
  d.at(0)->discoverPhysicalDiskInventory(sas);
  qexDiskInfo odd = sas[2];
  odd.setProtocol("SOP");
  c->discoverPhysicalDiskStatus(odd);
  EXPECT_EQ(odd.getState(), QEX_STATE_UNKNOWN);
  EXPECT_EQ(odd.getHealth(), QEX_HEALTH_UNKNOWN);
  odd.setProtocol("");
  c->discoverPhysicalDiskStatus(odd);
  EXPECT_EQ(odd.getState(), QEX_STATE_FAILED);
  odd.setOSSCSILink("9:9:9:9");
  c->discoverPhysicalDiskStatus(odd);
  EXPECT_EQ(odd.getState(), QEX_STATE_OFFLINE);
  EXPECT_EQ(odd.getEventInfoString(), "SCSI generic device for SCSI link 9:9:9:9 not available.");
}

// The serial check compares VPD page 0x80 with the page 0x80 text the walk
// read. A SATA drive behind a translating adapter can answer page 0x80 with
// another text than its IDENTIFY serial number: that is no change.
TEST_F(GenericHost, SerialCheckComparesThePageWithItself) {
  Discovery d(factory);
  qexStorageController* c = d.at(0);
  std::vector<qexDiskInfo> sas;
  HostFileEdit wwn(kSataVpd80, page80("5002538E40A1B2C3"));
  c->discoverPhysicalDiskInventory(sas);
  ASSERT_EQ(sas.size(), 3u);
  EXPECT_EQ(sas[1].getSerialNumber(), "S45PNA0M501234") << "IDENTIFY gives the reported serial number";
  EXPECT_EQ(sas[1].getState(), QEX_STATE_RUNNING) << sas[1].getEventInfoString();
  rec.clear();
  for (int poll = 0; poll < 3; poll++) {
    qexDiskInfo ssd = sas[1];
    c->discoverPhysicalDiskStatus(ssd);
    EXPECT_EQ(ssd.getState(), QEX_STATE_RUNNING) << poll << ": " << ssd.getEventInfoString();
    EXPECT_EQ(ssd.getHealth(), QEX_HEALTH_OK) << poll;
  }
  EXPECT_EQ(rec.invalidations, 0);

  // A page that really changes: Offline/Critical and one rebuild, after
  // which the drive runs with the new text.
  HostFileEdit changed(kSataVpd80, page80("5002538E40FFFFFF"));
  qexDiskInfo ssd = sas[1];
  c->discoverPhysicalDiskStatus(ssd);
  EXPECT_EQ(ssd.getState(), QEX_STATE_OFFLINE);
  EXPECT_EQ(ssd.getHealth(), QEX_HEALTH_CRITICAL);
  EXPECT_EQ(ssd.getEventInfoString(), "Detected change in disk serial number (Current serial number: 5002538E40FFFFFF"
                                      "; Last known serial number: S45PNA0M501234).");
  EXPECT_EQ(rec.invalidations, 1);
  c->discoverPhysicalDiskInventory(sas);
  ASSERT_EQ(sas.size(), 3u);
  EXPECT_EQ(sas[1].getState(), QEX_STATE_RUNNING) << sas[1].getEventInfoString();
  ssd = sas[1];
  c->discoverPhysicalDiskStatus(ssd);
  EXPECT_EQ(ssd.getState(), QEX_STATE_RUNNING) << ssd.getEventInfoString();
  EXPECT_EQ(rec.invalidations, 1);
}

// A drive whose page 0x80 could not be read at the walk (its serial number
// then came from the inquiry data) has no page text to compare with: the
// page that reads again at the poll is no change.
TEST_F(GenericHost, SerialCheckWithoutAPageAtTheWalk) {
  Discovery d(factory);
  qexStorageController* c = d.at(0);
  std::vector<qexDiskInfo> sas;
  {
    HostFileEdit unreadable(kSasVpd80, "");
    c->discoverPhysicalDiskInventory(sas);
  }
  ASSERT_EQ(sas.size(), 3u);
  EXPECT_EQ(sas[0].getSerialNumber(), "WAF0A1B2") << "from the inquiry data";
  EXPECT_FALSE(sas[0].getSerialPageText().has_value());
  rec.clear();
  qexDiskInfo hdd = sas[0];
  c->discoverPhysicalDiskStatus(hdd);
  EXPECT_EQ(hdd.getState(), QEX_STATE_RUNNING) << hdd.getEventInfoString();
  EXPECT_EQ(hdd.getHealth(), QEX_HEALTH_OK);
  EXPECT_EQ(rec.invalidations, 0);
}

// Each walk reads the drive texts afresh: a page 0x80 that changed at the
// same link between two builds gives the new serial number.
TEST_F(GenericHost, EachWalkReadsThePageAgain) {
  Discovery d(factory);
  qexStorageController* c = d.at(0);
  std::vector<qexDiskInfo> sas;
  c->discoverPhysicalDiskInventory(sas);
  ASSERT_EQ(sas.size(), 3u);
  ASSERT_EQ(sas[0].getSerialNumber(), "WAF0A1B2");
  HostFileEdit vpd(kSasVpd80, page80("WAF0C3D4"));
  rec.clear();
  c->discoverPhysicalDiskInventory(sas);
  ASSERT_EQ(sas.size(), 3u);
  EXPECT_EQ(sas[0].getSerialNumber(), "WAF0C3D4");
  qexDiskInfo hdd = sas[0];
  c->discoverPhysicalDiskStatus(hdd);
  EXPECT_EQ(hdd.getState(), QEX_STATE_RUNNING) << hdd.getEventInfoString();
  EXPECT_EQ(rec.invalidations, 0);
}

// The memo keeps a text for the length of one walk scope only; outside a
// walk, and in the next one, sysfs is read again.
TEST_F(GenericHost, DriveTextMemoHoldsTextsForOneWalk) {
  qexDriveTextMemo memo;
  const std::string link = "0:0:0:0";
  ASSERT_EQ(memo.vendor(link).value_or("?"), "SEAGATE ");
  {
    qexDriveTextMemo::Walk walk(memo);
    EXPECT_EQ(memo.vendor(link).value_or("?"), "SEAGATE ");
    HostFileEdit vendor(kSasVendor, "OTHER   \n");
    EXPECT_EQ(memo.vendor(link).value_or("?"), "SEAGATE ") << "read once per walk";
  }
  HostFileEdit vendor(kSasVendor, "OTHER   \n");
  EXPECT_EQ(memo.vendor(link).value_or("?"), "OTHER   ") << "no walk: read every time";
  qexDriveTextMemo::Walk walk(memo);
  EXPECT_EQ(memo.vendor(link).value_or("?"), "OTHER   ") << "a new walk reads again";
}

// With the SCSI generic and block classes in sysfs, the walk finds each
// drive's nodes by its SCSI address there; a drive the classes do not list
// is looked up in its own folder. The records are those of a walk without
// the classes.
TEST_F(GenericHost, DriveNodesFromTheDeviceClasses) {
  Discovery d(factory);
  std::vector<qexDiskInfo> plain, classed;
  d.at(0)->discoverPhysicalDiskInventory(plain);
  ASSERT_EQ(plain.size(), 3u);
  std::string root = qexTest::hostRoot() + "/sys/class/";
  std::string sdz = qexTest::hostRoot() + "/sys/devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0/host0/target0:0:2/0:0:2:0/block/sdz";
  // The classes go on every way out, so that the later tests walk without them.
  const std::string sg7 = qexTest::hostRoot() + "/dev/sg7";
  struct ClassFolders {
    const std::string &root, &sdz, &sg7;
    ~ClassFolders() {
      for (const char* n : {"scsi_generic/sg0", "scsi_generic/sg1", "scsi_generic/sg7", "block/sda", "block/sdb",
                            "block/sda1", "block/sdz"})
        unlink((root + n).c_str());
      unlink(sg7.c_str());
      unlink((sdz + "/size").c_str());
      rmdir(sdz.c_str());
      rmdir((root + "scsi_generic").c_str());
      rmdir((root + "block").c_str());
    }
  } folders{root, sdz, sg7};
  mkdir((root + "scsi_generic").c_str(), 0755);
  mkdir((root + "block").c_str(), 0755);
  const std::string dev = "../../devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0/host0/target0:0:";
  // 0:0:2:0 is left out of both classes.
  const char* const links[][3] = {{"0", "sg0", "sda"}, {"1", "sg1", "sdb"}};
  for (const auto& l : links) {
    std::string sd = dev + l[0] + "/0:0:" + l[0] + ":0";
    ASSERT_EQ(symlink((sd + "/scsi_generic/" + l[1]).c_str(), (root + "scsi_generic/" + l[1]).c_str()), 0);
    ASSERT_EQ(symlink((sd + "/block/" + l[2]).c_str(), (root + "block/" + l[2]).c_str()), 0);
  }
  // A partition of sda names no drive.
  ASSERT_EQ(symlink((dev + "0/0:0:0:0/block/sda/sda1").c_str(), (root + "block/sda1").c_str()), 0);
  d.at(0)->discoverPhysicalDiskInventory(classed);
  ASSERT_EQ(classed.size(), 3u);
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(classed[i].getOSDeviceName(), plain[i].getOSDeviceName()) << i;
    EXPECT_EQ(classed[i].getCapacityBytes(), plain[i].getCapacityBytes()) << i;
    EXPECT_EQ(classed[i].getSerialNumber(), plain[i].getSerialNumber()) << i;
    EXPECT_EQ(classed[i].getState(), QEX_STATE_RUNNING) << i;
  }
  // The classes are what name the nodes: entries of their own for 0:0:2:0,
  // which its folder does not list, give that block device's size and that
  // SCSI generic node (here the same drive's node under another name).
  mkdir(sdz.c_str(), 0755);
  qexTest::writeFile(sdz + "/size", "8\n");
  ASSERT_EQ(symlink((dev + "2/0:0:2:0/block/sdz").c_str(), (root + "block/sdz").c_str()), 0);
  ASSERT_EQ(symlink("sg2", sg7.c_str()), 0);
  ASSERT_EQ(symlink((dev + "2/0:0:2:0/scsi_generic/sg7").c_str(), (root + "scsi_generic/sg7").c_str()), 0);
  d.at(0)->discoverPhysicalDiskInventory(classed);
  ASSERT_EQ(classed.size(), 3u);
  EXPECT_EQ(classed[2].getCapacityBytes(), 8u * 512u);
  EXPECT_EQ(classed[2].getOSDeviceName(), "/dev/sg7");
  EXPECT_EQ(classed[2].getSerialNumber(), plain[2].getSerialNumber());
  EXPECT_EQ(classed[2].getMediaType(), "SSD") << "answered through the class's node";
}

}  // namespace
