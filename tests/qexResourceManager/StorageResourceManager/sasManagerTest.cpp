// Cache builds of the SAS resource manager with the test kit: gathering and
// its failures, enclosure collation, the four arrays, queries during a build,
// readiness, isRunning, and the injected test events.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "SASResourceManager.h"
#include "kit/qexFakeStorage.h"
#include "qexConfig.h"
#include "qexEventHandler.h"
#include "qexJsonAggregator.h"
#include "qexLogger.h"
#include "qexTestHost.h"
#include "qexUtils.h"

namespace {

using qexTest::FactoryListScope;
using qexTest::FakeController;
using qexTest::FakeFactory;

// The host's platform family and GeoID map, as the daemon reads them before
// any manager starts: the collation's first-layout rules need both.
class HostFactsEnvironment : public ::testing::Environment {
 public:
  // gtest calls this once, before the first test, so the facts are there before any cacheBuild.
  void SetUp() override {
    qexUtils::initializeSMBIOS();
    qexUtils::getPlatformFamily();
    qexUtils::initGeoIDMap();
  }
};
// The static initializer registers the environment before main can start the tests. gtest takes
// ownership of the object, so nothing here may delete it; the constant exists only to make the
// call.
[[maybe_unused]] const auto* const kHostFacts = ::testing::AddGlobalTestEnvironment(new HostFactsEnvironment);

// The manager is one instance for all tests of the process: its arrays, readiness and push request
// carry over from test to test. A test that looks at the arrays therefore runs its own cacheBuild
// first.
SASResourceManager* sas() { return SASResourceManager::getInstance(); }

// Starts from an empty vector each time, so nothing of an earlier query can remain in the answer.
// The return code goes to result only when the caller asks for it: 0 normally, 1 while a build is
// going on.
std::vector<Json::Value> query(int kind, int* result = nullptr) {
  std::vector<Json::Value> out;
  int rc = sas()->getInventoryJsonObject2(kind, out);
  if (result) *result = rc;
  return out;
}

// The expected collation and some descriptions depend on the host's platform family, so the tests
// branch on this instead of assuming one machine.
bool firstLayout() { return qexUtils::getPlatformFamily() == "PLATFORMID00001"; }

// Gives a controller with two drives, one volume and one enclosure, the counts that the failure
// table below starts from. The serial numbers are derived from the model, so two controllers need
// different models, or their enclosures would share a serial and collate into one.
FakeController* fullController(FakeFactory& f, const std::string& pci, const std::string& model) {
  FakeController* c = f.add(0x00971000, 0x12121734, pci);
  c->record.setModel(model);
  c->record.setState(QEX_STATE_RUNNING);
  c->record.setHealth(QEX_HEALTH_OK);
  c->record.setDescription("PCI " + pci);
  c->record.setPhysicalLocation("00000000000000AB");
  c->drives.resize(2);
  c->drives[0].setSerialNumber(model + "-d0");
  // This is above the signed 64-bit maximum of 9223372036854775807 but fits an unsigned one, so a
  // signed step on the way to the JSON would show as a wrong capacity.
  c->drives[0].setCapacityBytes(18000000000000000000ull);
  c->drives[1].setSerialNumber(model + "-d1");
  c->volumes.resize(1);
  c->enclosures.resize(1);
  c->enclosures[0].setSerialNumber(model + "-e");
  return c;
}

// Runs first: readiness before any build.
TEST(SASManager, ReadyOnlyAfterTheFirstBuild) {
  // No later test can bring the unready state back, because the manager is shared and a build
  // makes it ready. gtest runs the tests of a suite in the order they are defined, unless
  // shuffling is asked for.
  FactoryListScope scope({});
  // Both calls answer false before the first build, but only the one with 8 leaves a push request
  // behind; the one with 3 changes nothing.
  EXPECT_FALSE(sas()->isInventoryReady(3));
  EXPECT_FALSE(sas()->pushRequested.load());
  EXPECT_FALSE(sas()->isInventoryReady(8));
  EXPECT_TRUE(sas()->pushRequested.load());  // the first build will ask for a push
  EXPECT_TRUE(query(1).empty());
  EXPECT_TRUE(sas()->isRunning());
  sas()->cacheBuild();
  // The build uses the request up. Once the inventory is ready, the same call with 8 answers true
  // and files no new request.
  EXPECT_FALSE(sas()->pushRequested.load());
  EXPECT_TRUE(sas()->isInventoryReady(8));
  EXPECT_FALSE(sas()->pushRequested.load());
  for (int kind : {0, 1, 2, 3, 4}) EXPECT_TRUE(query(kind).empty()) << kind;
}

TEST(SASManager, PushAskedAfterTheBuildThatFollowsARequest) {
  FactoryListScope scope({});
  // The flag is static and outlives a test, so it is lowered here before the first build is
  // judged.
  qexJsonAggregator::pushInventory = false;
  sas()->cacheBuild();
  EXPECT_FALSE(qexJsonAggregator::pushInventory);
  SASResourceManager::sendInventorytToRMCOnCacheBuild();
  // The request alone does not raise the flag; the build that follows it does. That way a push
  // cannot be asked for before the new arrays exist.
  EXPECT_FALSE(qexJsonAggregator::pushInventory);
  sas()->cacheBuild();
  EXPECT_TRUE(qexJsonAggregator::pushInventory);
  qexJsonAggregator::pushInventory = false;
  sas()->cacheBuild();  // the request was used up
  EXPECT_FALSE(qexJsonAggregator::pushInventory);
}

TEST(SASManager, FailingStepsLimitWhatAControllerGives) {
  // Each row names the step that fails and the array sizes that must remain. The steps run in
  // order and a failure ends them for that controller: when the volumes fail, its two drives stay
  // but volumes and enclosures are 0. When the controller step itself fails, even the controller
  // is left out.
  struct Case {
    qexTest::FakeStep failAt;
    size_t controllers, drives, volumes, enclosures;
    int enabled;
  } cases[] = {
      {qexTest::FAIL_NONE, 1, 2, 1, 1, 1},      {qexTest::FAIL_CONTROLLER, 0, 0, 0, 0, 0},
      {qexTest::FAIL_DRIVES, 1, 0, 0, 0, 0},    {qexTest::FAIL_VOLUMES, 1, 2, 0, 0, 0},
      {qexTest::FAIL_ENCLOSURES, 1, 2, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.failAt));
    FakeFactory factory;
    // Declared after the factory and so destroyed before it: the list scope ends while the factory
    // it names still exists. The same order is kept throughout these tests.
    FactoryListScope scope({&factory});
    FakeController* ctl = fullController(factory, "0000:3b:00.0", "M");
    ctl->failAt = c.failAt;
    sas()->cacheBuild();
    EXPECT_EQ(c.controllers, query(1).size());
    EXPECT_EQ(c.drives, query(2).size());
    EXPECT_EQ(c.volumes, query(3).size());
    EXPECT_EQ(c.enclosures, query(4).size());
    // The controller is enabled once, and only when every step succeeded; any failing step leaves
    // the count at 0.
    EXPECT_EQ(c.enabled, ctl->enableCalls.load());
    EXPECT_EQ(1u, ctl->referenceCount());  // the build released its reference
  }
  // The factories of all five rounds are gone by now, so a controller still alive would mean that
  // a build kept a reference it should have given back.
  EXPECT_EQ(0, FakeController::live());
}

