// Connector names of MegaRAID drives: ports through the PHY and lane tables
// to connector indices, and the failures that end one path or the whole
// discovery.
#include "qexBroadcomExceptions.h"
#include "storelibKit.h"

#include <gtest/gtest.h>

using storelibKit::parse;
using storelibKit::Scope;
using Lib = qexStoreLibInterface;

namespace {

// One controller with connectors A..D; the drive's paths and the tables come
// from each case.
Json::Value controllerWith(const std::string& drive, const std::string& tables, int connectors = 4) {
  std::string names = R"(["A", "B", "C", "D"])";
  // Only 2 shortens the list; any other value leaves all four names.
  if (connectors == 2) names = R"(["A", "B"])";
  // The tables text is placed between two commas, so it must hold at least one member and neither
  // start nor end with a comma.
  return parse(R"({ "controllers": [ { "id": 0, "serial": "S", "pci": "0000:18:00.0", "connectors": )" + names +
               ", " + tables + R"(, "drives": [ { "deviceId": 10, "slot": 1, )" + drive + " } ] } ] }");
}

// The caller's Scope is taken to make sure a scenario is in place. The two outputs are written
// only when an exception is caught, so the caller has to initialise them.
std::list<std::string> namesOf(Scope&, bool* threw = nullptr, std::string* what = nullptr) {
  Lib lib;
  lib.getCtrlList();
  // Drive 10 of controller 0, the one controllerWith() describes, is looked up after the
  // controller list is read and a position selected.
  lib.setSelectedPosition(0);
  std::list<std::string> names;
  try {
    lib.discoverDriveConnectorNames(0, 10, names, nullptr, nullptr);
  } catch (const qexBroadcom::Exception& e) {
    if (threw) *threw = true;
    if (what) *what = e.what();
  }
  return names;
}

}  // namespace

TEST(StorelibConnectors, PathsLeadToConnectorNames) {
  // A path's port selects the PHYs with that port, and their connector values index the names. In
  // the first case port 2 has index 1 four times, which gives "B" once; its second path has
  // address 0 and adds nothing. In the third, port 0 has indices 3, 0 and 2, which come out
  // ascending as A, C, D.
  struct Case {
    const char* name;
    std::string drive;
    std::string tables;
    // With 2 names, index 3 is out of range and is passed over, while index 1 still gives "B".
    int connectors;
    std::list<std::string> expected;
  } cases[] = {
      {"four PHYs of one port, one index", R"("interface": 2, "sasAddress": ["0x5001", 0], "ports": [2, 0])",
       R"("phys": [ {"port": 0, "connector": 0}, {"port": 0, "connector": 0}, {"port": 0, "connector": 0},
                    {"port": 0, "connector": 0}, {"port": 2, "connector": 1}, {"port": 2, "connector": 1},
                    {"port": 2, "connector": 1}, {"port": 2, "connector": 1} ])",
       2, {"B"}},
      {"dual path in path order", R"("interface": 2, "sasAddress": ["0x5001", "0x5002"], "ports": [1, 0])",
       R"("phys": [ {"port": 0, "connector": 0}, {"port": 1, "connector": 3} ])", 4, {"D", "A"}},
      {"one port's indices in ascending order", R"("interface": 2, "sasAddress": ["0x5001", 0], "ports": [0, 0])",
       R"("phys": [ {"port": 0, "connector": 3}, {"port": 1, "connector": 2}, {"port": 0, "connector": 0},
                    {"port": 0, "connector": 2} ])",
       4, {"A", "C", "D"}},
      {"index not below the count gives no name", R"("interface": 3, "sasAddress": ["0x5001", 0], "ports": [0, 0])",
       R"("phys": [ {"port": 0, "connector": 3}, {"port": 0, "connector": 1} ])", 2, {"B"}},
      {"NVMe lane", R"("interface": 5, "sasAddress": ["0x5001", 0], "ports": [4, 0])",
       R"("lanes": [ {"link": 3, "connector": 0}, {"link": 4, "connector": 2} ])", 4, {"C"}},
  };
  for (const Case& k : cases) {
    // A new Scope for each case, so its mismatches belong to that case alone.
    Scope scope(controllerWith(k.drive, k.tables, k.connectors));
    // Lists compare in order, so D before A in the dual-path case is part of the check.
    EXPECT_EQ(namesOf(scope), k.expected) << k.name;
    EXPECT_EQ(scope.mismatches(), 0u) << k.name;
  }
}

