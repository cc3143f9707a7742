// UBM backplanes behind MegaRAID controllers: enclosure records, connector
// rules and the drive-to-backplane mapping, over Scrutiny caches built by the
// Scrutiny stand-in. The program also runs on a host of another platform
// family, where no firmware check applies.
#include "qexBroadcomExceptions.h"
#include "qexBroadcomRules.h"
#include "qexMegaRAIDController.h"
#include "qexMegaRAIDUBMSupport.h"
#include "qexScrutinyInterface.h"
#include "qexUtils.h"
#include "scrutinyKit.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace scrutinyKit;

namespace {

// Accepts exactly 16 upper-case hex digits. The size test also keeps out the empty text, for which
// all_of alone would return true.
bool isLocation(const std::string& text) {
  return text.size() == 16 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// Selects the expected values in the old-firmware cases: on this family a too old backplane is
// dropped, on others it is kept.
bool ubmFamily() { return qexUtils::getPlatformFamily() == "PLATFORMID00001"; }

// The static runs initialize once per process and keeps its result, so a later call does not
// initialize again, not even after shutdown. A failed ASSERT here returns from this helper, not
// from the calling test.
void build(const Json::Value& root) {
  static bool loaded = qexMegaRAIDUBMSupport::initialize(nullptr);
  ASSERT_TRUE(loaded);
  // The scenario has to be written before cacheBuild, or the cache would be built from the
  // previous one.
  write(root);
  qexMegaRAIDUBMSupport::cacheBuild();
}

// Builds the bus object of a controller with bus numbers as decimal text keys: {3, a} and {6, b}
// become "3": a and "6": b. A bus listed twice keeps its later entry.
Json::Value buses(std::initializer_list<std::pair<int, Json::Value>> list) {
  Json::Value out(Json::objectValue);
  for (const auto& entry : list) out[std::to_string(entry.first)] = entry.second;
  return out;
}

// The inverse of the keys made by buses(). The names come in text order, so 10 would precede 3;
// the single-digit buses used here stay in numeric order. stoi throws on a key that is not a
// number.
std::vector<int> keysOf(const Json::Value& b) {
  std::vector<int> out;
  for (const std::string& k : b.getMemberNames()) out.push_back(std::stoi(k));
  return out;
}

// Compared with the product log as literal text, so a change of wording there has to be repeated
// here or the count in OldFirmware stays at zero.
const char* const WARNING = "failed to meet minimum firmware version requirement for UBM support; Enclosure will not "
                            "be reported.";

}  // namespace

TEST(UbmSupport, OperationalStateToStatus) {
  struct Case {
    // Kept as a plain number so that rows can hold values outside the named states, such as 5 or
    // 255.
    uint32_t ubm;
    QEX_RESOURCE_STATE state;
    QEX_RESOURCE_HEALTH health;
  };
  // State 3 is the healthy one, and 1, 2 and 4 are degraded. Zero and the values above 4 have to
  // end as unknown instead of falling into a neighbouring state.
  const Case cases[] = {{3, QEX_STATE_RUNNING, QEX_HEALTH_OK},       {1, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING},
                        {2, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING}, {4, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING},
                        {0, QEX_STATE_UNKNOWN, QEX_HEALTH_UNKNOWN},  {5, QEX_STATE_UNKNOWN, QEX_HEALTH_UNKNOWN},
                        {255, QEX_STATE_UNKNOWN, QEX_HEALTH_UNKNOWN}, {0xFFFFFFFFu, QEX_STATE_UNKNOWN, QEX_HEALTH_UNKNOWN}};
  for (const Case& c : cases) {
    // No row expects ONLINE or CRITICAL, so a mapper that leaves either output unwritten fails on
    // every row.
    QEX_RESOURCE_STATE state = QEX_STATE_ONLINE;
    QEX_RESOURCE_HEALTH health = QEX_HEALTH_CRITICAL;
    qexMegaRAIDUBMSupport::mapEnclosureSegmentStatusToQEXStatus(static_cast<UBM_CONTROLLER_OPERATIONAL_STATE>(c.ubm),
                                                                state, health);
    EXPECT_EQ(state, c.state) << c.ubm;
    EXPECT_EQ(health, c.health) << c.ubm;
  }
}

TEST(UbmSupport, ConnectorRules) {
  using namespace qexBroadcomRules;
  // Rules are keyed by the pair of chipset and board; the two numbers have to match together.
  auto find = [](uint32_t chipset, uint32_t board) { return gControllerRulesets.find({chipset, board}); };
  // Fatal on a miss, because the next lines dereference this iterator.
  ASSERT_NE(find(0x10E21000, 0x40001000), gControllerRulesets.end());
  EXPECT_EQ(find(0x10E21000, 0x40001000)->second.connectorHomeBus.size(), 4u);
  EXPECT_EQ(find(0x10E21000, 0x40101000)->second.connectorHomeBus.size(), 2u);
  // A pair without rules. DriveMapping uses the same pair to check the exception raised for it.
  EXPECT_EQ(find(0x005D1000, 0x93631000), gControllerRulesets.end());
  const auto& rules = find(0x10E21000, 0x40001000)->second;
  // Connector C1.1 has home bus 7 and first alternate 6. The mapping cases rely on the same kind
  // of crossing for C1.0, with home 6 and alternate 7.
  EXPECT_EQ(rules.connectorHomeBus.at({"C1.1"}).bus, 7);
  EXPECT_EQ(rules.connectorAlternateBuses.at({"C1.1"}).front().bus, 6);
  // Keys match byte for byte: a lower-case letter or a trailing space makes a different connector.
  // count is used because at would throw on a missing key.
  EXPECT_EQ(rules.connectorHomeBus.count({"c0.0"}), 0u);
  EXPECT_EQ(rules.connectorHomeBus.count({"C0.0 "}), 0u);
}

// Enclosure records of one controller's backplanes.
TEST(UbmSupport, EnclosureRecords) {
  struct Case {
    const char* name;
    const char* board;
    Json::Value buses;
    std::vector<int> boxes;   // of the records, in order
    uint8_t type;             // enclosure type of every record
    bool located;             // a location for box > 0
  };
  // Without its "ubm" part the backplane cannot tell its box, so the record is expected with box
  // -1 although 3 was given here.
  Json::Value silent = backplane(3, {1});
  silent.removeMember("ubm");
  // The rows separate the two conditions for a location: the board has to give enclosure type 1,
  // and the box has to be above 0. The last row has box 2 but type 0, hence no location.
  const std::vector<Case> cases = {
      {"two backplanes", "0x40001000", buses({{3, backplane(1, {1})}, {6, backplane(2, {1})}}), {1, 2}, 1, true},
      {"board 0x4010, box 2", "0x40101000", buses({{3, backplane(2, {1})}}), {2}, 1, true},
      {"box 0 has no location", "0x40101000", buses({{3, backplane(0, {1})}}), {0}, 1, false},
      {"UBM silent: box -1", "0x40101000", buses({{3, silent}}), {-1}, 1, false},
      {"other board", "0x40201000", buses({{3, backplane(2, {1})}}), {2}, 0, false},
  };
  for (const Case& c : cases) {
    build(scenario({controller(c.buses, keysOf(c.buses), PCI, c.board)}));
    std::vector<qexStorageEnclosureInfo> list;
    // Reset for each case. It comes back set in every row, though no row holds old firmware: a
    // pass that yields records sets it, whether or not a warning was logged.
    bool warned = false;
    // The scenario takes the board as text, the call as a number. Base 16 lets stoul accept the 0x
    // prefix.
    uint32_t board = static_cast<uint32_t>(std::stoul(c.board, nullptr, 16));
    EXPECT_EQ(qexMegaRAIDUBMSupport::populateEnclosureSegment(list, PCI, 0x10E21000, board, warned), 0);
    EXPECT_TRUE(warned) << c.name;
    // Fatal, since the loop below indexes boxes by the position in the list.
    ASSERT_EQ(list.size(), c.boxes.size()) << c.name;
    for (size_t i = 0; i < list.size(); ++i) {
      qexStorageEnclosureInfo& e = list[i];
      EXPECT_EQ(e.getBox(), c.boxes[i]) << c.name;
      EXPECT_EQ(e.getEnclosureType(), c.type) << c.name;
      EXPECT_EQ(e.getSegmentCount(), 1) << c.name;
      EXPECT_EQ(e.getControllerPCILocation(), PCI) << c.name;
      std::string location = e.getPhysicalLocation();
      if (c.located) {
        // The physical-location interface's answer (the end-to-end run checks its value).
        EXPECT_TRUE(isLocation(location)) << c.name << ": " << location;
      } else {
        EXPECT_EQ(location, "") << c.name;
      }
    }
    // Holds for the first row alone, whose first backplane is box 1, so the full set of fields is
    // compared once.
    if (c.boxes.front() == 1) {
      EXPECT_EQ(list[0].getFirmwareVersion(), "1.12");
      EXPECT_EQ(list[0].getModel(), "UBM BP");
      EXPECT_EQ(list[0].getType(), "UBM");
      EXPECT_EQ(list[0].getPartNumber(), "3C53-UBM");
      EXPECT_EQ(list[0].getSerialNumber(), "SN-1");
      EXPECT_EQ(list[0].getBayCount(), 8);
      EXPECT_EQ(list[0].getState(), QEX_STATE_RUNNING);
      EXPECT_EQ(list[0].getHealth(), QEX_HEALTH_OK);
    }
    if (c.boxes.front() == -1) {
      EXPECT_EQ(list[0].getType(), "") << "no firmware check without a UBM answer";
    }
  }
  std::vector<qexStorageEnclosureInfo> none;
  bool warned = false;
  // No controller has this address, so the list stays empty and the flag has to stay clear; a
  // later pass that does find backplanes can then still warn.
  qexMegaRAIDUBMSupport::populateEnclosureSegment(none, "0000:99:00.0", 0x10E21000, 0x40001000, warned);
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(warned) << "an empty list leaves the flag";
}

namespace {
// A MegaRAID controller at the scenario's address, placed without storelib.
class Placed : public qexMegaRAIDController {
 public:
  // Fills in the identity a claim would otherwise supply. The address has to equal the scenario's
  // PCI, as the enclosures are looked up by it.
  Placed() {
    pciLocation = PCI;
    chipsetID = 0x10E21000;
    boardID = 0x40001000;
  }
  // Sets the flag alone and runs no removal steps, so the test sees the effect of the flag by
  // itself.
  void markRemoving() { removing = true; }
};
}  // namespace

// Each pass asks the backplanes again; while the controller is being removed
// its enclosure list stays as the last pass left it.
TEST(UbmSupport, EnclosuresFrozenWhileTheControllerIsRemoved) {
  build(scenario({controller(buses({{3, backplane(1, {1})}, {6, backplane(2, {1})}}), {3, 6})}));
  Placed* c = new Placed();
  // The same list goes through every pass. Its size falls from 2 to 1 on the second, which shows
  // that a pass replaces the contents and does not append.
  std::vector<qexStorageEnclosureInfo> list;
  EXPECT_EQ(c->discoverStorageEnclosureInventory(list), 0);
  ASSERT_EQ(list.size(), 2u);
  build(scenario({controller(buses({{3, backplane(1, {1})}}), {3})}));
  c->discoverStorageEnclosureInventory(list);
  ASSERT_EQ(list.size(), 1u);
  // With no controller left in the cache a real query would find nothing, so the one record seen
  // afterwards can only come from the earlier pass.
  build(scenario({}));
  c->markRemoving();
  EXPECT_EQ(c->discoverStorageEnclosureInventory(list), 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].getBox(), 1);
  EXPECT_EQ(list[0].getSerialNumber(), "SN-1");
  c->release();
}