TEST(SASManager, AFailingFactoryIsSkipped) {
  FakeFactory broken, good;
  FactoryListScope scope({&broken, &good});
  FakeController* lost = fullController(broken, "0000:3b:00.0", "lost");
  fullController(good, "0000:5e:00.0", "kept");
  // The broken factory still holds a controller, so the test shows that a negative discovery
  // result makes the build pass over what the factory has, without stopping at it: the good
  // factory comes later in the list and is still gathered.
  broken.discoverResult = -2;
  sas()->cacheBuild();
  std::vector<Json::Value> controllers = query(1);
  ASSERT_EQ(1u, controllers.size());
  EXPECT_EQ("kept", controllers[0]["Model"].asString());
  // The controller's own discovery never started, and its one remaining reference shows that the
  // failed factory round took none that was left open.
  EXPECT_EQ(0, lost->discoverCalls.load());
  EXPECT_EQ(1u, lost->referenceCount());
}

TEST(SASManager, ArrayElements) {
  FakeFactory factory;
  FactoryListScope scope({&factory});
  FakeController* c = fullController(factory, "0000:3b:00.0", "M");
  std::string a = "A", b = "B";
  // The first volume keeps no disks on purpose: its element must lack the Drives key altogether,
  // not carry an empty array.
  c->volumes.resize(2);
  c->volumes[1].addPhysicalDisk(a);
  c->volumes[1].addPhysicalDisk(b);
  c->volumes[1].setState(QEX_STATE_OPTIMAL);
  sas()->cacheBuild();

  int rc = -1;
  std::vector<Json::Value> controllers = query(1, &rc);
  EXPECT_EQ(0, rc);
  ASSERT_EQ(1u, controllers.size());
  // Kind 0 answers with the same array as kind 1.
  EXPECT_EQ(controllers, query(0));
  const Json::Value& ctl = controllers[0];
  EXPECT_EQ("Running", ctl["Status"]["State"].asString());
  EXPECT_EQ("OK", ctl["Status"]["Health"].asString());
  EXPECT_EQ("PCI 0000:3b:00.0", ctl["Oem"]["Description"].asString());
  EXPECT_EQ("00000000000000AB", ctl["Oem"]["PhysicalLocation"].asString());
  // These two keys belong to event payloads, as the test events further down show, and must not
  // leak into inventory elements.
  EXPECT_FALSE(ctl.isMember("EventInfo"));
  EXPECT_FALSE(ctl.isMember("Type"));

  std::vector<Json::Value> drives = query(2);
  ASSERT_EQ(2u, drives.size());
  EXPECT_EQ("M-d0", drives[0]["SerialNumber"].asString());
  EXPECT_EQ(18000000000000000000ull, drives[0]["CapacityBytes"].asUInt64());
  // Fields that were never set still appear with their defaults: the slot is the text -1, not a
  // number, and the state reads Unknown.
  EXPECT_EQ("-1", drives[0]["Oem"]["Slot"].asString());
  EXPECT_EQ("Unknown", drives[0]["Status"]["State"].asString());

  std::vector<Json::Value> volumes = query(3);
  ASSERT_EQ(2u, volumes.size());
  EXPECT_FALSE(volumes[0].isMember("Drives"));
  EXPECT_EQ(2u, volumes[1]["Drives"].size());
  EXPECT_EQ("B", volumes[1]["Drives"][1].asString());
  EXPECT_EQ("Optimal", volumes[1]["Status"]["State"].asString());

  // A kind outside 0 to 4 returns 0 and leaves the caller's vector alone, neither cleared nor
  // filled. A result of 0 therefore does not prove that the vector holds an answer.
  for (int kind : {5, -1}) {
    std::vector<Json::Value> untouched(3);
    EXPECT_EQ(0, sas()->getInventoryJsonObject2(kind, untouched));
    EXPECT_EQ(3u, untouched.size());
  }
}

