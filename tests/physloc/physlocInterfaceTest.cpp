// The C interface common to both layouts: record set-up, dispatch, kind
// masks, result codes and texts, null pointers, bounded printing and the
// fabric cable mappers.
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "physlocTestLibrary.h"

using namespace physlocTest;

namespace {

using Encoder1 = physloc_rtn_t (*)(const __physloc_data_t*, Code*);
using Encoder2 = physloc_rtn_t (*)(Code*, const __physloc_data_t*);
using Decoder = physloc_rtn_t (*)(Code, __physloc_data_t*);
using Printer = physloc_rtn_t (*)(size_t, const char*, char*, __physloc_data_t);
using FormPrinter = physloc_rtn_t (*)(uint32_t, size_t, const char*, char*, __physloc_data_t);
using Mapper = physloc_rtn_t (*)(Code, __physloc_data_t*, Code*);

// Names of the encoders that both layouts export, looked up as strings at run time.
// NullPointersAreRefused asserts that each one is found, so a name that only one layout exports
// must not go in here; that test adds the battery and intrusion encoders itself when it runs on
// the first layout.
const char* const kEncoders[] = {
    "physloc_encode_node", "physloc_encode_router", "physloc_encode_io_slot", "physloc_encode_cpu",
    "physloc_encode_cpu_link", "physloc_encode_cpu_uncore", "physloc_encode_pdh", "physloc_encode_power_supply",
    "physloc_encode_vrm", "physloc_encode_rz_power", "physloc_encode_hublet", "physloc_encode_kvpr_asic",
    "physloc_encode_fab_connector", "physloc_encode_fab_port", "physloc_encode_kvpr_cpu_link", "physloc_encode_rack",
    "physloc_encode_chassis", "physloc_encode_chassis_fan", "physloc_encode_kvpr_fan", "physloc_encode_front_panel",
    "physloc_encode_rmc_sp", "physloc_encode_lpm", "physloc_encode_board", "physloc_encode_chassis_mgmt",
    "physloc_encode_rz_thermal", "physloc_encode_dimm", "physloc_encode_memory_controller",
    "physloc_encode_memory_channel", "physloc_encode_pcie_riser", "physloc_encode_chassis_disk",
    "physloc_encode_chassis_network", "physloc_encode_chassis_serial", "physloc_encode_chassis_vga",
    "physloc_encode_chassis_io_backplane", "physloc_encode_chassis_pch", "physloc_encode_iio",
    "physloc_encode_root_complex", "physloc_encode_root_port"};

// The class decoders have one calling form in both layouts, code first and record second, so a
// single function type serves the whole table.
const char* const kDecoders[] = {"physloc_decode_geoid_src",    "physloc_decode_cpu_src",
                                 "physloc_decode_pdh_src",      "physloc_decode_power_src",
                                 "physloc_decode_fabric_src",   "physloc_decode_platform_src",
                                 "physloc_decode_memory_src",   "physloc_decode_io_src"};

// Only printers that take space, format, output and record belong here. physloc_get_geoid_string
// takes a form number in front of these and is called on its own through FormPrinter.
const char* const kPrinters[] = {"physloc_get_pdh_string",      "physloc_get_power_string",
                                 "physloc_get_fabric_string",   "physloc_get_platform_string",
                                 "physloc_get_memory_string",   "physloc_get_io_string"};

// The test parameter is the layout number, so each TEST_P below runs once for layout 1 and once
// for layout 2. The library is not opened here: each test does it first, with an ASSERT, because
// nothing after it can work without it.
class PhyslocInterface : public ::testing::TestWithParam<int> {
 protected:
  Library lib{GetParam()};
  // Picks the number that applies to the library under test, since the two layouts number their
  // record types separately. On layout 1, t(70, 62) gives 70; on layout 2 it gives 62.
  uint32_t t(uint32_t l1, uint32_t l2) const { return lib.layout() == 1 ? l1 : l2; }
};

}  // namespace

TEST_P(PhyslocInterface, InitDataVersionAndLayout) {
  ASSERT_TRUE(lib.open());
  EXPECT_EQ(lib.init(nullptr, 1), PHYSLOC_INVALID_VERSION) << "the version is tested before the pointer";
  EXPECT_EQ(lib.init(nullptr, 2), PHYSLOC_BAD_POINTER);
  __physloc_data_t d;
  // 0x11 is neither of the values expected below, so a byte that init leaves untouched shows up as
  // a failure.
  std::memset(&d, 0x11, sizeof d);
  EXPECT_EQ(lib.init(&d, 3), PHYSLOC_INVALID_VERSION);
  ASSERT_EQ(lib.init(&d, 2), PHYSLOC_SUCCESS);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&d);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(p[i], 0x00) << "byte " << i;
  for (size_t i = 4; i < sizeof d; ++i) EXPECT_EQ(p[i], 0xFF) << "byte " << i;

  Code code = 0;
  // A record fresh from init has no type that can be encoded. The code is written all the same: it
  // goes in as 0 and comes out with kind 0x00 and bytes 1 to 7 at 0xFF.
  EXPECT_EQ(lib.encode(&d, &code), PHYSLOC_NOT_IMPLEMENTED);
  EXPECT_EQ(hex(code), "FFFFFFFFFFFFFF00");
}

