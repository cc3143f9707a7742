// The Scrutiny discovery cache and the UBM reads against the Scrutiny
// stand-in, loaded by the binding. The cases run in order: the interface is
// one per process, and the shutdown case comes last.
#include "qexScrutinyInterface.h"
#include "qexSubjectShutdownNotifier.h"
#include "scrutinyKit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using namespace scrutinyKit;

namespace {

// All the tests share this one object, so the initialize() of the first test serves the later ones
// until the shutdown case starts over.
qexScrutinyInterface* qsi() { return qexScrutinyInterface::getInstance(); }

using Segments = qexScrutinyInterface::SegmentList;
using Controllers = qexScrutinyInterface::ControllerList;

// The segments of the default controller after one rebuild; the caller's
// references are released by the guard it keeps.
struct Built {
  // The guards are built while both lists are still empty and rebuild() fills the lists later, so
  // they have to refer to these very members. The lists stand first so that they are destroyed
  // after the guards.
  Segments segments;
  Controllers controllers;
  qsiReleaseGuard<qsiEnclosureSegmentInfo> g1{segments};
  qsiReleaseGuard<qsiControllerInfo> g2{controllers};
};

// Segments are asked for under PCI only, so a controller at another address shows up in the
// controllers but adds no segment. Pass a fresh Built each time: assigning over a filled one would
// drop its pointers before the guards could release them.
void rebuild(const Json::Value& root, Built& out) {
  write(root);
  qsi()->cacheBuild();
  out.segments = qsi()->getEnclosureSegmentList(PCI);
  out.controllers = qsi()->getControllerList();
}

// Keeps the order of the route entries, so comparing the result checks order as well as content.
std::vector<int> bays(qsiEnclosureSegmentInfo* s) {
  std::vector<int> out;
  for (const auto& d : s->getUBMPortRouteInfoVector()) out.push_back(d.driveBayNumber);
  return out;
}

}  // namespace

TEST(ScrutinyCache, EmptyBeforeTheFirstRebuild) {
  // The scenario does hold a controller, so the empty lists below come from the missing rebuild
  // and not from an empty host.
  write(scenario({controller(Json::Value(Json::objectValue), {})}));
  EXPECT_TRUE(qsi()->getControllerList().empty());
  qsi()->cacheBuild();
  EXPECT_EQ(logged("Cache build: Exiting since interface is not initialized."), 1u);
  // Initialising does not build the cache by itself, which is why both lists are still empty
  // afterwards.
  ASSERT_TRUE(qsi()->initialize(nullptr));
  EXPECT_TRUE(qsi()->getControllerList().empty());
  EXPECT_TRUE(qsi()->getEnclosureSegmentList(PCI).empty());
}

// What one bus answers, as the segment's fields.
struct ReadCase {
  const char* name;
  Json::Value bus;
  // False means the bus must give no segment at all; the loop then skips the fields below.
  bool reported;
  std::string type, ubmVersion, image;
  // -1 where no box number could be read; bayCount uses the same mark.
  int box;
  uint16_t vendor;
  uint32_t state;
  std::string serial;
  int bayCount;
  std::vector<int> bays;
};