// A backplane below the minimum firmware is left out, with one warning while
// the controller's flag is clear; on other families it is reported.
TEST(UbmSupport, OldFirmware) {
  // Box 1 has firmware 1.5, box 2 the default 1.12. The check compares the parts as numbers: 12 is
  // above 5, so 1.12 passes where 1.5 does not.
  build(scenario({controller(buses({{3, backplane(1, {1}, "1.5")}, {6, backplane(2, {1})}}), {3, 6})}));
  // Declared outside the loop so that the second pass sees the flag the first one set.
  bool warned = false;
  // The log may already hold this warning from earlier tests, so the difference is compared and
  // not the total.
  size_t before = logged(WARNING);
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<qexStorageEnclosureInfo> list;
    qexMegaRAIDUBMSupport::populateEnclosureSegment(list, PCI, 0x10E21000, 0x40001000, warned);
    // Box 1 comes first when it is reported at all, so the last entry is box 2 on either family.
    ASSERT_EQ(list.size(), ubmFamily() ? 1u : 2u);
    EXPECT_EQ(list.back().getBox(), 2);
  }
  EXPECT_EQ(logged(WARNING) - before, ubmFamily() ? 1u : 0u) << "only while the flag is clear";
}

// The drive-to-backplane mapping, one case per cache.
TEST(UbmSupport, DriveMapping) {
  // FOUND means no exception; the others name the exception type caught. No row expects
  // NO_SEGMENT, since an empty home bus leads on to the alternate bus.
  enum Kind { FOUND, BASE, NO_SEGMENT, NO_BAY };
  struct Case {
    const char* name;
    Json::Value root;
    std::string pci;
    std::string connector;
    uint8_t bay;
    Kind kind;
    int box;
    std::string text;  // part of the exception's text
  };
  // controller() is given the board but no chipset, so the chipset is written into its JSON
  // afterwards.
  auto one = [](Json::Value b, const char* board = "0x40001000", const char* chipset = "0x10E21000") {
    Json::Value c = controller(b, keysOf(b), PCI, board);
    c["chipset"] = chipset;
    return scenario({c});
  };
  Json::Value twice = backplane(1, {2, 2});
  // C0.0 has home bus 3 and alternate 5, C1.0 has 6 and 7. The alternate is tried only when the
  // home bus has no enclosure segment. In the worked example bus 6 is empty, bus 7 answers with
  // bay 5, and the box is 4. A home segment that lacks the bay ends the search at once.
  const std::vector<Case> cases = {
      {"home bus", one(buses({{3, backplane(1, {2})}})), PCI, "C0.0", 2, FOUND, 1, ""},
      {"alternate bus", one(buses({{5, backplane(2, {2})}})), PCI, "C0.0", 2, FOUND, 2, ""},
      {"alternate lacks the bay", one(buses({{5, backplane(2, {3})}})), PCI, "C0.0", 2, BASE, -1,
       "Failed to find storage backplane number for PD bay #[2]!"},
      {"home lacks the bay, alternate not tried", one(buses({{3, backplane(1, {3})}, {5, backplane(2, {2})}})), PCI,
       "C0.0", 2, NO_BAY, -1, "No UBM port route info descriptor for bay #[2] on enclosure segment!"},
      {"worked example: C1.0 on bus 7", one(buses({{7, backplane(4, {5})}})), PCI, "C1.0", 5, FOUND, 4, ""},
      {"second pair home", one(buses({{6, backplane(2, {1})}})), PCI, "C1.0", 1, FOUND, 2, ""},
      {"same bay twice", one(buses({{3, twice}})), PCI, "C0.0", 2, FOUND, 1, ""},
      {"bay 0", one(buses({{3, backplane(1, {0})}})), PCI, "C0.0", 0, FOUND, 1, ""},
      {"connector without rule", one(buses({{3, backplane(1, {2})}}), "0x40101000"), PCI, "C1.0", 2, BASE, -1,
       "No sideband mapping rule for connector [C1.0]!"},
      {"lower-case connector", one(buses({{3, backplane(1, {2})}})), PCI, "c0.0", 2, BASE, -1,
       "No sideband mapping rule for connector [c0.0]!"},
      {"model without rules", one(buses({{3, backplane(1, {2})}}), "0x93631000", "0x005D1000"), PCI, "C0.0", 2, BASE,
       -1, "No ruleset for controller model! (Chipset ID: [6098944]; Board ID: [2472742912])"},
      {"unknown address", one(buses({{3, backplane(1, {2})}})), "0000:99:00.0", "C0.0", 2, BASE, -1,
       "No controller with address [0000:99:00.0] found!"},
      {"old firmware on the home bus", one(buses({{3, backplane(1, {2}, "1.5")}, {5, backplane(2, {2})}})), PCI,
       "C0.0", 2, ubmFamily() ? BASE : FOUND, ubmFamily() ? -1 : 1, ubmFamily() ? "1.5" : ""},
  };
  for (const Case& c : cases) {
    build(c.root);
    // No row expects 77, so the call has to write the box in both outcomes: the number when found,
    // -1 when it throws.
    int box = 77;
    Kind kind = FOUND;
    std::string text;
    try {
      qexMegaRAIDUBMSupport::findBackplaneNumberForDriveLocation(c.pci, c.connector, c.bay, box);
    } catch (const qexBroadcom::SBNFD_NoEnclosureSegmentInfoOnI2CBusException& e) {
      kind = NO_SEGMENT;
      text = e.what();
    } catch (const qexBroadcom::SBNFD_NoUBMPortRouteInfoDescriptorForBayException& e) {
      kind = NO_BAY;
      text = e.what();
    } catch (const qexBroadcom::StorageBackplaneNumberForDriveNotFoundException& e) {
      // Reached for an exception that neither handler above took. A type outside these three would
      // escape and fail the test.
      kind = BASE;
      text = e.what();
    }
    EXPECT_EQ(kind, c.kind) << c.name << ": " << text;
    EXPECT_EQ(box, c.box) << c.name;
    // An empty expected text is found at position 0, so FOUND rows pass this check without a
    // message.
    EXPECT_NE(text.find(c.text), std::string::npos) << c.name << ": " << text;
  }
  // The alternate case logs its steps in order.
  std::string text = logs();
  // Each search starts at the previous hit, which checks the order as well as the presence. If one
  // step is missing, npos carries through to the later searches.
  size_t noSegment = text.find("No enclosure segment info found on I2C bus #[3]!");
  size_t noFru = text.find("No UBM PIC/FRU found behind controller connector [C0.0]", noSegment);
  size_t alternate = text.find("Alternate FRU: I2CBus #[5]", noFru);
  EXPECT_TRUE(noSegment != std::string::npos && noFru != std::string::npos && alternate != std::string::npos);
}

// Records handed out stay valid until released, whatever the cache does.
TEST(UbmSupport, ReferencesOutliveTheCache) {
  build(scenario({controller(buses({{3, backplane(1, {2})}}), {3})}));
  // Each pointer in the list comes with a reference that the caller has to give back.
  auto segments = qexScrutinyInterface::getInstance()->getEnclosureSegmentList(PCI);
  ASSERT_EQ(segments.size(), 1u);
  build(scenario({}));
  build(scenario({}));
  // Rebuilds and shutdown together drop what the cache held. The count of 1 below is then the
  // reference of this list alone.
  qexMegaRAIDUBMSupport::shutdown();
  EXPECT_EQ(segments[0]->getSerialNumber(), "SN-1");
  EXPECT_EQ(segments[0]->referenceCount(), 1u);
  // Gives back the last reference, so the pointers must not be used after this.
  qsiReleaseGuard<qsiEnclosureSegmentInfo>::releaseAll(segments);
}