TEST_P(PhyslocInterface, EncodeRefusesPointersAndTypes) {
  ASSERT_TRUE(lib.open());
  Rec r(PHYSLOC1_NODE);
  Code code = 0;
  EXPECT_EQ(lib.encode(nullptr, &code), PHYSLOC_BAD_POINTER);
  EXPECT_EQ(lib.encode(&r.d, nullptr), PHYSLOC_BAD_POINTER);
  // Numbers without an encoder, one for each layout. The refusal still overwrites the code, so
  // what a caller finds there after a failure is the filler pattern and not its earlier value.
  Rec over(t(70, 62));
  EXPECT_EQ(lib.encode(&over.d, &code), PHYSLOC_NOT_IMPLEMENTED);
  EXPECT_EQ(hex(code), "FFFFFFFFFFFFFF00");
  Rec last(t(PHYSLOC1_EXTERNAL_DRIVE, PHYSLOC2_EXTERNAL_DRIVE));
  last.slot(1);
  EXPECT_EQ(lib.encode(&last.d, &code), PHYSLOC_SUCCESS) << "the highest type has an encoder";
}

TEST_P(PhyslocInterface, DecodeResetsTheRecordAndChecksTheKind) {
  ASSERT_TRUE(lib.open());
  EXPECT_EQ(lib.decode(0x0000000105000002ULL, nullptr), PHYSLOC_BAD_POINTER);
  __physloc_data_t d;
  // Zeroed on purpose: init leaves 0xFF from byte 4 on, so the record can equal a fresh one below
  // only if the failing decode reset it.
  std::memset(&d, 0, sizeof d);
  EXPECT_EQ(lib.decode(0xFFFFFFFFFFFFFF20ULL, &d), PHYSLOC_INVALID_PHYSLOC);
  __physloc_data_t fresh;
  lib.init(&fresh, 2);
  EXPECT_EQ(std::memcmp(&d, &fresh, sizeof d), 0) << "reset also when decoding fails";

  // Layout 0: both. Socket 0 sits behind hub 0, hublet 0 in the first
  // layout and behind hub 0, hublet 1 in the second.
  struct Row {
    int layout;
    // Byte 0 is the rightmost pair and holds the kind, whose high digit is the class; byte 3 is
    // the U position and byte 4 the rack. 0x000000012A000002 is thus kind 0x02 in rack 1 at U 0x2A
    // = 42, the last one accepted. For CPU threads, byte 6 is the core and byte 5 holds the thread
    // in its high digit and the socket in its low one: 0x20 is thread 2 of socket 0, 0x01 is
    // thread 0 of socket 1.
    Code value;
    physloc_rtn_t rc;
    // Printed with the value when a row fails, as all rows share one EXPECT.
    const char* why;
  } rows[] = {
      {0, 0x0000000105000002ULL, PHYSLOC_SUCCESS, "node"},
      {0, 0x0000FF0105000002ULL, PHYSLOC_INVALID_PHYSLOC, "node bytes 5 to 7 must be zero"},
      {0, 0x0001020105FFFF44ULL, PHYSLOC_INVALID_PHYSLOC, "supply byte 7 must be 0xFF"},
      {0, 0xFFFFFFFFFFFFFF20ULL, PHYSLOC_INVALID_PHYSLOC, "class 2 kind"},
      {0, 0xFFFFFFFFFFFFFF90ULL, PHYSLOC_INVALID_PHYSLOC, "class 9 kind"},
      {0, 0xFFFFFF0105FFFF6AULL, PHYSLOC_INVALID_PHYSLOC, "kind 0x6A has a mask but no decoder case"},
      {0, 0x0000000105000202ULL, PHYSLOC_INVALID_PHYSLOC, "node hub 2 matches no socket"},
      {0, 0xFFFFFF0105000216ULL, PHYSLOC_INVALID_CPU_SOCKET, "CPU class: the same bytes are a socket fault"},
      {0, 0xFFFFFF0100000016ULL, PHYSLOC_INVALID_U_POSITION, "uncore at U 0"},
      {0, 0x0000000100000002ULL, PHYSLOC_INVALID_U_POSITION, "node at U 0"},
      {0, 0x000000012B000002ULL, PHYSLOC_INVALID_U_POSITION, "node at U 43"},
      {0, 0x000000012A000002ULL, PHYSLOC_SUCCESS, "node at U 42"},
      {0, 0xFFFF00010500FF40ULL, PHYSLOC_SUCCESS, "power zone"},
      {0, 0xFFFF00010501FF40ULL, PHYSLOC_INVALID_PHYSLOC, "power zone with byte 2 set"},
      {0, 0xFFFF01010500FF40ULL, PHYSLOC_INVALID_INSTANCE, "power zone instance 1"},
      {0, 0x0001000105FFFF45ULL, PHYSLOC_INVALID_VRM, "VRM 1 is in neither table"},
      {0, 0xFFFFFF00FFFFFF61ULL, PHYSLOC_SUCCESS, "rack has no U position"},
      {0, 0xFFFFFF0105FF008EULL, PHYSLOC_INVALID_PHYSLOC, "pch needs bytes 1 and 2 at 0xFF"},
      {0, 0xFF02000105000074ULL, PHYSLOC_INVALID_DIMM_GROUP, "DIMM group 2"},
      {1, 0x0000200105000006ULL, PHYSLOC_INVALID_INSTANCE, "thread 2"},
      {1, 0x0020000105000006ULL, PHYSLOC_INVALID_CPU_CORE, "core 32"},
      {1, 0x0000010105000006ULL, PHYSLOC_INVALID_CPU_SOCKET, "socket 1 behind socket 0's hub"},
      {1, 0x0000100105000008ULL, PHYSLOC_INVALID_INSTANCE, "core with a thread"},
      {2, 0x0000200105010006ULL, PHYSLOC_INVALID_INSTANCE, "thread 2"},
      {2, 0x0020000105010006ULL, PHYSLOC_INVALID_CPU_CORE, "core 32"},
      {2, 0x0000010105010006ULL, PHYSLOC_INVALID_CPU_SOCKET, "socket 1 behind socket 0's hub"},
      {2, 0x0000100105010008ULL, PHYSLOC_INVALID_INSTANCE, "core with a thread"},
  };
  // All rows decode into the same record. That is sound because decode resets it first, so nothing
  // carries over from one row to the next.
  for (const Row& r : rows) {
    if (r.layout != 0 && r.layout != lib.layout()) continue;
    EXPECT_EQ(lib.decode(r.value, &d), r.rc) << r.why << " " << hex(r.value);
  }
}