TEST(ScrutinyCache, ReadsOfOneBus) {
  // The bus is taken by value, so the shared good backplane stays as it is for the next case.
  auto with = [](Json::Value bus, const char* key, const Json::Value& value) {
    bus[key] = value;
    return bus;
  };
  // Makes one read of an otherwise good bus fail, so a case shows which fields depend on that read
  // alone.
  auto fault = [&](const char* read, const char* knob, const Json::Value& value) {
    Json::Value bus = backplane(1, {1, 2, 3});
    bus["faults"][read][knob] = value;
    return bus;
  };
  Json::Value good = backplane(1, {1, 2, 3});
  Json::Value box3A = good;
  // The expected box is 10, the low four bits of 0x3A (0xA); the 3 above them must not reach the
  // box number.
  box3A["ubm"]["boxByte"] = 0x3A;
  Json::Value versions = good;
  // The high digit of 0x21 is the major and the low digit the minor version, giving "2.1".
  versions["ubm"]["ubmVersion"] = 0x21;
  versions["ubm"]["vendor"] = 0x1000;
  versions["ubm"]["image"] = "1.5";
  Json::Value silent = good;
  // Without this member only the FRU answers: the segment is still reported with its serial and
  // bays, but with box -1 and an empty type.
  silent.removeMember("ubm");
  Json::Value badImage = good;
  badImage["fru"] = Json::Value(Json::objectValue);
  // The first byte is the format version. With 2 there, the whole FRU is refused: no serial, bay
  // count -1, no bays.
  badImage["fru"]["hex"] = "02 00 00 01 02";
  Json::Value noFields = good;  // header only: no product info, bay count still read
  noFields["fru"] = Json::Value(Json::objectValue);
  {
    std::string hex = "01 00 00 00 00 00 00 00";
    // Eight header bytes and 130 zeros (i from 8 to 137) fill offsets 0 to 137, so the 06 lands at
    // offset 138, in the second 128-byte half, and is expected back as bay count 6.
    for (int i = 8; i < 138; ++i) hex += " 00";
    hex += " 06";
    noFields["fru"]["hex"] = hex;
  }
  Json::Value vendorState = good;
  vendorState["ubm"]["state"] = 7;
  // The state is compared as uint32_t, so one that was never read shows as all ones.
  const uint32_t NONE = 0xFFFFFFFFu;
  // The rows show what each read feeds. A failed identity read blanks type, versions and vendor
  // but leaves box and state; failed backplane info costs only the box, a failed state read only
  // the state. A failed FRU read takes serial, bay count and bays together, while a failed
  // reservation or release discards the whole segment.
  const std::vector<ReadCase> cases = {
      {"all answer", good, true, "UBM", "2.1", "1.12", 1, 0x1734, 3, "SN-1", 8, {1, 2, 3}},
      {"box byte 0x3A", box3A, true, "UBM", "2.1", "1.12", 10, 0x1734, 3, "SN-1", 8, {1, 2, 3}},
      {"versions 2.1 and 1.5", versions, true, "UBM", "2.1", "1.5", 1, 0x1000, 3, "SN-1", 8, {1, 2, 3}},
      {"UBM silent, FRU answers", silent, true, "", "", "", -1, 0, NONE, "SN-1", 8, {1, 2, 3}},
      {"vendor-specific state", vendorState, true, "UBM", "2.1", "1.12", 1, 0x1734, 7, "SN-1", 8, {1, 2, 3}},
      {"no device at all", with(good, "absent", true), false, "", "", "", -1, 0, NONE, "", -1, {}},
      {"identity: library failure", fault("silicon", "library", 4), true, "", "", "", 1, 0, 3, "SN-1", 8, {1, 2, 3}},
      {"identity: IOC failure", fault("silicon", "ioc", 0x22), true, "", "", "", 1, 0, 3, "SN-1", 8, {1, 2, 3}},
      {"backplane info: status byte 2", fault("backplane", "statusByte", 2), true, "UBM", "2.1", "1.12", -1, 0x1734,
       3, "SN-1", 8, {1, 2, 3}},
      {"state: library failure", fault("state", "library", 4), true, "UBM", "2.1", "1.12", 1, 0x1734, NONE, "SN-1", 8,
       {1, 2, 3}},
      {"FRU: second half fails", fault("fru", "second", true), true, "UBM", "2.1", "1.12", 1, 0x1734, 3, "", -1, {}},
      {"FRU: library failure", fault("fru", "library", 4), true, "UBM", "2.1", "1.12", 1, 0x1734, 3, "", -1, {}},
      {"FRU: format version 2", badImage, true, "UBM", "2.1", "1.12", 1, 0x1734, 3, "", -1, {}},
      {"FRU: no fields, bay count read", noFields, true, "UBM", "2.1", "1.12", 1, 0x1734, 3, "", 6, {}},
      {"reservation fails", with(good, "faults", [] {
         // Built on the spot because this knob sits directly under "faults", whereas fault() puts
         // its knob one level deeper, under the name of a read.
         Json::Value f;
         f["reserve"] = 3;
         return f;
       }()), false, "", "", "", -1, 0, NONE, "", -1, {}},
      {"release fails", with(good, "faults", [] {
         // None of the reads is made to fail here; the failed release alone is enough to drop the
         // segment.
         Json::Value f;
         f["release"] = 3;
         return f;
       }()), false, "", "", "", -1, 0, NONE, "", -1, {}},
  };
  for (const ReadCase& c : cases) {
    Json::Value buses;
    buses["3"] = c.bus;
    Built b;
    rebuild(scenario({controller(buses, {3})}), b);
    // Checked before the skip below, since the controller has to stay listed even when its only
    // bus is not reported.
    ASSERT_EQ(b.controllers.size(), 1u) << c.name;
    if (!c.reported) {
      EXPECT_TRUE(b.segments.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(b.segments.size(), 1u) << c.name;
    qsiEnclosureSegmentInfo* s = b.segments[0];
    EXPECT_EQ(s->getBackplaneType(), c.type) << c.name;
    EXPECT_EQ(s->getUBMBackplaneSpecificationVersion(), c.ubmVersion) << c.name;
    EXPECT_EQ(s->getUBMBackplaneImageVersion(), c.image) << c.name;
    EXPECT_EQ(s->getBoxNumber(), c.box) << c.name;
    EXPECT_EQ(s->getUBMBackplanePCIVendorID(), c.vendor) << c.name;
    EXPECT_EQ(static_cast<uint32_t>(s->getUBMControllerOperationalState()), c.state) << c.name;
    EXPECT_EQ(s->getSerialNumber(), c.serial) << c.name;
    EXPECT_EQ(s->getBayCount(), c.bayCount) << c.name;
    EXPECT_EQ(bays(s), c.bays) << c.name;
    EXPECT_EQ(s->getI2CBusNumber(), 3) << c.name;
    // The device code comes with the identity, so it is checked only where the type was read.
    if (c.type == "UBM") {
      EXPECT_EQ(s->getUBMControllerDeviceCode(), 3u) << c.name;
    }
  }
  // Three cases expect no segment: no device, failed reservation and failed release.
  EXPECT_GE(logged("No enclosure segment will be reported to the caller"), 3u);
  EXPECT_GE(logged("Mapping reserved or vendor-specific UBM operational state: [0x07]"), 1u);
  EXPECT_EQ(mismatches(), 0u) << callLog();
}

// Page 43: distinct buses in the order of their first entry, and the faults
// of its read, which keep the backplanes of the last rebuild that read it.
TEST(ScrutinyCache, Page43) {
  Json::Value buses;
  buses["3"] = backplane(1, {1});
  buses["6"] = backplane(2, {1});
  struct PageCase {
    const char* name;
    // Null leaves the page without a fault; otherwise the member of "page43" that is set to value.
    const char* key;
    Json::Value value;
    std::vector<int> page;
    std::vector<int> buses;
  };
  // The order of the rows matters, because a failed read shows what an earlier row left in the
  // cache. The fourth row reduces the buses to {3}, so the MFI failure after it must give {3}
  // although its page lists 6 and 3. Likewise the last row gets nothing, because the row before it
  // read a page with no entries.
  const std::vector<PageCase> cases = {
      {"duplicates read once", nullptr, Json::Value(), {6, 3, 3, 6}, {6, 3}},
      {"length 0", "length", 0, {6, 3, 3, 6}, {6, 3}},
      {"library failure", "status", 9, {6, 3, 3, 6}, {6, 3}},
      {"a read that works replaces them", nullptr, Json::Value(), {3}, {3}},
      {"MFI failure", "mfiStatus", 4, {6, 3, 3, 6}, {3}},
      {"count past the page", "count", 200, {6, 3, 3, 6}, {6, 3}},
      {"a page without entries", "count", 0, {6, 3}, {}},
      {"nothing kept from an empty page", "status", 9, {6, 3}, {}},
  };
  for (const PageCase& c : cases) {
    Json::Value ctrl = controller(buses, c.page);
    if (c.key) ctrl["scrutiny"]["page43"][c.key] = c.value;
    Built b;
    rebuild(scenario({ctrl}), b);
    EXPECT_EQ(b.controllers.size(), 1u) << c.name << ": the controller stays listed";
    std::vector<int> got;
    for (qsiEnclosureSegmentInfo* s : b.segments) got.push_back(s->getI2CBusNumber());
    EXPECT_EQ(got, c.buses) << c.name;
  }
  EXPECT_GE(logged("Invalid page length for config page 43"), 1u);
  // The count of 200 is cut to the entries that fit in the page, and buses 6 and 3 still come out.
  EXPECT_GE(logged("only 5 lie within"), 1u);
  EXPECT_EQ(mismatches(), 0u) << callLog();
}

TEST(ScrutinyCache, OnlyGen3ControllersAreListed) {
  Json::Value root = scenario({controller(Json::Value(Json::objectValue), {}),
                               controller(Json::Value(Json::objectValue), {}, "0000:3b:00.0")});
  // The second controller is a Scrutiny device of another generation, so it has to be skipped with
  // a log line.
  root["controllers"][1]["scrutiny"]["generation"] = 1;
  Json::Value other(Json::objectValue);
  other["type"] = 2;
  other["generation"] = 2;
  other["pci"] = "0000:5e:00.0";
  // Extra devices follow the two controllers, so this one has index 2, the failing one index 3 and
  // the one with the long serial index 4.
  root["scrutiny"]["devices"].append(other);
  Json::Value failing = other;
  failing["type"] = 1;
  // Only this device's info call fails; the device after it must still be listed.
  failing["infoStatus"] = 6;
  failing["pci"] = "0000:5f:00.0";
  root["scrutiny"]["devices"].append(failing);
  // Copied from other rather than failing, so it does not inherit infoStatus.
  Json::Value longSerial = other;
  longSerial["type"] = 1;
  longSerial["pci"] = "0000:60:00.0";
  longSerial["serialFill"] = true;
  root["scrutiny"]["devices"].append(longSerial);
  Built b;
  rebuild(root, b);
  ASSERT_EQ(b.controllers.size(), 2u);
  EXPECT_EQ(b.controllers[0]->getPCIAddress(), PCI);
  EXPECT_EQ(b.controllers[0]->getChipsetID(), 0x10E21000u);
  EXPECT_EQ(b.controllers[0]->getBoardID(), 0x40001000u);
  EXPECT_EQ(b.controllers[0]->getSerialNumber(), "SKC3100001");
  EXPECT_EQ(b.controllers[1]->getPCIAddress(), "0000:60:00.0");
  // The serial fills its room of 2768 - 1728 = 1040 bytes to the end, so the reader has to stop at
  // that bound.
  EXPECT_EQ(b.controllers[1]->getSerialNumber(), std::string(2768 - 1728, 'S')) << "read no further than its room";
  EXPECT_EQ(logged("Skipping non-Gen3-MegaRAID controller (1):  [0000:3b:00.0]"), 1u);
  EXPECT_EQ(logged("Failed to obtain Scrutiny device info for controller @ index [3]. (libStatus=[0x00000006])"), 1u);
  // Addresses are matched exactly: the trailing space is enough to find nothing.
  EXPECT_TRUE(qsi()->getEnclosureSegmentList("0000:18:00.0 ").empty());
  EXPECT_TRUE(qsi()->getEnclosureSegmentList("0000:3B:00.0").empty());
}

// A failed discovery or device count keeps the last good generation.
TEST(ScrutinyCache, FailedLibraryCallKeepsTheLastGeneration) {
  Json::Value buses;
  buses["3"] = backplane(1, {1});
  buses["6"] = backplane(2, {1});
  Json::Value root = scenario({controller(buses, {3, 6})});
  Built good;
  rebuild(root, good);
  ASSERT_EQ(good.segments.size(), 2u);
  // Each knob fails a different library call, and either one must leave the two segments of the
  // good rebuild in place.
  for (const char* knob : {"discoverStatus", "countStatus"}) {
    Json::Value failing = root;
    failing["scrutiny"][knob] = 2;
    Built b;
    rebuild(failing, b);
    EXPECT_EQ(b.controllers.size(), 1u) << knob;
    EXPECT_EQ(b.segments.size(), 2u) << knob;
  }
  EXPECT_EQ(logged("Failed to discover current list of controller instances. (qsiStatus=[13])"), 2u);
  // The next good rebuild replaces it.
  Built again;
  rebuild(scenario({controller(Json::Value(Json::objectValue), {})}), again);
  EXPECT_TRUE(again.segments.empty());
  // Index 1 is bus 6, as the page lists {3, 6}, and backplane(2) gave it box 2.
  EXPECT_EQ(good.segments[1]->getBoxNumber(), 2) << "the caller's reference outlives two rebuilds";
}

// Direct requests: a DCMD the library fails, a list whose second request
// fails and a list whose release fails.
TEST(ScrutinyCache, RequestLists) {
  Json::Value buses;
  buses["3"] = backplane(1, {1});
  buses["3"]["faults"]["fru"]["second"] = true;
  Built b;
  rebuild(scenario({controller(buses, {3})}), b);
  ASSERT_EQ(b.controllers.size(), 1u);
  // Belongs to the controller that b keeps referenced, so b has to outlive the requests. The
  // writes further down change the scenario without a rebuild, and the same pointer goes on being
  // used.
  _SCRUTINY_DEVICE_INFO* device = b.controllers[0]->getScrutinyDeviceInfo();
  uint8_t image[256] = {};
  // Each request sends one byte, the offset to read from: 0 for the first 128-byte half and 0x80
  // (128) for the second.
  uint8_t offsets[2] = {0, 0x80};
  // The request stores pointers into offsets and image, so both must live until the list has run.
  // Request 1 receives at image + 128.
  auto request = [&](int i) {
    _SCRUTINY_ISTWI_REQUEST r{};
    r.action = 3;
    r.flag = 1;
    r.type = 0x0E;
    r.bus = 3;
    r.deviceAddress = 0x57;
    r.transmitBuffer = &offsets[i];
    r.transmitLength = 1;
    r.receiveBuffer = image + 128 * i;
    r.receiveLength = 128;
    return r;
  };
  _SCRUTINY_ISTWI_REQUEST list[2] = {request(0), request(1)};
  _SCRUTINY_STATUS statuses[2];
  __SCRUTINY_IOC_STATUS iocs[2];
  // Returns 0 although the second request fails: a failing request is reported in its own slots,
  // not by the return value.
  EXPECT_EQ(qsi()->executeMegaRAIDISTWIRequestList(device, list, 2, statuses, iocs), 0u);
  EXPECT_EQ(statuses[0], 0u);
  EXPECT_EQ(iocs[0].iocStatus, 0u);
  EXPECT_EQ(image[0], 1);
  // The library call itself succeeded; the failure shows only in the IOC status, so both have to
  // be looked at.
  EXPECT_EQ(statuses[1], 0u);
  EXPECT_NE(iocs[1].iocStatus, 0u);
  // An empty list is refused with 8.
  EXPECT_EQ(qsi()->executeMegaRAIDISTWIRequestList(device, list, 0, nullptr, nullptr), 8u);

  Json::Value releasing = buses;
  releasing["3"]["faults"]["release"] = 3;
  write(scenario({controller(releasing, {3})}));
  // The list holds only the first request, so the fault on the second FRU half plays no part and
  // 10 comes from the release alone.
  EXPECT_EQ(qsi()->executeMegaRAIDISTWIRequestList(device, list, 1, statuses, iocs), 10u);
  EXPECT_EQ(statuses[0], 0u) << "the request ran";

  Json::Value failingPage = scenario({controller(buses, {3})});
  failingPage["controllers"][0]["scrutiny"]["page43"]["status"] = 7;
  write(failingPage);
  uint8_t buffer[39] = {0, 1, 0, 4, 8, 0, 0x1A};
  buffer[22] = 43;
  buffer[23] = 0x0F;
  _SCRUTINY_STATUS library = 0;
  // Starts as a non-null marker, so the null check below proves that the call wrote it.
  _SCRUTINY_DCMD_RESPONSE* response = reinterpret_cast<_SCRUTINY_DCMD_RESPONSE*>(1);
  // Returns 0 because the request was issued; the library's own failure, 7, comes back through the
  // separate status.
  EXPECT_EQ(qsi()->issueMegaRAIDConfigPageRequest(device, buffer, sizeof buffer, &library, &response), 0u);
  EXPECT_EQ(library, 7u);
  EXPECT_EQ(response, nullptr);
  uint8_t* page = reinterpret_cast<uint8_t*>(1);
  // The page read turns the same library failure into a return value of 13 and clears the caller's
  // pointer.
  EXPECT_EQ(qsi()->readMegaRAIDConfigurationPage43(device, page), 13u);
  EXPECT_EQ(page, nullptr);
  EXPECT_EQ(mismatches(), 0u) << callLog();
}

// One backplane rebuilt once, then a rebuild that holds inside the library's
// device discovery until release() (with the cache lock taken).
class HeldRebuild {
 public:
  explicit HeldRebuild(Built& first) {
    Json::Value buses;
    buses["3"] = backplane(1, {1});
    Json::Value root = scenario({controller(buses, {3})});
    // Runs before holdWhile is set, otherwise this thread itself would be held in discovery.
    rebuild(root, first);
    root["scrutiny"]["holdWhile"] = "hold-discovery";
    // The hold lasts as long as this file exists, so it is created before the scenario that names
    // it.
    qexTest::writeFile(path("hold-discovery"), "");
    write(root);
    // The log may already contain an earlier hold, so only a count above this one shows that the
    // new rebuild has reached discovery.
    const size_t before = occurrences(callLog(), kHolding);
    build_ = std::thread([] { qsi()->cacheBuild(); });
    held_ = qexTest::waitFor([&] { return occurrences(callLog(), kHolding) > before; }, 30);
  }
  // Covers a test that an ASSERT ends early: destroying a thread that is still joinable would
  // terminate the process.
  ~HeldRebuild() { release(); }
  bool held() const { return held_; }
  void release() {
    // The file goes first; joining while it still exists would wait for a rebuild that cannot
    // finish.
    std::remove(path("hold-discovery").c_str());
    // A second call finds nothing to join, so a test may release early and leave the destructor to
    // repeat it.
    if (build_.joinable()) build_.join();
  }

 private:
  static constexpr const char* kHolding = "{\"holding\":\"discovery\"}";
  std::thread build_;
  bool held_ = false;
};

// A reader that cannot get the current generation within three 2-second
// waits gets the previous one.
TEST(ScrutinyCache, ReaderFallsBackDuringALongRebuild) {
  Built first;
  // Declared after first, so the rebuild thread is joined before first gives up its references.
  HeldRebuild slow(first);
  ASSERT_EQ(first.segments.size(), 1u);
  ASSERT_TRUE(slow.held()) << callLog();
  auto started = std::chrono::steady_clock::now();
  Controllers controllers = qsi()->getControllerList();
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  qsiReleaseGuard<qsiControllerInfo> guard(controllers);
  EXPECT_EQ(controllers.size(), 1u) << "the previous generation";
  // Three waits of 2 seconds make 6; the bound of 5.5 leaves some room for timing.
  EXPECT_GE(waited, 5.5);
  // One line for the whole call, not one for each wait.
  EXPECT_EQ(logged("Failed to acquire lock."), 1u);
  slow.release();
}

// Shutdown noticed during a rebuild leaves the current generation empty.
TEST(ScrutinyCache, ShutdownDuringARebuild) {
  // The first test initialised without a subject, so the interface is shut down and initialised
  // again to register one.
  qsi()->shutdown();
  qexSubjectShutdownNotifier subject("test");
  ASSERT_TRUE(qsi()->initialize(&subject));
  Built first;
  HeldRebuild slow(first);
  ASSERT_EQ(first.segments.size(), 1u);
  ASSERT_TRUE(slow.held()) << callLog();
  // Sent while the rebuild is held in discovery, so that it notices the shutdown at its next
  // check, before the device count.
  subject.signalSubjectShutdown();
  slow.release();
  EXPECT_EQ(logged("Subject shutdown detected before obtaining scrutiny device count."), 1u);
  // Unlike a failed library call, a shutdown does not keep the last generation.
  EXPECT_TRUE(qsi()->getControllerList().empty());
  EXPECT_EQ(first.segments[0]->getProductName(), "UBM BP");
  // Done while the local subject it registered with still exists.
  qsi()->shutdown();
}