TEST(StorelibConnectors, FailuresReachTheCallerAsTheirKind) {
  struct Case {
    const char* name;
    std::string drive;
    // Placed in front of the PHY table, which brings its own leading comma.
    std::string extra;
    std::string text;
  } cases[] = {
      {"no PHY-count bit", R"("interface": 2, "sasAddress": ["0x5001", 0], "ports": [0, 0])",
       R"("phys16": false, "phys8": false)", "ctrlHasMoreThan16Phys and ctrlHasMoreThan8Phys are false!"},
      {"interface type 4 on both paths", R"("interface": 4, "sasAddress": ["0x5001", "0x5002"], "ports": [0, 0])",
       R"("phys16": true)", "No valid SAS address found!"},
      {"no SAS address", R"("interface": 2, "sasAddress": [0, 0], "ports": [0, 0])", R"("phys16": true)",
       "No valid SAS address found!"},
  };
  for (const Case& k : cases) {
    // The PHY table itself is good in each case, so the failure comes from the drive's paths or
    // the PHY-count bits.
    Scope scope(controllerWith(k.drive, k.extra + R"(, "phys": [ {"port": 0, "connector": 0} ])"));
    bool threw = false;
    std::string what;
    // A discovery that fails must not leave names behind either.
    EXPECT_TRUE(namesOf(scope, &threw, &what).empty()) << k.name;
    EXPECT_TRUE(threw) << k.name;
    EXPECT_EQ(what, k.text) << k.name;
  }
}

TEST(StorelibConnectors, ALibraryFailureCarriesItsCode) {
  Json::Value s = controllerWith(R"("interface": 2, "sasAddress": ["0x5001", 0], "ports": [0, 0])",
                                 R"("phys": [ {"port": 0, "connector": 0} ])");
  // The opcode is 0x07030000 in decimal, the SAS connector read, and status 32778 is the 0x800A
  // expected below.
  s["failures"].append(parse(R"({ "type": 6, "cmd": 3, "opcode": 117637120, "status": 32778 })"));
  Scope scope(s);
  Lib lib;
  lib.getCtrlList();
  lib.setSelectedPosition(0);
  _MR_SAS_CONNECTORS table;
  try {
    // Called directly, the read lets the library's code through to the caller in the exception.
    lib.readSASConnectorsInfo(0, table);
    FAIL() << "no exception";
  } catch (const qexBroadcom::StorelibAPIFailureException& e) {
    EXPECT_EQ(e.getReturnCode(), 0x800Au);
    EXPECT_STREQ(e.what(), "Failure during SAS connectors info! (rval=32778)");
  }
  // Inside a drive's discovery the failure ends that path only.
  bool threw = false;
  std::string what;
  // The drive has one usable path. Once the failed read ends it, no path is left, so the caller
  // gets the general message instead of the library's code.
  namesOf(scope, &threw, &what);
  EXPECT_EQ(what, "No valid SAS address found!");
}

// Three drives share one controller, so reading the tables for each drive would give counts of 3
// instead of 1.
TEST(StorelibConnectors, ARebuildReadsEachTableOncePerController) {
  Json::Value s = parse(R"({ "controllers": [ { "id": 0, "serial": "S", "pci": "0000:18:00.0", "connectors": ["A"],
    "phys": [ {"port": 0, "connector": 0} ],
    "drives": [ { "deviceId": 10, "slot": 1, "sasAddress": ["0x5001", 0] },
                { "deviceId": 11, "slot": 2, "sasAddress": ["0x5002", 0] },
                { "deviceId": 12, "slot": 3, "sasAddress": ["0x5003", 0] } ] } ] })");
  Scope scope(s);
  Lib lib;
  lib.cacheBuild(qexStoreLibInterface::Tables::All);
  size_t connectorReads = 0, phyReads = 0;
  for (const Json::Value& c : scope.calls()) {
    // 0x07030000 is the connector table and 0x07010000 the PHY table; both are counted from the
    // recorded library calls.
    if (c["opcode"].asUInt() == 0x07030000) ++connectorReads;
    if (c["opcode"].asUInt() == 0x07010000) ++phyReads;
  }
  EXPECT_EQ(connectorReads, 1u);
  EXPECT_EQ(phyReads, 1u);
  // Reading once must not cost the later drives their names: each one still resolves to "A".
  for (const Lib::PD_INFO& d : lib.getPDInventoryForCtrl(0)) EXPECT_EQ(d.connectorNames, std::list<std::string>{"A"});
}
