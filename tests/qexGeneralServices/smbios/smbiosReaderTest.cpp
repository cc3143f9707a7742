/*
 * Runs the SMBIOS reader over table images and checks the records it decodes. JSON text built by
 * image(), type1With() and slot() goes through load(), which releases the reader's table, has the
 * device file generated and calls SmBiosInit(); a Query then fetches the records of one type and
 * frees them. The loaded table and the device file are shared by the tests, so the fixture
 * releases the table around each test and puts the scenario's file back after the suite. Tables of
 * cases go through runCases(), which loads, queries and checks each in turn.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "smbiosImage.h"
#include "smbiosReader.h"

namespace {

// A record query whose array is released on the way out.
struct Query {
  int rc = 0;
  void* records = nullptr;
  uint32_t count = 0;
  // A failed query leaves records null and count 0, and free() accepts the null, so the destructor
  // needs no test of rc.
  explicit Query(unsigned int type) { rc = getSmbiosRecordsByType(type, &records, &count); }
  ~Query() { std::free(records); }
  // A copy would free the same array a second time.
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  // The cast and the index are unchecked: R must be the record type that was queried, and i must
  // be below count, so callers look at rc and count first.
  template <class R>
  const R& at(uint32_t i) const { return static_cast<const R*>(records)[i]; }
};

// Several structures are passed as one comma-separated text. The extra members go in front with
// their own comma: image(s, "\"padding\": 8") gives {"padding": 8,"structures": [s]}, and without
// extra no comma is left behind.
std::string image(const std::string& structures, const std::string& extra = "") {
  return "{" + extra + (extra.empty() ? "" : ",") + "\"structures\": [" + structures + "]}";
}

// Kept without its braces so that type1With() can append members. It must stay above kType1, which
// is built from it during static initialisation in order of definition.
const std::string kType1Fields =
    R"("type": 1, "handle": 1, "manufacturer": "Maker Inc.", "productName": "Box 1", "version": "A0",
       "serialNumber": "SN1", "uuid": "3a1f5c2e-8b4d-4e6f-9a01-b2c3d4e5f607", "wakeUpType": 6,
       "skuNumber": "SKU-1", "family": "PLATFORMID00002")";
const std::string kType1 = "{" + kType1Fields + "}";
// An appended member may repeat a key of kType1Fields, and the cases count on the later one
// winning: a second "manufacturer" of "Other" replaces "Maker Inc.".
std::string type1With(const std::string& more) { return "{" + kType1Fields + ", " + more + "}"; }

// Each slot gets handle 90, which the dump test looks for as 0x005A. The address reads
// segment:bus:device.function, in hexadecimal.
std::string slot(const std::string& designation, const std::string& pci, const std::string& more = "") {
  return R"({"type": 9, "handle": 90, "designation": ")" + designation + R"(", "pciAddress": ")" + pci + "\"" +
         (more.empty() ? "" : ", " + more) + "}";
}

class SmbiosReader : public ::testing::Test {
 protected:
  // Holds the device file's bytes as they were before the suite. It is static because the suite's
  // set-up and tear-down are static and have no fixture object to keep it in.
  static std::string& scenarioImage() {
    static std::string bytes;
    return bytes;
  }
  // Must run before any test writes an image, or a generated table would be saved as the
  // scenario's.
  static void SetUpTestSuite() { scenarioImage() = qexTest::readFile(qexTest::smbiosDevicePath()); }
  static void TearDownTestSuite() { qexTest::writeFile(qexTest::smbiosDevicePath(), scenarioImage()); }
  // SmBiosInit() returns 0 without reading when a table is loaded, so a table left from before
  // would be queried in place of the test's own.
  void SetUp() override { SmBiosDeinit(); }
  void TearDown() override { SmBiosDeinit(); }

  // Writes the image and loads it afresh.
  int load(const std::string& json) {
    // Without this release SmBiosInit() would still return 0, but with the previous image's table
    // in use.
    SmBiosDeinit();
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and cannot stand
    // in a function returning int.
    EXPECT_TRUE(qexTest::writeSmbiosImage(json)) << json;
    return SmBiosInit();
  }
};

TEST_F(SmbiosReader, ReadsTheScenarioTable) {
  // Another test of the suite may have left its own image in the device file, so the saved bytes
  // are written back first.
  qexTest::writeFile(qexTest::smbiosDevicePath(), scenarioImage());
  ASSERT_EQ(SmBiosInit(), 0);

  Query sys(SMBIOS_TYPE_SYSTEM_INFO);
  ASSERT_EQ(sys.rc, 0);
  ASSERT_EQ(sys.count, 1u);
  const auto& info = sys.at<DmiSystemInfo>(0);
  EXPECT_EQ(info.type, 1);
  // 0x1B (27) is the length that takes in the last two fields checked here, the SKU number at
  // offset 0x19 and the family at 0x1A.
  EXPECT_EQ(info.length, 0x1B);
  EXPECT_STREQ(info.manufacturer, "Quanta Cloud Technology Inc.");
  EXPECT_STREQ(info.productName, "QuantaGrid D52B-1U");
  EXPECT_STREQ(info.serialNumber, "QTFCOU8250123");
  EXPECT_STREQ(info.uuid, "3a1f5c2e-8b4d-4e6f-9a01-b2c3d4e5f607");
  EXPECT_EQ(info.wakeUpType, 6);
  EXPECT_STREQ(info.skuNumber, "S5B-MB 1U");
  EXPECT_STREQ(info.family, "PLATFORMID00001");

  Query slots(SMBIOS_TYPE_SYSTEM_SLOTS);
  ASSERT_EQ(slots.rc, 0);
  ASSERT_EQ(slots.count, 8u);
  EXPECT_STREQ(slots.at<DmiSystemSlot>(0).designation, "r001u01p0i01");
  EXPECT_EQ(slots.at<DmiSystemSlot>(0).busNum, 0x3b);
  EXPECT_EQ(slots.at<DmiSystemSlot>(3).busNum, 0xaf);
  EXPECT_EQ(slots.at<DmiSystemSlot>(3).devFuncNum, 0);

  Query onboard(SMBIOS_TYPE_ONBOARD_DEVICES_EX);
  ASSERT_EQ(onboard.rc, 0);
  ASSERT_EQ(onboard.count, 4u);
  const auto& sata = onboard.at<DmiOnboardDevicesEx>(1);
  EXPECT_STREQ(sata.designation, "r001u01p0i00");
  EXPECT_EQ(sata.busNum, 0x00);
  EXPECT_EQ(sata.deviceNum, 0x17);
  EXPECT_EQ(sata.functionNum, 0);
  EXPECT_EQ(onboard.at<DmiOnboardDevicesEx>(0).deviceType, 5);  // enabled bit cleared
  const auto& raid = onboard.at<DmiOnboardDevicesEx>(2);  // the chipset's second SATA controller
  EXPECT_EQ(raid.deviceNum, 0x11);
  EXPECT_EQ(raid.functionNum, 5);
}

TEST_F(SmbiosReader, SecondInitWhileLoadedReadsNothing) {
  ASSERT_EQ(load(image(kType1)), 0);
  // Written directly and not with load(), which would release the first table and defeat the test.
  ASSERT_TRUE(qexTest::writeSmbiosImage(image(type1With(R"("manufacturer": "Other")"))));
  EXPECT_EQ(SmBiosInit(), 0);
  {
    // The block frees this array before the release and lets the name q be used again below.
    Query q(1);
    ASSERT_EQ(q.rc, 0);
    EXPECT_STREQ(q.at<DmiSystemInfo>(0).manufacturer, "Maker Inc.");
  }
  SmBiosDeinit();
  ASSERT_EQ(SmBiosInit(), 0);  // after the release the table is read again
  Query q(1);
  ASSERT_EQ(q.rc, 0);
  EXPECT_STREQ(q.at<DmiSystemInfo>(0).manufacturer, "Other");
}

TEST_F(SmbiosReader, QueriesFailCleanly) {
  // A non-null pointer and a non-zero count show that a failing query resets both outputs and does
  // not just leave them alone.
  void* records = reinterpret_cast<void*>(0x1);
  uint32_t count = 7;
  EXPECT_EQ(getSmbiosRecordsByType(1, &records, &count), -1);  // nothing loaded
  EXPECT_EQ(records, nullptr);
  EXPECT_EQ(count, 0u);

  ASSERT_EQ(load(image(kType1)), 0);
  // The image describes only a type 1 structure, so a type with no record is a failure (-1), not a
  // success with a count of 0.
  for (unsigned int type : {9u, 41u, 127u, 2u}) {
    // The previous round left null and 0 here, which would hide a call that writes nothing.
    records = reinterpret_cast<void*>(0x1);
    count = 7;
    EXPECT_EQ(getSmbiosRecordsByType(type, &records, &count), -1) << type;
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(count, 0u);
  }
  EXPECT_EQ(getSmbiosRecordsByType(1, &records, nullptr), 0);  // the count is optional
  std::free(records);

  // A request for no records is refused, and so is type 2, while type 41 is accepted; the caller
  // frees what a successful call allocates.
  EXPECT_EQ(allocMemForRecords(1, &records, 0), -1);
  EXPECT_EQ(allocMemForRecords(2, &records, 1), -1);
  ASSERT_EQ(allocMemForRecords(41, &records, 2), 0);
  std::free(records);
  EXPECT_EQ(DmiSystemInfo_decode(nullptr, reinterpret_cast<const uint8_t*>("x"), 0), -1);
}

struct LoadCase {
  const char* name;
  std::string json;
  // What load() returns, that is SmBiosInit()'s result for this image.
  int expected;
};

// The padding moves the entry point: offset 8 is a multiple of 4 and is found, offset 2 is not.
// The cut at 20 bytes falls short of the table length field, which starts at offset 0x16 (22) of
// the entry point.
TEST_F(SmbiosReader, FindsOnlyAnAlignedTwoPointXEntryPoint) {
  const LoadCase cases[] = {
      {"aligned after padding", image(kType1, R"("padding": 8)"), 0},
      {"not on a 4-byte boundary", image(kType1, R"("padding": 2)"), -1},
      {"3.0 entry point only", image(kType1, R"("anchor": "_SM3_")"), -1},
      {"no entry point", image(kType1, R"("anchor": "none")"), -1},
      {"empty device", image(kType1, R"("truncate": 0)"), -1},
      {"entry point cut before the table length", image(kType1, R"("truncate": 20)"), -1},
  };
  for (const auto& c : cases) EXPECT_EQ(load(c.json), c.expected) << c.name;
}

struct DecodeCase {
  const char* name;
  std::string json;
  unsigned int type;
  int rc;
  uint32_t count;
  // Looks at the records themselves; may be null when rc and count say enough.
  std::function<void(const Query&)> check;
};

// The loader is handed in because load() is a protected member of the fixture, out of reach of a
// free function.
void runCases(const DecodeCase* begin, const DecodeCase* end, const std::function<int(const std::string&)>& load) {
  for (const DecodeCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    // Leaves runCases() at once, so the cases after one that fails to load are not run.
    ASSERT_EQ(load(c->json), 0);
    Query q(c->type);
    EXPECT_EQ(q.rc, c->rc);
    EXPECT_EQ(q.count, c->count);
    // After a failed query records is null, and a check would read through it.
    if (q.rc == 0 && c->check) c->check(q);
  }
}

// A "length" member shortens the formatted area, and the strings follow directly behind it. A
// field beyond the length must come out empty or 0, not filled from the string bytes that now lie
// at its offset.
TEST_F(SmbiosReader, FieldsFollowTheStructureLength) {
  const std::string longText(300, 'x');
  const DecodeCase cases[] = {
      {"length 0x19: sku is a dot, family empty", image(type1With(R"("length": 25)")), 1, 0, 1,
       [](const Query& q) {
         const auto& r = q.at<DmiSystemInfo>(0);
         EXPECT_STREQ(r.skuNumber, ".");
         EXPECT_STREQ(r.family, "");
         EXPECT_STREQ(r.uuid, "3a1f5c2e-8b4d-4e6f-9a01-b2c3d4e5f607");
         EXPECT_STREQ(r.manufacturer, "Maker Inc.");
       }},
      {"length 0x1A: sku is a dot, family empty", image(type1With(R"("length": 26)")), 1, 0, 1,
       [](const Query& q) {
         // One byte short of 0x1B gives the same result as 0x19: the SKU and the family are both
         // filled only from 0x1B on.
         EXPECT_STREQ(q.at<DmiSystemInfo>(0).skuNumber, ".");
         EXPECT_STREQ(q.at<DmiSystemInfo>(0).family, "");
       }},
      {"length 0x10: no uuid, wake-up type, sku or family", image(type1With(R"("length": 16)")), 1, 0, 1,
       [](const Query& q) {
         const auto& r = q.at<DmiSystemInfo>(0);
         // The uuid takes offsets 8 to 0x17, so a length of 0x10 ends halfway through it and the
         // whole field stays empty. The serial number's byte, at offset 7, is still inside.
         EXPECT_STREQ(r.uuid, "");
         EXPECT_EQ(r.wakeUpType, 0);
         EXPECT_STREQ(r.skuNumber, "");
         EXPECT_STREQ(r.family, "");
         EXPECT_STREQ(r.serialNumber, "SN1");
       }},
      {"length 4: too short to carry strings", image(type1With(R"("length": 4)")), 1, 0, 1,
       [](const Query& q) { EXPECT_STREQ(q.at<DmiSystemInfo>(0).manufacturer, ""); }},
      {"string number 0 is Undefined", image(type1With(R"("manufacturer": 0)")), 1, 0, 1,
       [](const Query& q) {
         // Number 0 means that the structure names no string. The product name still resolves, so
         // only the one field is affected.
         EXPECT_STREQ(q.at<DmiSystemInfo>(0).manufacturer, "Undefined");
         EXPECT_STREQ(q.at<DmiSystemInfo>(0).productName, "Box 1");
       }},
      {"string number beyond the set is Undefined",
       image(type1With(R"("strings": ["only"], "manufacturer": 1, "productName": 5)")), 1, 0, 1,
       [](const Query& q) {
         // String numbers count from 1, so 1 is the set's single string and 5 lies past its end.
         EXPECT_STREQ(q.at<DmiSystemInfo>(0).manufacturer, "only");
         EXPECT_STREQ(q.at<DmiSystemInfo>(0).productName, "Undefined");
       }},
      {"control and non-ASCII bytes become dots", image(type1With(R"("manufacturer": "Ma\u0001ker\u00e9 X")")), 1,
       0, 1, [](const Query& q) { EXPECT_STREQ(q.at<DmiSystemInfo>(0).manufacturer, "Ma.ker. X"); }},
      {"strings longer than their field are cut",
       image(type1With("\"manufacturer\": \"" + longText + "\", \"productName\": \"" + longText + "\"")), 1, 0, 1,
       [&](const Query& q) {
         // The text kept is 63 and 127 characters. Each must still end in a NUL, or the
         // std::string made from it would run on past the field.
         EXPECT_EQ(std::string(q.at<DmiSystemInfo>(0).manufacturer), longText.substr(0, 63));
         EXPECT_EQ(std::string(q.at<DmiSystemInfo>(0).productName), longText.substr(0, 127));
         EXPECT_STREQ(q.at<DmiSystemInfo>(0).version, "A0");
       }},
      {"byte-swapped uuid is put right", image(type1With(R"("uuid": "11223344-5566-d011-8899-aabbccddeeff")")), 1,
       0, 1,
       [](const Query& q) { EXPECT_STREQ(q.at<DmiSystemInfo>(0).uuid, "44332211-6655-11d0-8899-aabbccddeeff"); }},
      {"slot with bus and device/function", image(slot("r001u01p0i01", "0000:3b:02.0", R"("id": 7)")), 9, 0, 1,
       [](const Query& q) {
         const auto& r = q.at<DmiSystemSlot>(0);
         EXPECT_STREQ(r.designation, "r001u01p0i01");
         EXPECT_EQ(r.busNum, 0x3b);
         // Device 2, function 0: (2 << 3) | 0 = 0x10.
         EXPECT_EQ(r.devFuncNum, 0x10);
         EXPECT_EQ(r.id, 7);
         EXPECT_EQ(r.slotType, 0xB6);
       }},
      {"pre-2.6 slot of length 13 has no bus address",
       image(slot("r001i01s00", "0001:3b:02.1", R"("length": 13)")), 9, 0, 1,
       [](const Query& q) {
         const auto& r = q.at<DmiSystemSlot>(0);
         // The segment, bus and device/function fields start at offset 13, just past this length.
         // The address given has no zero in those parts, so reading them anyway would show as 1,
         // 0x3b and 0x11.
         EXPECT_EQ(r.segmentGroupNum, 0);
         EXPECT_EQ(r.busNum, 0);
         EXPECT_EQ(r.devFuncNum, 0);
         EXPECT_STREQ(r.designation, "r001i01s00");
       }},
      {"on-board device type 0x85 is stored as 5",
       image(R"({"type": 41, "designation": "r001u01p0i00", "deviceType": 5, "enabled": true,
                 "deviceTypeInstance": 2, "pciAddress": "0002:1a:1f.3"})"),
       41, 0, 1,
       [](const Query& q) {
         const auto& r = q.at<DmiOnboardDevicesEx>(0);
         EXPECT_EQ(r.deviceType, 5);
         EXPECT_EQ(r.deviceTypeInstance, 2);
         EXPECT_EQ(r.segmentGroupNum, 2);
         EXPECT_EQ(r.busNum, 0x1a);
         // Here (0x1f << 3) | 3 = 0xfb; deviceNum is its upper five bits (0x1f) and functionNum
         // its lower three (3).
         EXPECT_EQ(r.devFuncNum, (0x1f << 3) | 3);
         EXPECT_EQ(r.deviceNum, 0x1f);
         EXPECT_EQ(r.functionNum, 3);
       }},
      {"structures are decoded in table order, end-of-table does not stop the walk",
       image(slot("A", "0000:01:00.0") + R"(, {"type": 127}, )" + slot("B", "0000:02:00.0")), 9, 0, 2,
       [](const Query& q) {
         EXPECT_STREQ(q.at<DmiSystemSlot>(0).designation, "A");
         EXPECT_STREQ(q.at<DmiSystemSlot>(1).designation, "B");
       }},
  };
  runCases(std::begin(cases), std::end(cases), [this](const std::string& json) { return load(json); });
}

// Damaged tables: the walk and the string lookups stay inside the bytes read
// (the sanitizer build checks that no byte past them is touched).
TEST_F(SmbiosReader, DamagedTablesStayInsideTheData) {
  // The entry point takes 31 bytes and the table follows it, so a truncation at epLen + n keeps n
  // bytes of the table. With n = 0x10 only 16 of the type 1 structure's 27 formatted bytes remain,
  // and it is not counted as a record.
  const int epLen = 0x1F;
  const int t1Len = 0x1B;
  // A damaged structure ends the walk, but the records before it are kept. Lengths 2 and 0 are
  // below the 4-byte header, and a length of 0 would never move the walk on; the raw bytes
  // 09ff0200 claim 255 bytes where 4 are present. A missing string terminator at the end of the
  // data does not cost the record. When no record of the type is left, the query gives -1 and 0.
  const DecodeCase cases[] = {
      {"table length past the data", image(kType1 + "," + slot("A", "0000:01:00.0"), R"("tableLength": 60000)"), 9,
       0, 1, [](const Query& q) { EXPECT_STREQ(q.at<DmiSystemSlot>(0).designation, "A"); }},
      {"table length shorter than the first structure", image(kType1, R"("tableLength": 10)"), 1, -1, 0, nullptr},
      {"table length 0", image(kType1, R"("tableLength": 0)"), 1, -1, 0, nullptr},
      {"device data cut inside the formatted area",
       image(kType1, "\"truncate\": " + std::to_string(epLen + 0x10)), 1, -1, 0, nullptr},
      {"device data cut inside the first string",
       image(kType1, "\"truncate\": " + std::to_string(epLen + t1Len + 3)), 1, 0, 1,
       [](const Query& q) {
         // Three bytes of the string set remain, "Mak" without a NUL. A string that does not end
         // inside the data counts as missing, and so do those behind it.
         EXPECT_STREQ(q.at<DmiSystemInfo>(0).manufacturer, "Undefined");
         EXPECT_STREQ(q.at<DmiSystemInfo>(0).family, "Undefined");
       }},
      {"device data cut inside a later string",
       image(kType1, "\"truncate\": " + std::to_string(epLen + t1Len + 14)), 1, 0, 1,
       [](const Query& q) {
         // Of the 14 string bytes left, "Maker Inc." and its NUL take 11; the other three, "Box",
         // have no end.
         EXPECT_STREQ(q.at<DmiSystemInfo>(0).manufacturer, "Maker Inc.");
         EXPECT_STREQ(q.at<DmiSystemInfo>(0).productName, "Undefined");
       }},
      {"structure length 2 ends the walk",
       image(slot("A", "0000:01:00.0") + R"(, {"type": 9, "length": 2}, )" + slot("B", "0000:02:00.0")), 9, 0, 1,
       [](const Query& q) { EXPECT_STREQ(q.at<DmiSystemSlot>(0).designation, "A"); }},
      {"structure length 0 ends the walk",
       image(slot("A", "0000:01:00.0") + R"(, {"raw": "0900000000"}, )" + slot("B", "0000:02:00.0")), 9, 0, 1,
       nullptr},
      {"formatted length past the data", image(slot("A", "0000:01:00.0") + R"(, {"raw": "09ff0200"})",
                                               R"("endOfTable": false)"),
       9, 0, 1, nullptr},
      {"last string set without its terminator",
       image(slot("A", "0000:01:00.0") + "," + slot("B", "0000:02:00.0", R"("noTerminator": true)"),
             R"("endOfTable": false)"),
       9, 0, 2, [](const Query& q) { EXPECT_STREQ(q.at<DmiSystemSlot>(1).designation, "B"); }},
      {"structure without strings and without terminator",
       image(R"({"type": 9, "designation": null, "noTerminator": true})", R"("endOfTable": false)"), 9, 0, 1,
       [](const Query& q) { EXPECT_STREQ(q.at<DmiSystemSlot>(0).designation, "Undefined"); }},
      {"short on-board structure at the end of the data",
       image(R"({"type": 41, "length": 5, "designation": "r1", "noTerminator": true})", R"("endOfTable": false)"),
       41, 0, 1, [](const Query& q) { EXPECT_STREQ(q.at<DmiOnboardDevicesEx>(0).designation, "r1"); }},
  };
  // Each load must still return 0: damage in the table shows at the query and not at SmBiosInit().
  runCases(std::begin(cases), std::end(cases), [this](const std::string& json) { return load(json); });
}

TEST_F(SmbiosReader, SlotDumpListsEveryField) {
  ASSERT_EQ(load(image(slot("r001u01p0i01", "0000:3b:02.0"))), 0);
  Query q(9);
  ASSERT_EQ(q.rc, 0);
  // Started after the last ASSERT, so that a failing one cannot leave the test with stdout still
  // captured.
  testing::internal::CaptureStdout();
  DmiSystemSlot_Print(static_cast<const DmiSystemSlot*>(q.records), static_cast<int>(q.count));
  const std::string out = testing::internal::GetCapturedStdout();
  // Records are numbered from 1 in the dump, though the array starts at 0.
  EXPECT_NE(out.find("System Slot record #1  (Type 9)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("   Handle              : 0x005A\n"), std::string::npos) << out;
  EXPECT_NE(out.find("   designation         : r001u01p0i01\n"), std::string::npos) << out;
  // The second line end checks the blank line that closes a record.
  EXPECT_NE(out.find("   devFuncNum          : 0x10\n\n"), std::string::npos) << out;
}

}  // namespace