// Per kind: the bytes that physloc_decode requires to be 0x00 or 0xFF.
TEST_P(PhyslocInterface, KindMasks) {
  // Each kind is checked by a round trip: a record is encoded, the code must decode, and then the
  // code is spoilt one fixed byte at a time and must be refused. The kinds met on the way are
  // collected, so that the remaining values of byte 0 can be tried as unknown ones.
  ASSERT_TRUE(lib.open());
  const bool l1 = lib.layout() == 1;
  struct Mask {
    uint8_t kind;
    // The value the fixed bytes must have: 0x00 when true, 0xFF when false.
    bool zero;
    // Byte numbers counted from the kind at byte 0. An empty list, as for 0x8E, leaves just the
    // round trip to be checked.
    std::vector<unsigned> bytes;
    // A record that encodes to this kind; it supplies the valid code that the loop then spoils.
    Rec rec;
  };
  // Rows that use a PHYSLOC1 constant without t() pass the same type number to both libraries, so
  // they hold only while that number gives the same kind in each. Where the type or the fixed
  // bytes differ, the row is chosen by layout as a whole.
  std::vector<Mask> masks = {
      {0x02, true, {5, 6, 7}, Rec(t(PHYSLOC1_NODE, PHYSLOC2_NODE)).socket(0)},
      {0x03, true, {5, 6, 7}, Rec(t(PHYSLOC1_ROUTER, PHYSLOC2_ROUTER)).socket(0)},
      {0x05, true, {5, 7}, Rec(t(PHYSLOC1_IO_SLOT, PHYSLOC2_PCIE_SLOT)).slot(1)},
      {0x06, true, {7}, Rec(t(PHYSLOC1_CPU_THREAD, PHYSLOC2_CPU_THREAD)).socket(0).core(1)},
      {0x07, true, {6, 7}, Rec(t(PHYSLOC1_CPU, PHYSLOC2_CPU)).socket(0)},
      {0x08, true, {7}, Rec(t(PHYSLOC1_CPU_CORE, PHYSLOC2_CPU_CORE)).socket(0).core(1)},
      {0x14, false, {7}, Rec(t(PHYSLOC1_UPI, PHYSLOC2_CPU_UPI)).socket(0).link(0)},
      {0x16, false, {5, 6, 7}, Rec(t(PHYSLOC1_UNCORE, PHYSLOC2_UNCORE)).socket(0)},
      {0x32, false, {1, 2, 5, 6, 7}, Rec(PHYSLOC1_ROM)},
      {0x33, false, {1, 2, 5, 6, 7}, Rec(PHYSLOC1_SRAM)},
      {0x34, false, {1, 2, 5, 6, 7}, Rec(PHYSLOC1_NVM)},
      {0x38, false, {1, 2, 5, 6, 7}, Rec(PHYSLOC1_TPM)},
      {0x40, false, {1, 6, 7}, Rec(t(PHYSLOC1_POWER_ZONE, PHYSLOC2_POWER_ZONE))},
      {0x44, false, {1, 2, 7}, Rec(PHYSLOC1_PSU).slot(1)},
      {0x45, false, {1, 2}, Rec(PHYSLOC1_VRM).vrm(l1 ? 472 : 448)},
      {0x50, false, {5, 6, 7}, Rec(t(PHYSLOC1_HUBLET, PHYSLOC2_HUBLET)).socket(0)},
      {0x52, false, {2, 5, 6, 7}, Rec(t(PHYSLOC1_KVPR, PHYSLOC2_KVPR)).hub(0)},
      l1 ? Mask{0x53, false, {1, 2, 7}, Rec(PHYSLOC1_EUPI).link(2)}
         : Mask{0x53, false, {2, 6, 7}, Rec(PHYSLOC2_TESSAMIK).hub(0).link(1)},
      {0x54, false, {2, 6, 7}, Rec(t(PHYSLOC1_KVPR_PORT, PHYSLOC2_KVPR_PORT)).hub(0).instance(0).link(0)},
      {0x55, false, {2, 6, 7}, Rec(t(PHYSLOC1_KVPR_UPI, PHYSLOC2_KVPR_UPI)).hub(0).link(0)},
      {0x60, false, {1, 6, 7}, Rec(t(PHYSLOC1_CHASSIS_FANS_ZONE, PHYSLOC2_CHASSIS_FANS_ZONE))},
      {0x61, false, {1, 2, 3, 5, 6, 7}, Rec(t(PHYSLOC1_RACK, PHYSLOC2_RACK))},
      {0x62, false, {1, 2, 6, 7}, Rec(t(PHYSLOC1_RMC, PHYSLOC2_RMC))},
      {0x63, false, {1, 2, 6, 7}, Rec(t(PHYSLOC1_CHASSIS_FAN, PHYSLOC2_CHASSIS_FAN)).slot(0)},
      {0x64, false, {1, 2, 6, 7}, Rec(t(PHYSLOC1_KVPR_FAN, PHYSLOC2_KVPR_FAN)).slot(0)},
      {0x65, false, {1, 2, 5, 6, 7}, Rec(t(PHYSLOC1_FRONT_PANEL, PHYSLOC2_FRONT_PANEL))},
      {0x66, false, {1, 2, 5, 6, 7}, Rec(t(PHYSLOC1_RMC_SP, PHYSLOC2_RMC_SP))},
      {0x67, false, {1, 2, 5, 6, 7}, Rec(t(PHYSLOC1_LPM, PHYSLOC2_LPM))},
      l1 ? Mask{0x69, false, {1, 2, 7}, Rec(PHYSLOC1_MOTHERBOARD)}
         : Mask{0x69, false, {1, 2, 6, 7}, Rec(PHYSLOC2_MOTHERBOARD)},
      {0x6D, false, {1, 2, 7}, Rec(t(PHYSLOC1_RMC_LAN, PHYSLOC2_RMC_LAN)).instance(1)},
      {0x71, false, {6, 7}, Rec(t(PHYSLOC1_MEM_CONTROLLER, PHYSLOC2_MEM_CONTROLLER)).socket(0).instance(0)},
      {0x74, false, {7}, Rec(t(PHYSLOC1_DIMM, PHYSLOC2_DIMM)).socket(0).instance(0).slot(0).group(0)},
      {0x79, false, {7}, Rec(t(PHYSLOC1_MEM_CHANNEL, PHYSLOC2_MEM_CHANNEL)).socket(0).instance(0).slot(0)},
      {0x84, false, {1, 2, 6, 7}, Rec(t(PHYSLOC1_PCIE_RISER, PHYSLOC2_PCIE_RISER)).slot(0)},
      l1 ? Mask{0x86, false, {7}, Rec(PHYSLOC1_DRIVE_BAY).socket(0).slot(1).instance(0)}
         : Mask{0x86, false, {7}, Rec(PHYSLOC2_DRIVE_SLOT).slot(0)},
      {0x88, false, {1, 2, 6, 7}, Rec(t(PHYSLOC1_CHASSIS_LAN, PHYSLOC2_CHASSIS_LAN)).instance(0)},
      {0x89, false, {1, 2, 7}, Rec(t(PHYSLOC1_CHASSIS_USB, PHYSLOC2_CHASSIS_USB)).instance(0)},
      {0x8B, false, {1, 2, 5, 6, 7}, Rec(t(PHYSLOC1_CHASSIS_VGA, PHYSLOC2_CHASSIS_VGA))},
      {0x8E, false, {}, Rec(t(PHYSLOC1_PCH, PHYSLOC2_PCH))},
  };
  // Kinds that a record can produce in one layout only. The first layout's 0x8D is missing here
  // because no record leads to it; it is tested from literal codes further down.
  if (l1) {
    masks.push_back({0x6B, false, {1, 2, 5, 6, 7}, Rec(PHYSLOC1_RTC_BATTERY)});
    masks.push_back({0x6C, false, {1, 2, 6, 7}, Rec(PHYSLOC1_REAR_TOP_COVER)});
  } else {
    masks.push_back({0x8D, false, {1, 2, 5, 6, 7}, Rec(PHYSLOC2_CHASSIS_DISK_ASSEMBLY)});
  }

  // 0x6A starts out as known because it cannot pass the round trip below: decode refuses it even
  // with its fixed bytes in order.
  std::set<uint8_t> known = {0x6A};
  __physloc_data_t d;
  for (const Mask& m : masks) {
    SCOPED_TRACE(hex(m.kind));
    known.insert(m.kind);
    Code code = 0;
    ASSERT_EQ(lib.encode(&m.rec.d, &code), PHYSLOC_SUCCESS);
    ASSERT_EQ(byteOf(code, 0), m.kind);
    // The unspoilt code has to decode first; otherwise a refusal below could have some other cause
    // than the changed byte.
    ASSERT_EQ(lib.decode(code, &d), PHYSLOC_SUCCESS);
    for (unsigned n : m.bytes) {
      ASSERT_EQ(byteOf(code, n), m.zero ? 0x00 : 0xFF) << "byte " << n;
      // Changes one byte and leaves the rest valid. For kind 0x02, byte 5 goes from 0x00 to 0xFF,
      // and that alone must make the code invalid.
      EXPECT_EQ(lib.decode(withByte(code, n, m.zero ? 0xFF : 0x00), &d), PHYSLOC_INVALID_PHYSLOC) << "byte " << n;
    }
  }
  // The first layout's 0x8D code is encoded by no type; its mask still holds.
  if (l1) {
    known.insert(0x8D);
    // Bytes 1, 2, 5, 6 and 7 are at 0xFF here, with rack 1 and U 5 between them. The next code
    // differs in byte 5 only, which is 0x00.
    EXPECT_EQ(lib.decode(0xFFFFFF0105FFFF8DULL, &d), PHYSLOC_SUCCESS);
    EXPECT_EQ(lib.decode(0xFFFF000105FFFF8DULL, &d), PHYSLOC_INVALID_PHYSLOC);
  }
  // Guards the table itself. The common rows give 39 kinds and 0x6A makes 40; the first layout
  // adds 0x6B, 0x6C and 0x8D for 43, the second 0x8D for 41. A kind entered twice collapses in the
  // set and a dropped row is missing from it, so both change the size. Adding a kind means
  // changing these numbers too.
  EXPECT_EQ(known.size(), l1 ? 43u : 41u);
  for (unsigned k = 0; k < 256; ++k) {
    if (known.count(static_cast<uint8_t>(k))) continue;
    // Each unknown kind is tried with its spare bytes at 0xFF and then at 0x00. Known kinds demand
    // one or the other, so with a single filler a refusal could come from a mask and not from the
    // kind being unknown.
    EXPECT_EQ(lib.decode(0xFFFFFF0105FFFF00ULL | k, &d), PHYSLOC_INVALID_PHYSLOC) << "kind " << k;
    EXPECT_EQ(lib.decode(0x0000000105000000ULL | k, &d), PHYSLOC_INVALID_PHYSLOC) << "kind " << k;
  }
}

