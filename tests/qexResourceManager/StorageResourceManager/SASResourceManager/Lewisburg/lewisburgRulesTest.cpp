// The chipset's SATA RAID controller: mdadm's version table, port order and
// count, the platform families' rules, the claim and the registration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qexLewisburgPlatformRules.h"
#include "qexLewisburgPortOrder.h"
#include "qexLewisburgSATARAIDController.h"
#include "qexPlatformVersionTable.h"
#include "qexRegistryManager.h"

namespace {

std::string lookup(const std::string& text, const std::string& pci) {
  qexPlatformVersionTable t;
  t.parse(text);
  const std::string* v = t.find(pci);
  return v ? *v : "<none>";
}

// Builds n version and controller pairs, version line first because the table gives a version to
// the controller line after it. Versions count in decimal from 1 and addresses in hex from 0, so i
// = 9 gives 10.0 at 0000:09:00.0 and i = 10 gives 11.0 at 0000:0a:00.0.
std::string pairs(int n) {
  std::string text;
  for (int i = 0; i < n; i++) {
    char line[160];
    snprintf(line, sizeof line, "        Version : %d.0\n I/O Controller : /sys/devices/pci0000:%02x/0000:%02x:00.0 (SATA)\n",
             i + 1, i, i);
    text += line;
  }
  return text;
}

// A version waits for the next controller line, which uses it up. While one waits, a second
// version is dropped: 1.1, 2.2, controller gives 1.1. A controller line with no version waiting
// gets no entry, and an empty version does not count as waiting.
TEST(LewisburgVersionTable, PairsVersionsWithTheirControllerLines) {
  const std::string ctl = " I/O Controller : /sys/devices/pci0000:00/0000:00:11.5 (SATA)\n";
  struct Case {
    const char* what;
    std::string text, pci, version;
  } cases[] = {
      {"one pair", "       Platform : Intel\n        Version : 6.2.0.1034\n" + ctl, "0000:00:11.5", "6.2.0.1034"},
      {"second version before the controller is ignored", "Version : 1.1\nVersion : 2.2\n" + ctl, "0000:00:11.5", "1.1"},
      {"controller line without a version is ignored",
       ctl + "Version : 3.3\n I/O Controller : /sys/devices/pci0000:00/0000:00:17.0 (SATA)\n", "0000:00:11.5", "<none>"},
      {"... and the version goes to the next controller line",
       ctl + "Version : 3.3\n I/O Controller : /sys/devices/pci0000:00/0000:00:17.0 (SATA)\n", "0000:00:17.0", "3.3"},
      {"address in no controller text", "Version : 6.2\n" + ctl, "0000:00:17.0", "<none>"},
      {"empty version waits for none", "Version : \n" + ctl, "0000:00:11.5", "<none>"},
      {"empty address finds nothing", "Version : 6.2\n" + ctl, "", "<none>"},
      {"last line without a newline", "Version : 7.1\n I/O Controller : /sys/devices/pci0000:00/0000:00:11.5", "0000:00:11.5",
       "7.1"},
      {"first of the twelve", pairs(12), "0000:00:00.0", "1.0"},
      {"tenth of the twelve", pairs(12), "0000:09:00.0", "10.0"},
      {"eleventh is not kept", pairs(12), "0000:0a:00.0", "<none>"},
      {"twelfth is not kept", pairs(12), "0000:0b:00.0", "<none>"},
  };
  // lookup parses into a new table each time, so no case sees another's entries.
  for (const auto& c : cases) EXPECT_EQ(lookup(c.text, c.pci), c.version) << c.what;
  qexPlatformVersionTable t;
  t.parse(pairs(12));
  // Twelve pairs go in and the table stops at its limit without failing. The cases above place
  // that limit: the tenth pair is found, the eleventh is not.
  EXPECT_EQ(t.size(), qexPlatformVersionTable::kMaxEntries);
}

std::vector<std::string> hosts(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& n : names) out.push_back("/sys/class/scsi_host/" + n);
  return out;
}