TEST(SASManager, QueryDuringABuildGetsTheBuildBefore) {
  FakeFactory factory;
  FactoryListScope scope({&factory});
  FakeController* c = fullController(factory, "0000:3b:00.0", "first");
  sas()->cacheBuild();
  c->record.setModel("second");
  std::vector<Json::Value> seen;
  int rc = -1;
  // The hook runs in the middle of cacheBuild and waits for the reader to finish. If a query had
  // to wait for the end of the build, the join would never return and the test would hang, so this
  // also proves that queries do not block on gathering.
  c->onDiscover = [&] {
    std::thread reader([&] { seen = query(1, &rc); });
    reader.join();
  };
  sas()->cacheBuild();
  // The code 1 tells the caller that the data comes from the previous build: the model was already
  // changed to second, yet the query still sees first. After the build the code is 0 again.
  EXPECT_EQ(1, rc);
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("first", seen[0]["Model"].asString());
  EXPECT_EQ("second", query(1, &rc)[0]["Model"].asString());
  EXPECT_EQ(0, rc);
}

TEST(SASManager, IsRunningWithEventsOff) {
  FakeFactory factory;
  FactoryListScope scope({&factory});
  FakeController* on = fullController(factory, "0000:3b:00.0", "on");
  FakeController* off = fullController(factory, "0000:5e:00.0", "off");
  EXPECT_TRUE(sas()->isRunning());
  off->eventsOn = false;
  // One controller with its events off is enough to turn the answer to false, even though the
  // other is fine. With no controllers at all the answer is true, as the first test shows.
  EXPECT_FALSE(sas()->isRunning());
  // The check must give back its references on both outcomes, also when it finds a controller with
  // events off.
  EXPECT_EQ(1u, on->referenceCount());
  EXPECT_EQ(1u, off->referenceCount());
}