TEST_P(PhyslocInterface, ResultTexts) {
  ASSERT_TRUE(lib.open());
  // The position in the array is the numeric result code, so the order matters: "success" is 0,
  // "not implemented" is 1 and "invalid vrm" is 18.
  const char* texts[] = {"success",          "not implemented",     "bad pointer",        "invalid slot",
                         "cannot execute",   "invalid physloc",     "invalid rack",       "invalid U position",
                         "invalid DIMM group", "invalid CPU core",  "invalid CPU link",   "invalid link",
                         "invalid instance", "invalid version",     "invalid CPU socket", "invalid fabric port",
                         "invalid hub",      "invalid hublet",      "invalid vrm"};
  for (int c = 0; c < 19; ++c) EXPECT_EQ(lib.rtnString(c), texts[c]) << c;
  // The first number past the table and a negative one both have to give an empty text.
  EXPECT_EQ(lib.rtnString(19), "");
  EXPECT_EQ(lib.rtnString(-1), "");
}

// Every code an operation returns, with the text that goes with it.
TEST_P(PhyslocInterface, EveryReturnedCode) {
  ASSERT_TRUE(lib.open());
  const bool l1 = lib.layout() == 1;
  // Takes the record by value, so that a row can build one in place with chained setters and still
  // have an address to hand to encode. The code itself is dropped; only the result counts.
  auto enc = [this](Rec r) {
    Code c = 0;
    return lib.encode(&r.d, &c);
  };
  auto dec = [this](Code v) {
    __physloc_data_t d;
    return lib.decode(v, &d);
  };
  // Far too small for "rack1/chassis_u5/psu2", which has 21 characters, so the power printer has
  // to report that it cannot execute.
  char small[8];
  Rec slot(t(PHYSLOC1_IO_SLOT, PHYSLOC2_PCIE_SLOT));
  slot.slot(1).socket(0);
  struct Row {
    physloc_rtn_t rc;
    const char* text;
    // The operations capture the locals above by reference, which is valid because the loop runs
    // them before this test body ends.
    std::function<physloc_rtn_t()> op;
  } rows[] = {
      {PHYSLOC_SUCCESS, "success", [&] { return enc(slot); }},
      {PHYSLOC_NOT_IMPLEMENTED, "not implemented", [&] { return enc(Rec(0)); }},
      {PHYSLOC_BAD_POINTER, "bad pointer", [&] { return lib.getString(0, 0, nullptr); }},
      {PHYSLOC_INVALID_SLOT, "invalid slot", [&] { return enc(Rec(PHYSLOC1_PSU).slot(4)); }},
      {PHYSLOC_CANNOT_EXECUTE, "cannot execute",
       [&] {
         Rec r(PHYSLOC1_PSU);
         r.slot(2);
         return lib.fn<Printer>("physloc_get_power_string")(sizeof small, "rack%u/chassis_u%u/psu%u", small, r.d);
       }},
      {PHYSLOC_INVALID_PHYSLOC, "invalid physloc", [&] { return dec(0xFFFFFFFFFFFFFF20ULL); }},
      {PHYSLOC_INVALID_U_POSITION, "invalid U position", [&] { return enc(Rec(PHYSLOC1_ROM).u(43)); }},
      {PHYSLOC_INVALID_DIMM_GROUP, "invalid DIMM group",
       [&] { return enc(Rec(t(PHYSLOC1_DIMM, PHYSLOC2_DIMM)).socket(0).instance(0).slot(0).group(2)); }},
      {PHYSLOC_INVALID_CPU_CORE, "invalid CPU core",
       [&] { return enc(Rec(t(PHYSLOC1_CPU_CORE, PHYSLOC2_CPU_CORE)).socket(0).core(32)); }},
      {PHYSLOC_INVALID_LINK, "invalid link",
       [&] { return enc(Rec(t(PHYSLOC1_UPI, PHYSLOC2_CPU_UPI)).socket(0).link(l1 ? 6 : 3)); }},
      {PHYSLOC_INVALID_INSTANCE, "invalid instance",
       [&] { return enc(Rec(t(PHYSLOC1_CPU_THREAD, PHYSLOC2_CPU_THREAD)).socket(0).core(0).instance(2)); }},
      {PHYSLOC_INVALID_VERSION, "invalid version",
       [&] {
         __physloc_data_t d;
         return lib.init(&d, 1);
       }},
      {PHYSLOC_INVALID_CPU_SOCKET, "invalid CPU socket",
       [&] { return enc(Rec(t(PHYSLOC1_CPU, PHYSLOC2_CPU)).socket(4)); }},
      {PHYSLOC_INVALID_HUB, "invalid hub", [&] { return enc(Rec(t(PHYSLOC1_KVPR, PHYSLOC2_KVPR)).hub(2)); }},
      {PHYSLOC_INVALID_VRM, "invalid vrm", [&] { return enc(Rec(PHYSLOC1_VRM).vrm(1)); }},
  };
  for (const Row& r : rows) {
    physloc_rtn_t got = r.op();
    EXPECT_EQ(got, r.rc) << r.text;
    // Looks up the text of the result actually returned, not of the expected one, so a wrong code
    // fails here as well and shows its own text.
    EXPECT_EQ(lib.rtnString(got), r.text);
  }
}