TEST(LewisburgPortOrder, RecordsFollowTheirNamesInHostOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> in;
    // records is how many port records are built, which may differ from the number of names. max
    // is the port limit, where 0 means no limit: the first case keeps all three ports with it.
    size_t records, max;
    std::vector<std::string> out;
  } cases[] = {
      {"by number, not by text", {"host10", "host2", "host9"}, 3, 0, {"host2", "host9", "host10"}},
      {"names without a number last, in their order", {"odd", "host3", "x", "host1"}, 4, 0, {"host1", "host3", "odd", "x"}},
      {"six ports, four wired", {"host6", "host1", "host5", "host2", "host4", "host3"}, 6, 4,
       {"host1", "host2", "host3", "host4"}},
      {"a name without its record is dropped", {"host4", "host1", "host3"}, 2, 0, {"host1", "host4"}},
      {"a record without its name is dropped", {"host4", "host1"}, 3, 8, {"host1", "host4"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names = hosts(c.in);
    std::vector<qexStorageControllerPortInfo> records;
    for (size_t i = 0; i < c.records; i++) {
      qexStorageControllerPortInfo r;
      // Records take the names in input order, so a short count leaves the last names without one:
      // host4, host1, host3 with two records loses host3. A count above the names adds a record
      // called "spare", which must be dropped.
      r.setOSInstanceName(i < names.size() ? names[i] : "spare");
      r.setATADeviceNumber(static_cast<int32_t>(i));
      records.push_back(r);
    }
    // Both vectors are changed in place. The limit applies after sorting, so six ports with a
    // limit of 4 keep host1 to host4 whatever order they came in.
    qexLewisburgPortOrder::arrange(names, records, c.max);
    EXPECT_EQ(names, hosts(c.out)) << c.what;
    // Equal sizes are asserted first because the loop below indexes both vectors together.
    ASSERT_EQ(records.size(), names.size()) << c.what;
    for (size_t i = 0; i < names.size(); i++) EXPECT_EQ(records[i].getOSInstanceName(), names[i]) << c.what;
  }
}

TEST(LewisburgPlatformRules, PortsAndSlotsPerFamily) {
  struct Case {
    const char* family;
    size_t ports;
    // The slot for port offsets 0 and 2. The first family counts slots from 1, giving 1 and 3; the
    // next two count from 0. An unknown family gets -1 and a port count of 0, and names must match
    // in case, so "platformid00001" is unknown.
    int slotAt0, slotAt2;
  } cases[] = {
      {"PLATFORMID00001", 8, 1, 3}, {"PLATFORMID00002", 4, 0, 2}, {"PLATFORMID00003", 4, 0, 2},
      {"PLATFORMID00004", 0, -1, -1}, {"", 0, -1, -1}, {"platformid00001", 0, -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qexLewisburgPlatformRules::maxControllerPorts(c.family), c.ports) << c.family;
    EXPECT_EQ(qexLewisburgPlatformRules::slotFromOffset(c.family, 0), c.slotAt0) << c.family;
    EXPECT_EQ(qexLewisburgPlatformRules::slotFromOffset(c.family, 2), c.slotAt2) << c.family;
  }
}

TEST(LewisburgClaim, TakesTheChipsetWithAnyBoard) {
  struct Case {
    // The chipset alone decides: the same one is claimed with a zero, a real-looking or an
    // all-ones board ID.
    uint32_t chipset, board;
    bool claimed;
  } cases[] = {
      {0x28268086, 0, true}, {0x28268086, 0x12311734, true}, {0x28268086, 0xFFFFFFFF, true},
      {0xA1828086, 0x12301734, false}, {0x005D1000, 0x93631000, false}, {0x28278086, 0, false},
  };
  for (const auto& c : cases) {
    std::string pci = "0000:00:11.5";
    // Starts as a non-null dummy, so finding null after a refusal proves that claimDevice cleared
    // it. The dummy is not dereferenced.
    qexStorageController* out = reinterpret_cast<qexStorageController*>(0x1);
    EXPECT_EQ(qexLewisburgSATARAIDController::claimDevice(c.chipset, c.board, pci, true, &out), c.claimed)
        << std::hex << c.chipset;
    if (!c.claimed) {
      EXPECT_EQ(out, nullptr);
      continue;
    }
    // The cast also yields null for a null pointer, so this covers a claim that reports success
    // without an object.
    ASSERT_NE(dynamic_cast<qexLewisburgSATARAIDController*>(out), nullptr);
    EXPECT_EQ(out->getFamilyFlags(), 1);
    EXPECT_EQ(out->getChipsetID(), c.chipset);
    EXPECT_EQ(out->getBoardID(), c.board);
    EXPECT_EQ(out->getPciLocation(), pci);
    EXPECT_TRUE(out->getFoundOnFirstDiscoveryPass());
    EXPECT_TRUE(out->getNewDevice());
    // The single reference belongs to the caller, which has to release it.
    EXPECT_EQ(out->referenceCount(), 1u);
    out->release();
  }
}

TEST(LewisburgClaim, RegisteredWhenTheLibraryLoads) {
  int found = 0;
  for (const auto& r : qexRegistryManager<_QEX_STORAGE_CONTROLLER_CLASS_METADATA>::_registryList()) {
    // Other classes may be registered too, so they are passed over. Counting the matches, rather
    // than stopping at the first, catches a double registration as well as none.
    if (r.className != "qexLewisburgSATARAIDController") continue;
    found++;
    EXPECT_EQ(r.claimDevice, &qexLewisburgSATARAIDController::claimDevice);
    EXPECT_EQ(r.refreshVendorInterfaceCache, &qexLewisburgSATARAIDController::refreshVendorInterfaceCache);
  }
  EXPECT_EQ(found, 1);
}

}  // namespace