// Makes a chassis backplane of one segment. Serial and part number are empty unless given, so a
// test can choose which of serial, part number or box is able to match. No box is set here.
qexStorageEnclosureInfo segment(const std::string& pci, const std::string& model, int bays,
                                const std::string& serial = "", const std::string& part = "") {
  qexStorageEnclosureInfo e;
  e.setControllerPCILocation(pci);
  e.setModel(model);
  e.setBayCount(bays);
  e.setSegmentCount(1);
  e.setSerialNumber(serial);
  e.setPartNumber(part);
  e.setEnclosureType(QEX_ENCLOSURE_TYPE_CHASSIS_BACKPLANE);
  return e;
}

TEST(SASManager, EnclosureCollation) {
  FakeFactory factory;
  FactoryListScope scope({&factory});
  FakeController* a = fullController(factory, "0000:3b:00.0", "a");
  FakeController* b = fullController(factory, "0000:5e:00.0", "b");
  // Six segments go in. The S1 pair merges on any platform, which leaves five. On the first layout
  // the two SFF backplanes also merge by box, which leaves four.
  a->enclosures = {segment("0000:3b:00.0", "8 SFF backplane 2 SFF", 4),
                   segment("0000:3b:00.0", "x", 2, "S1"), segment("0000:3b:00.0", "x", 2, "S3", "P")};
  b->enclosures = {segment("0000:5e:00.0", "8 SFF backplane", 4), segment("0000:5e:00.0", "y", 2, "S1"),
                   segment("0000:5e:00.0", "y", 2, "S2", "P")};
  sas()->cacheBuild();
  std::vector<Json::Value> enclosures = query(4);
  if (firstLayout()) {
    // The two SFF segments become one box-1 enclosure; S1 collates by serial;
    // S2 and S3 differ in serial and stay apart whatever their part numbers.
    ASSERT_EQ(4u, enclosures.size());
    // The merged enclosure keeps the model text of the segment that came first, here the one from
    // controller a.
    EXPECT_EQ(1, enclosures[0]["Oem"]["Box"].asInt());
    EXPECT_EQ("8 SFF backplane 2 SFF", enclosures[0]["Model"].asString());
    if (CoreLogging::Logger::getInstance()->getDebugLoglevel() == 1) {
      // The counts add up on merging: 4 + 4 bays give 8, and 1 + 1 segments give 2. They are
      // looked at only with a debug log level of 1.
      EXPECT_EQ(8, enclosures[0]["Oem"]["BayCount"].asInt());
      EXPECT_EQ(2, enclosures[0]["Oem"]["SegmentCount"].asInt());
    }
  } else {
    // Only equal serial numbers collate; no box is assigned.
    ASSERT_EQ(5u, enclosures.size());
    EXPECT_EQ(-1, enclosures[0]["Oem"]["Box"].asInt());
  }
  for (const Json::Value& e : enclosures) {
    // No segment was given a location, yet each element must carry one of 16 characters.
    EXPECT_EQ(16u, e["Oem"]["PhysicalLocation"].asString().size()) << e;
  }
  // Counting each serial checks both directions on either layout: S1 appears once because its two
  // segments merged, S2 and S3 once because neither was swallowed by the other in spite of their
  // equal part number.
  std::vector<std::string> serials;
  for (const Json::Value& e : enclosures) serials.push_back(e["SerialNumber"].asString());
  EXPECT_EQ(1, std::count(serials.begin(), serials.end(), "S1"));
  EXPECT_EQ(1, std::count(serials.begin(), serials.end(), "S2"));
  EXPECT_EQ(1, std::count(serials.begin(), serials.end(), "S3"));
}