TEST_P(PhyslocInterface, GetStringRefusals) {
  ASSERT_TRUE(lib.open());
  Rec r(t(PHYSLOC1_PSU, PHYSLOC2_PSU));
  r.slot(2);
  Code code = 0;
  ASSERT_EQ(lib.encode(&r.d, &code), PHYSLOC_SUCCESS);
  char buf[PHYSLOC_STRING_SIZE];
  // Forms 0 to 3 exist, as the loop below uses them; 4 is the first number past them.
  EXPECT_EQ(lib.getString(4, code, buf), PHYSLOC_NOT_IMPLEMENTED);
  EXPECT_EQ(lib.getString(4, code, nullptr), PHYSLOC_NOT_IMPLEMENTED) << "the form is tested first";
  for (uint32_t form = 0; form < 4; ++form) EXPECT_EQ(lib.getString(form, code, nullptr), PHYSLOC_BAD_POINTER);
  EXPECT_EQ(lib.getString(0, 0xFFFFFFFFFFFFFF20ULL, buf), PHYSLOC_INVALID_PHYSLOC);
  // decode answers PHYSLOC_INVALID_VRM for this same code, but getString reports the general
  // PHYSLOC_INVALID_PHYSLOC. A caller that needs the precise reason has to call decode.
  EXPECT_EQ(lib.getString(2, 0x0001000105FFFF45ULL, buf), PHYSLOC_INVALID_PHYSLOC) << "unknown VRM";
  // A code whose class has a decoder but whose type the printer of that
  // class does not print.
  if (lib.layout() == 1) {
    // This code decodes without error in the first layout, as KindMasks shows, so the failure
    // arises at the printing step. The 1 in the expected text is the number of
    // PHYSLOC_NOT_IMPLEMENTED.
    EXPECT_EQ(lib.text(0, 0xFFFFFF0105FFFF8DULL), "<1>") << "backplane decoded from the I/O kind";
  }
}

