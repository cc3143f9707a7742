// GeoID decoding by platform family, and the GeoID map of the default host.
#include <gtest/gtest.h>

#include "qexGeoIDDesignation.h"
#include "qexUtils.h"

namespace {

// Pretends the type 1 record gave this family, and forgets the split pattern.
void usePlatformFamily(const std::string& family) {
  // This state is static and outlives a test, so each test that depends on the family has to set
  // it again.
  qexUtils::platformFamily = family;
  // Marks the family as already known, so that the value above is used instead of the one in the
  // host's table.
  qexUtils::systemInformationCached = true;
  // regfree may only be given a pattern that was compiled and not yet freed, hence the test of the
  // flag.
  if (qexUtils::geoIDSplitRegexCompiled) regfree(&qexUtils::geoIDSplitExp);
  // Makes the next split compile a pattern for the new family. Otherwise the four-part pattern of
  // PLATFORMID00001 would still be applied to the three-part ids of PLATFORMID00002.
  qexUtils::geoIDSplitRegexCompiled = false;
}

struct DesignationCase {
  const char* family;
  bool onboard;
  const char* designation;
  const char* geoID;
};

// Slots and on-board devices treat trailing text differently. For PLATFORMID00003 a slot keeps
// what follows, giving "r001i01s02 left", while an on-board record is cut after the id, so
// "r001i01s00extra" gives "r001i01s00".
TEST(GeoIDDesignation, ByPlatformFamilyAndRecordType) {
  const DesignationCase cases[] = {
      {"PLATFORMID00001", false, "PCIe Slot r001u01p0i03", "r001u01p0i03"},
      {"PLATFORMID00001", false, "r001u01p0i03", "r001u01p0i03"},
      {"PLATFORMID00001", false, "r001u01p0i03x", ""},
      {"PLATFORMID00001", false, "r001u01p0i034", ""},
      {"PLATFORMID00001", false, "Slot 3", ""},
      {"PLATFORMID00001", true, "LAN r001u01p0i00 port", "r001u01p0i00"},
      {"PLATFORMID00002", false, "Slot r001i01s02", "r001i01s02"},
      {"PLATFORMID00002", false, "r001i01s02", "r001i01s02"},
      {"PLATFORMID00003", false, "Riser r001i01s02 left", "r001i01s02 left"},
      {"PLATFORMID00002", true, "LOM r001i01s00 Intel X722", "r001i01s00"},
      {"PLATFORMID00003", true, "LOM r001i01", "r001i01"},
      {"PLATFORMID00003", true, "r001i01s00extra", "r001i01s00"},
      // Any other family reads designations like the first layout.
      {"", false, "Slot r001u01p0i01", "r001u01p0i01"},
      {"PLATFORMID00009", true, "r001i01s00", ""},
  };
  for (const auto& c : cases) {
    std::string got = c.onboard ? qexGeoIDDesignation::fromOnboardDevice(c.family, c.designation)
                                : qexGeoIDDesignation::fromSlot(c.family, c.designation);
    EXPECT_EQ(got, c.geoID) << c.family << (c.onboard ? " type 41 [" : " type 9 [") << c.designation << "]";
  }
}

struct SplitCase {
  const char* family;
  const char* geoID;
  // The digits of each part as text, with leading zeros kept: "001" rather than 1.
  std::vector<std::string> fields;
};

// Unlike the designations above, an unknown family does not fall back to the first layout here:
// PLATFORMID00004 gets no fields even for r001u01p0i03.
TEST(GeoIDInfo, SplitsByPlatformLayout) {
  const SplitCase cases[] = {
      {"PLATFORMID00001", "r001u01p0i03", {"001", "01", "0", "03"}},
      {"PLATFORMID00001", "r001i01s02", {}},
      {"PLATFORMID00001", "", {}},
      {"PLATFORMID00002", "r001i01s02", {"001", "01", "02"}},
      {"PLATFORMID00003", "r002i03s04", {"002", "03", "04"}},
      {"PLATFORMID00003", "r001u01p0i03", {}},
      {"PLATFORMID00004", "r001u01p0i03", {}},
      {"", "r001u01p0i03", {}},
  };
  for (const auto& c : cases) {
    usePlatformFamily(c.family);
    qexUtils::geoIDMap = {{"0000:3b:00.0", c.geoID}};
    EXPECT_EQ(qexUtils::getGeoIDInfo("0000:3b:00.0"), c.fields) << c.family << " " << c.geoID;
  }
}

// An address that is missing gives "NotAvailable", while a known address gives its stored text
// unchanged. The split fields are empty in both cases. Keys are compared exactly, so 3B does not
// find 3b.
TEST(GeoIDInfo, UnknownAddressAndExactKeys) {
  usePlatformFamily("PLATFORMID00001");
  qexUtils::geoIDMap = {{"0000:3b:00.0", "r001u01p0i01"}, {"0000:5e:00.0", ""}};
  EXPECT_EQ(qexUtils::getGeoIDStr("0000:3b:00.0"), "r001u01p0i01");
  EXPECT_EQ(qexUtils::getGeoIDStr("0000:3B:00.0"), "NotAvailable");
  EXPECT_EQ(qexUtils::getGeoIDStr("0000:5e:00.0"), "");
  EXPECT_TRUE(qexUtils::getGeoIDInfo("0000:99:00.0").empty());
  EXPECT_TRUE(qexUtils::getGeoIDInfo("0000:5e:00.0").empty());
  qexUtils::geoIDMap.clear();
  EXPECT_EQ(qexUtils::getGeoIDStr("0000:3b:00.0"), "NotAvailable");
}

// The default host's SMBIOS table: slots for the add-in cards, on-board
// device records for the X722 and the two SATA controllers.
TEST(GeoIDMap, BuiltFromTheHostSmbiosTable) {
  qexUtils::geoIDMap.clear();
  // Drops the family forced by earlier tests, so that it is read from the host's table again.
  qexUtils::systemInformationCached = false;
  qexUtils::initializeSMBIOS();
  // The checks below need the table, so the test ends here without it.
  ASSERT_TRUE(qexUtils::smbiosVmwareInit);
  EXPECT_EQ(qexUtils::getPlatformFamily(), "PLATFORMID00001");
  EXPECT_EQ(qexUtils::getSystemManufacturer(), "Quanta Cloud Technology Inc.");
  qexUtils::initGeoIDMap();
  // The whole map is compared, so an extra address fails as much as a missing one. A GeoID need
  // not be unique: four of these addresses share r001u01p0i00.
  const std::map<std::string, std::string> expected = {
      {"0000:00:17.0", "r001u01p0i00"}, {"0000:1a:00.0", "r001u01p0i00"}, {"0000:3b:00.0", "r001u01p0i01"},
      {"0000:5e:00.0", "r001u01p0i02"}, {"0000:86:00.0", "r001u01p0i03"}, {"0000:af:00.0", "r001u01p1i04"},
      {"0000:d8:00.0", "r001u01p1i06"}, {"0000:db:00.0", "r001u01p1i07"}, {"0000:02:00.0", "r001u01p0i00"},
      {"0000:18:00.0", "r001u01p0i05"},
      {"0000:c2:00.0", "r001u01p1i08"}, {"0000:00:11.5", "r001u01p0i00"},
  };
  EXPECT_EQ(qexUtils::geoIDMap, expected);
  // The family is already this one; the call matters because it discards a split pattern left by
  // an earlier test.
  usePlatformFamily("PLATFORMID00001");
  EXPECT_EQ(qexUtils::getGeoIDInfo("0000:86:00.0"), (std::vector<std::string>{"001", "01", "0", "03"}));
  EXPECT_EQ(qexUtils::getGeoIDStr("0000:d9:00.0"), "NotAvailable");
}

}  // namespace