// A backplane model that names no box is logged as the log shows device
// text: escaped and cut, whatever the enclosure reported.
TEST(SASManager, BoxWarningShowsTheModelEscaped) {
  if (!firstLayout()) GTEST_SKIP() << "boxes come from the model on the first layout only";
  // A threshold above warning would keep the message out of the log, and its absence would then
  // prove nothing.
  if (CoreLogging::Logger::getInstance()->getLoglevel() > CoreLogging::LOG_LEVEL_WARNING)
    GTEST_SKIP() << "warnings are not logged here";
  FakeFactory factory;
  FactoryListScope scope({&factory});
  FakeController* c = fullController(factory, "0000:3b:00.0", "m");
  // The control sequence is 10 characters long and the expected line shows 70 of the 300 letters
  // after it, so the cut comes at 80 characters, counted before the escapes make the text longer.
  c->enclosures = {segment("0000:3b:00.0", "\x1b]0;owned\x07" + std::string(300, 'M'), 2, "SH")};
  sas()->cacheBuild();
  const std::string log =
      qexTest::readFile(qexTest::hostRoot() + qexConfig::getInstance()->getQEXLogFileLocation());
  EXPECT_NE(log.find("(Model: [\\x1b]0;owned\\x07" + std::string(70, 'M') + "...], Bay count: [2])"),
            std::string::npos);
  EXPECT_EQ(log.find("\x1b]0;owned"), std::string::npos) << "no raw escape sequence";
}

TEST(SASManager, CollatedCounts) {
  std::vector<qexStorageEnclosureInfo> collated = {segment("0000:3b:00.0", "8 SFF", 4)};
  // The box is set by hand because the match looks at the stored box, and no build runs here to
  // set it.
  collated[0].setBox(1);
  qexStorageEnclosureInfo second = segment("0000:5e:00.0", "8 SFF", 6);
  second.setBox(1);
  qexStorageEnclosureInfo* match = sas()->findMatchingStorageEnclosure(collated, second);
  // The match is a pointer into the collated vector, not a copy, so the caller can add to the
  // element in place. It becomes invalid as soon as the vector grows.
  EXPECT_EQ(firstLayout() ? &collated[0] : nullptr, match);
  qexStorageEnclosureInfo byPart = segment("0000:5e:00.0", "z", 6, "", "PN");
  // The new segment has no box and no serial, which leaves the part number as the only thing that
  // can match.
  collated[0].setPartNumber("PN");
  EXPECT_EQ(firstLayout() ? &collated[0] : nullptr, sas()->findMatchingStorageEnclosure(collated, byPart));
  qexStorageEnclosureInfo otherKind = segment("0000:5e:00.0", "8 SFF", 6);
  otherKind.setBox(1);
  // Box 1 is equal on both sides, but a different enclosure type rules the match out on every
  // platform.
  otherKind.setEnclosureType(QEX_ENCLOSURE_TYPE_OTHER);
  EXPECT_EQ(nullptr, sas()->findMatchingStorageEnclosure(collated, otherKind));
  // Two backplanes of the same chassis whose box is not known (-1) are not
  // the same box.
  std::vector<qexStorageEnclosureInfo> unknownBox = {segment("0000:3b:00.0", "z", 4)};
  qexStorageEnclosureInfo alsoUnknown = segment("0000:5e:00.0", "z", 6);
  // Guards the premise: if the default box were no longer -1, the check below would pass or fail
  // for another reason.
  ASSERT_EQ(-1, unknownBox[0].getBox());
  ASSERT_EQ(-1, alsoUnknown.getBox());
  EXPECT_EQ(nullptr, sas()->findMatchingStorageEnclosure(unknownBox, alsoUnknown));
}