// Exported encoders, class decoders and printers refuse null pointers.
TEST_P(PhyslocInterface, NullPointersAreRefused) {
  ASSERT_TRUE(lib.open());
  // A node record is the wrong type for most of the encoders called below. They must still answer
  // PHYSLOC_BAD_POINTER, which shows that a null code pointer is noticed before the type is
  // judged.
  Rec r(t(PHYSLOC1_NODE, PHYSLOC2_NODE));
  r.socket(0);
  Code code = 0;
  std::vector<std::string> encoders(std::begin(kEncoders), std::end(kEncoders));
  if (lib.layout() == 1) {
    encoders.push_back("physloc_encode_battery");
    encoders.push_back("physloc_encode_intrusion");
  } else {
    // The second layout must not export these two at all, which is why they are kept out of the
    // common table.
    EXPECT_FALSE(lib.has("physloc_encode_battery"));
    EXPECT_FALSE(lib.has("physloc_encode_intrusion"));
  }
  for (const std::string& name : encoders) {
    // The two libraries take the arguments in opposite order: record then code in the first, code
    // then record in the second. A symbol found by name carries no type, so choosing the wrong
    // alias would compile and pass the pointers swapped.
    if (lib.layout() == 1) {
      auto f = lib.fn<Encoder1>(name.c_str());
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f(nullptr, &code), PHYSLOC_BAD_POINTER) << name;
      EXPECT_EQ(f(&r.d, nullptr), PHYSLOC_BAD_POINTER) << name;
    } else {
      auto f = lib.fn<Encoder2>(name.c_str());
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f(&code, nullptr), PHYSLOC_BAD_POINTER) << name;
      EXPECT_EQ(f(nullptr, &r.d), PHYSLOC_BAD_POINTER) << name;
    }
  }
  for (const char* name : kDecoders) {
    auto f = lib.fn<Decoder>(name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f(0x0000000105000002ULL, nullptr), PHYSLOC_BAD_POINTER) << name;
  }
  for (const char* name : kPrinters) {
    auto f = lib.fn<Printer>(name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f(64, "%u", nullptr, r.d), PHYSLOC_BAD_POINTER) << name;
  }
  EXPECT_EQ(lib.fn<FormPrinter>("physloc_get_geoid_string")(0, 64, "%u", nullptr, r.d), PHYSLOC_BAD_POINTER);
}