TEST(SASManager, ModelsOfTheSpecialisedFactories) {
  {
    // Without registered factories no model is supported, even one that a factory below does list.
    FactoryListScope none({});
    EXPECT_FALSE(SASResourceManager::isControllerModelSupported(0x005D1000, 0x93631000));
  }
  FakeFactory generic, mega;
  // A 0 as second number accepts any subsystem, so 0x005D1000 passes with 0x12345678. A second
  // number other than 0 must be equal: 0x40001000 passes and 0x40101000 does not.
  mega.models = {{0x005D1000, 0}, {0x10E21000, 0x40001000}};
  FactoryListScope scope({&generic, &mega});
  EXPECT_TRUE(SASResourceManager::isControllerModelSupported(0x005D1000, 0x12345678));
  EXPECT_TRUE(SASResourceManager::isControllerModelSupported(0x10E21000, 0x40001000));
  EXPECT_FALSE(SASResourceManager::isControllerModelSupported(0x10E21000, 0x40101000));
  EXPECT_FALSE(SASResourceManager::isControllerModelSupported(0x00971000, 0));
}

// Checks the fields that all injected events share and returns the payload. When no event was
// built it returns a null value, so the caller's comparisons fail with a message instead of a
// crash.
Json::Value payloadOf(int id, const std::string& loc) {
  std::unique_ptr<qexEvent> e = SASResourceManager::buildTestEvent(id, loc, false);
  if (!e) return Json::Value();
  EXPECT_EQ("SASHBA", e->getModuleName());
  EXPECT_EQ("NotAvailable", e->getPartNum());
  EXPECT_EQ("QEX-CLI", e->getSource());
  EXPECT_EQ(loc, e->getPhyLoc());
  EXPECT_FALSE(e->getisServiceEvent());
  return e->getVariableData();
}