// Per-kind encoders in their own calling form: libgeoloc1 pre-fills the
// code itself, libgeoloc2 writes only its own bytes.
TEST_P(PhyslocInterface, PerKindEncoderCallingForm) {
  ASSERT_TRUE(lib.open());
  Rec r(t(PHYSLOC1_PSU, PHYSLOC2_PSU));
  r.slot(3);
  // The starting value matters for the second layout, where the bytes the encoder does not write
  // keep it.
  Code code = 0;
  if (lib.layout() == 1) {
    EXPECT_EQ(lib.fn<Encoder1>("physloc_encode_power_supply")(&r.d, &code), PHYSLOC_SUCCESS);
    EXPECT_EQ(hex(code), "FF01030105FFFF44");
  } else {
    EXPECT_EQ(lib.fn<Encoder2>("physloc_encode_power_supply")(&code, &r.d), PHYSLOC_SUCCESS);
    // Slot 3 is in byte 5, as in the first layout, but bytes 1, 2 and 7 are still 0x00 from the
    // starting value. decode wants 0xFF in just those bytes for kind 0x44, so a direct caller has
    // to pre-fill the code with 0xFFFFFFFFFFFFFF00 to get one that decodes.
    EXPECT_EQ(hex(code), "0001030105000044");
  }
  // A node is not handled by the PDH encoder, and a per-kind encoder refuses a foreign type in the
  // same way as the general encode does.
  Rec wrong(t(PHYSLOC1_NODE, PHYSLOC2_NODE));
  code = 0xFFFFFFFFFFFFFF00ULL;
  if (lib.layout() == 1)
    EXPECT_EQ(lib.fn<Encoder1>("physloc_encode_pdh")(&wrong.d, &code), PHYSLOC_NOT_IMPLEMENTED);
  else
    EXPECT_EQ(lib.fn<Encoder2>("physloc_encode_pdh")(&code, &wrong.d), PHYSLOC_NOT_IMPLEMENTED);
}

// A text that does not fit its space is an error, never a cut result; a
// count equal to the space does not fit (the terminator needs a byte).
TEST_P(PhyslocInterface, PrintersNeverCutTheirText) {
  ASSERT_TRUE(lib.open());
  Rec r(t(PHYSLOC1_PSU, PHYSLOC2_PSU));
  r.slot(2);
  auto power = lib.fn<Printer>("physloc_get_power_string");
  const char* fmt = "rack%u/chassis_u%u/psu%u";
  const std::string full = "rack1/chassis_u5/psu2";
  char out[64];
  // The text has 21 characters, so the spaces tried are 0, 1, 20 and 21. The last is the edge: all
  // characters would fit, but not the terminator.
  for (size_t space : {size_t{0}, size_t{1}, full.size() - 1, full.size()}) {
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(power(space, fmt, out, r.d), PHYSLOC_CANNOT_EXECUTE) << "space " << space;
  }
  // 22 bytes are the smallest space that works for these 21 characters.
  EXPECT_EQ(power(full.size() + 1, fmt, out, r.d), PHYSLOC_SUCCESS);
  EXPECT_EQ(std::string(out), full);

  // The suffix behind the text must fit as well.
  Rec root(t(PHYSLOC1_ROOT_PORT, PHYSLOC2_ROOT_PORT));
  root.socket(0).slot(0).instance(0);
  const char* rfmt = "rack%u/chassis_u%u/cpu%u/root_port%u/io_slot%u";
  // The "(pch)" at the end is not in the format; the printer appends it after the formatted part.
  // The formatted part has 41 characters and the whole text 46.
  const std::string rtext = "rack1/chassis_u5/cpu0/root_port0/io_slot0(pch)";
  auto io = lib.fn<Printer>("physloc_get_io_string");
  EXPECT_EQ(io(rtext.size(), rfmt, out, root.d), PHYSLOC_CANNOT_EXECUTE);
  // With 43 bytes the formatted 41 characters and a terminator fit, but the suffix does not. This
  // reaches the second space check, which the larger space of 46 above reaches too, failing there
  // for the terminator alone.
  EXPECT_EQ(io(rtext.size() - 3, rfmt, out, root.d), PHYSLOC_CANNOT_EXECUTE);
  EXPECT_EQ(io(rtext.size() + 1, rfmt, out, root.d), PHYSLOC_SUCCESS);
  EXPECT_EQ(std::string(out), rtext);

  // The printers return 1 for types of another class.
  EXPECT_EQ(io(64, rfmt, out, r.d), PHYSLOC_NOT_IMPLEMENTED);
}