TEST(SASManager, TestEventPayloads) {
  const std::string loc = "0123456789ABCDEF";
  for (int id : {538, 539, 540}) {
    Json::Value p = payloadOf(id, loc);
    EXPECT_EQ("Drive", p["Type"].asString()) << id;
    EXPECT_EQ("Injected Event", p["EventInfo"].asString());
    const Json::Value& d = p["Data"];
    EXPECT_EQ("9XG3EKS5", d["SerialNumber"].asString());
    EXPECT_EQ("", d["PartNumber"].asString());
    EXPECT_EQ("ST91000640NS", d["Model"].asString());
    EXPECT_EQ(1000204886016ull, d["CapacityBytes"].asUInt64());
    EXPECT_EQ("SAS/SATA", d["Protocol"].asString());
    EXPECT_EQ("HDD", d["MediaType"].asString());
    EXPECT_EQ("SN03", d["Revision"].asString());
    EXPECT_EQ("VQ", d["Manufacturer"].asString());
    EXPECT_EQ("2", d["Oem"]["Slot"].asString());
    EXPECT_EQ(loc, d["Oem"]["PhysicalLocation"].asString());
    // A missing key also reads as an empty string, so the PartNumber check alone could not tell
    // the two apart. Eight plain fields and Oem make 9, which proves that the empty part number is
    // really there and nothing else is.
    EXPECT_EQ(9u, d.size());
  }
  for (int id : {681, 683, 1385, 1387, 1388}) {
    Json::Value p = payloadOf(id, loc);
    EXPECT_EQ("Volume", p["Type"].asString()) << id;
    const Json::Value& d = p["Data"];
    EXPECT_EQ("600605B00C70BA40220AE7772BABEEB3", d["DurableName"].asString());
    EXPECT_EQ("RAID1", d["VolumeType"].asString());
    EXPECT_EQ(999653638144ull, d["CapacityBytes"].asUInt64());
    ASSERT_EQ(1u, d["Drives"].size());
    // The volume names the same drive serial as the injected drive events.
    EXPECT_EQ("9XG3EKS5", d["Drives"][0].asString());
    EXPECT_EQ("/dev/sde", d["Oem"]["DeviceName"].asString());
    EXPECT_EQ(loc, d["Oem"]["HostControllerPhysicalLocation"].asString());
  }
  std::string family = qexUtils::getPlatformFamily();
  // The controller description has three outcomes: one text for the first layout, another for
  // these two families, and an empty one on any other host.
  bool second = family == "PLATFORMID00002" || family == "PLATFORMID00003";
  struct Ctl {
    std::vector<int> ids;
    const char* model;
    const char* serial;
    const char* firmware;
    const char* maker;
    const char* first;
    const char* other;
  } ctls[] = {
      {{397, 398}, "Intel C600/X79 series chipset SATA RAID Controller", "", "5.0.0.1139", "Intel Corporation",
       "PCI 0000:00:17.0 r001u01p0i00", "PCI 0000:00:17.0 r001i01s00"},
      {{1179, 1180, 1181, 1182, 1183}, "Adaptec SmartRAID 3154-24i Controller", "9A48G300DD7", "1.98-0", "",
       "PCI 0000:24:00.0 r001u01p0i03", "PCI 0000:24:00.0 r001i01s03"},
  };
  // The events of one row share their controller data, so only the id differs between them.
  for (const Ctl& c : ctls) {
    for (int id : c.ids) {
      Json::Value p = payloadOf(id, loc);
      EXPECT_EQ("Controller", p["Type"].asString()) << id;
      EXPECT_EQ("Injected Event", p["EventInfo"].asString()) << id;
      const Json::Value& d = p["Data"];
      EXPECT_EQ(c.model, d["Model"].asString()) << id;
      EXPECT_EQ(c.serial, d["SerialNumber"].asString()) << id;
      EXPECT_EQ("", d["PartNumber"].asString()) << id;
      EXPECT_EQ(c.firmware, d["FirmwareVersion"].asString()) << id;
      EXPECT_EQ(c.maker, d["Manufacturer"].asString()) << id;
      EXPECT_EQ("SAS/SATA", d["Protocol"].asString()) << id;
      EXPECT_EQ(firstLayout() ? c.first : second ? c.other : "", d["Oem"]["Description"].asString()) << id;
      EXPECT_EQ(loc, d["Oem"]["PhysicalLocation"].asString()) << id;
    }
  }
  // These ids lie right beside supported ones: 682 between 681 and 683, 1386 between 1385 and
  // 1387, 396, 541 and 1184 just outside a run. Support is thus decided by the single id, not by a
  // wide range.
  for (int id : {682, 1386, 0, 396, 541, 1184}) EXPECT_EQ(nullptr, SASResourceManager::buildTestEvent(id, loc, false));
  // The event text as the RMC gets it carries the location; an event
  // without one carries none.
  std::string text = qexEventHandler::buildEventText(*SASResourceManager::buildTestEvent(538, "FFFFFFFFFFFFFFFF", false));
  // The search text has no space after the colon, so it also fixes the compact form of the JSON.
  EXPECT_NE(std::string::npos, text.find("\"PhysicalLocation\":\"FFFFFFFFFFFFFFFF\"")) << text;
}

}  // namespace