TEST_P(PhyslocInterface, FabricMappers) {
  ASSERT_TRUE(lib.open());
  // Both mappers take a fabric code, decode it into the caller's record and write the code of the
  // other end of the cable. The record is required even by a caller who wants only the resulting
  // code.
  auto connector = lib.fn<Mapper>("physloc_get_fabric_connector");
  auto port = lib.fn<Mapper>("physloc_get_fabric_port");
  __physloc_data_t d;
  Code out = 0;
  Code psu = 0xFF01020105FFFF44ULL;
  EXPECT_EQ(connector(psu, &d, &out), PHYSLOC_INVALID_PHYSLOC) << "wrong type";
  EXPECT_EQ(port(psu, &d, &out), PHYSLOC_INVALID_PHYSLOC) << "wrong type";
  EXPECT_EQ(connector(0xFFFFFFFFFFFFFF20ULL, &d, &out), PHYSLOC_INVALID_PHYSLOC) << "does not decode";
  EXPECT_EQ(connector(psu, nullptr, &out), PHYSLOC_BAD_POINTER);
  if (lib.layout() == 1) {
    // CPU 1 UPI link 4 leads to external connector 1 and back.
    Code upi = 0xFF00040105010014ULL;
    ASSERT_EQ(lib.decode(upi, &d), PHYSLOC_SUCCESS);
    EXPECT_EQ(d.instance, 1);
    ASSERT_EQ(connector(upi, &d, &out), PHYSLOC_SUCCESS);
    // Byte 5 held link 4 in the UPI code and holds external connector 1 in this one.
    EXPECT_EQ(hex(out), "FF00010105FFFF53");
    // After the call the record describes the connector found, not the UPI link passed in, so
    // whatever is needed from the earlier decode has to be read before mapping.
    EXPECT_EQ(d.type, PHYSLOC1_EUPI);
    Code back = 0;
    ASSERT_EQ(port(out, &d, &back), PHYSLOC_SUCCESS);
    // Mapping back gives the starting code bit for bit, so the two mappers are inverse to each
    // other for this pair.
    EXPECT_EQ(hex(back), "FF00040105010014");
    EXPECT_EQ(connector(0xFF00010105000014ULL, &d, &out), PHYSLOC_INVALID_PHYSLOC) << "link 1 has no connector";
    // Differs from the connector code above only in byte 6, 0x01 in place of 0x00, and that alone
    // marks it as internal.
    EXPECT_EQ(port(0xFF01010105FFFF53ULL, &d, &out), PHYSLOC_INVALID_PHYSLOC) << "iupi is not an external connector";
  } else {
    // Quad 0 port 0 of ASIC 1 is cabled to tessamik connector 17 (Q).
    Code p = 0xFFFF000105FF0154ULL;
    ASSERT_EQ(connector(p, &d, &out), PHYSLOC_SUCCESS);
    // Byte 5 is 0x11 = 17, the connector, and byte 1 keeps the number of the ASIC, 1.
    EXPECT_EQ(hex(out), "FFFF110105FF0153");
    // The connector is printed as a letter, counting from A = 1, so 17 becomes Q; the 1 behind it
    // is the ASIC.
    EXPECT_EQ(lib.text(0, out), "rack1/chassis_u5/tessamikQ1");
    Code back = 0;
    ASSERT_EQ(port(out, &d, &back), PHYSLOC_SUCCESS);
    EXPECT_EQ(hex(back), hex(p));
    // Byte 5 holds the port in its high digit and the quad in its low one, so 0x31 is port 3 of
    // quad 1.
    EXPECT_EQ(connector(0xFFFF310105FF0154ULL, &d, &out), PHYSLOC_INVALID_PHYSLOC) << "quad 1 port 3 is internal";
  }
}

// The values become the layout number that the fixture hands to Library. The lambda names the runs
// geoloc1 and geoloc2; GoogleTest requires such names to be unique and allows only letters, digits
// and underscores in them.
INSTANTIATE_TEST_SUITE_P(Layouts, PhyslocInterface, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& i) { return "geoloc" + std::to_string(i.param); });
