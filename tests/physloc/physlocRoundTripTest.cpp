// Round trips over the valid range of each field: encode, decode back to
// the same fields, encode the decoded record to the same code, and print
// every form.
#include <vector>

#include "physlocTestLibrary.h"

using namespace physlocTest;

namespace {

// Every one-byte field the record gives (not 0xFF) comes back unchanged.
void roundTrip(const Library& lib, const Rec& rec) {
  const __physloc_data_t& in = rec.d;
  // The tests call this helper in loops over many records, so the trace puts the failing record
  // into every message. std::to_string widens the one-byte fields to int, so a field that was not
  // given prints as 255.
  SCOPED_TRACE("layout " + std::to_string(lib.layout()) + " type " + std::to_string(in.type) + " rack " +
               std::to_string(in.rack) + " U " + std::to_string(in.u_position) + " socket " +
               std::to_string(in.socket) + " slot " + std::to_string(in.slot) + " instance " +
               std::to_string(in.instance) + " link " + std::to_string(in.link));
  Code code = 0;
  // A failed ASSERT here leaves only roundTrip; the caller's loop goes on with its next record.
  ASSERT_EQ(lib.encode(&in, &code), PHYSLOC_SUCCESS);
  __physloc_data_t out;
  ASSERT_EQ(lib.decode(code, &out), PHYSLOC_SUCCESS) << hex(code);
  EXPECT_EQ(out.type, in.type);
  // Both pointers start at rack and step over ten one-byte fields, which must lie next to each
  // other in the record, with u_position right after rack as index 1. A change to the record's
  // field order or count has to be followed in the loop below.
  const uint8_t* a = &in.rack;
  const uint8_t* b = &out.rack;
  // A rack code carries no U position.
  const uint32_t rackType = lib.layout() == 1 ? uint32_t{PHYSLOC1_RACK} : uint32_t{PHYSLOC2_RACK};
  const bool rack = in.type == rackType;
  for (int i = 0; i < 10; ++i) {
    // A field left at 0xFF in the input is not compared, so decode may fill it in. For a CPU
    // record with socket 2, only rack 1, U 5 and socket 2 are checked here. The rack type also
    // skips index 1, because Rec presets a U position that its code cannot return.
    if (a[i] != 0xFF && !(rack && i == 1)) {
      EXPECT_EQ(b[i], a[i]) << "field " << i;
    }
  }
  // The VRM id is not among the ten bytes walked above and needs its own check.
  if (in.type == PHYSLOC1_VRM) {
    EXPECT_EQ(out.vrm_id, in.vrm_id);
  }
  // This encodes what decode returned, not the original record, so values that decode put into
  // fields skipped above must still lead to the same code.
  Code again = 0;
  ASSERT_EQ(lib.encode(&out, &again), PHYSLOC_SUCCESS);
  EXPECT_EQ(again, code);
  // Library::text returns a string starting with '<' when the library refuses a form. Only the
  // refusal is tested here, not the wording.
  for (uint32_t form = 0; form < 4; ++form) EXPECT_NE(lib.text(form, code)[0], '<') << "form " << form;
}

// The members are filled in this order from the tables below: {4, 1, 13} is slot 4 on socket 1
// with root port 13.
struct SlotRow {
  uint8_t slot, socket, rootPort;
};
// Slots 6 and 7 each appear twice with different sockets, 6 on sockets 1 and 2, 7 on sockets 1 and
// 3. The slot number alone therefore does not settle the socket, and the layout 1 records set
// both.
const std::vector<SlotRow> kSlots1 = {{0, 0, 0},   {1, 0, 7},  {2, 0, 1},  {3, 0, 5},  {4, 1, 13},
                                      {5, 0, 13},  {6, 1, 5},  {6, 2, 5},  {7, 1, 1},  {7, 3, 13},
                                      {8, 1, 7},   {9, 2, 7},  {10, 2, 1}, {11, 2, 5}, {12, 3, 13},
                                      {13, 2, 13}, {14, 3, 5}, {15, 3, 1}, {16, 3, 7}};
// Here slot 0 is the one listed twice, both times on socket 0 but with root ports 9 and 0. Records
// built from the slot alone simply run twice for it.
const std::vector<SlotRow> kSlots2 = {{0, 0, 9},  {0, 0, 0},  {1, 0, 7},  {2, 0, 1},   {3, 0, 5},   {4, 1, 9},
                                      {5, 0, 11}, {6, 1, 5},  {7, 1, 1},  {8, 1, 7},   {9, 2, 7},   {10, 2, 1},
                                      {11, 2, 5}, {12, 3, 9}, {13, 2, 9}, {14, 3, 5},  {15, 3, 1},  {16, 3, 7}};

}  // namespace

// Each layout gets 256 racks times 42 U positions, 10752 records. The same type constant serves
// both layouts.
TEST(PhyslocRoundTrip, RackAndUPosition) {
  for (int layout : {1, 2}) {
    Library lib(layout);
    // The constructor has already reported why the library did not open. Stopping here keeps the
    // calls below from going through a null function pointer.
    ASSERT_TRUE(lib.open());
    // The counter is wider than a byte because a uint8_t would wrap from 255 to 0 and never end
    // the loop. For rack 255 the field comparison is skipped, as 0xFF counts as not given, and
    // only the codes are compared.
    for (unsigned rack = 0; rack < 256; ++rack)
      for (unsigned u = 1; u <= 42; ++u)
        roundTrip(lib, Rec(PHYSLOC1_IO_SLOT).socket(0).slot(1).rack(static_cast<uint8_t>(rack)).u(
                           static_cast<uint8_t>(u)));
  }
}

TEST(PhyslocRoundTrip, Layout1Positions) {
  Library lib(1);
  ASSERT_TRUE(lib.open());
  for (const SlotRow& s : kSlots1) {
    roundTrip(lib, Rec(PHYSLOC1_IO_SLOT).socket(s.socket).slot(s.slot));
    roundTrip(lib, Rec(PHYSLOC1_ROOT_PORT).socket(s.socket).slot(s.slot).instance(s.rootPort));
    // In layout 1 the drive records carry the slot number in instance, which leaves slot free for
    // the bay. Row {4, 1, 13} with bay 3 becomes socket 1, slot 3, instance 4.
    roundTrip(lib, Rec(PHYSLOC1_EXTERNAL_DRIVE).socket(s.socket).instance(s.slot));
    for (uint8_t bay = 1; bay <= 10; ++bay)
      roundTrip(lib, Rec(PHYSLOC1_DRIVE_BAY).socket(s.socket).slot(bay).instance(s.slot));
  }
  for (uint8_t lan = 0; lan <= 1; ++lan) roundTrip(lib, Rec(PHYSLOC1_CHASSIS_LAN).instance(lan));
  for (uint8_t bp = 1; bp <= 2; ++bp) roundTrip(lib, Rec(PHYSLOC1_STORAGE_BACKPLANE).instance(bp));
  for (uint8_t link = 0; link <= 5; ++link)
    for (uint8_t socket = 0; socket < 4; ++socket) roundTrip(lib, Rec(PHYSLOC1_UPI).socket(socket).link(link));
  for (uint8_t c = 1; c <= 8; ++c)
    for (uint32_t type : {PHYSLOC1_EUPI, PHYSLOC1_IUPI_TX, PHYSLOC1_IUPI_RX}) roundTrip(lib, Rec(type).link(c));
  for (uint8_t clock = 0; clock <= 1; ++clock) roundTrip(lib, Rec(PHYSLOC1_CLOCK_CONNECTOR).instance(clock));
  // Walking from one constant to another needs the types between them to be numbered without gaps,
  // and each must encode with no field beyond rack and U position.
  for (uint32_t type = PHYSLOC1_REAR_TOP_COVER; type <= PHYSLOC1_BMC_REMOVED; ++type) roundTrip(lib, Rec(type));
  roundTrip(lib, Rec(PHYSLOC1_RTC_BATTERY));
  roundTrip(lib, Rec(PHYSLOC1_CHASSIS_ERMC_USB_PORT));
}

TEST(PhyslocRoundTrip, Layout2Positions) {
  Library lib(2);
  ASSERT_TRUE(lib.open());
  for (const SlotRow& s : kSlots2) {
    // Unlike layout 1, the slot and external drive records here give no socket, and the drive's
    // slot number goes into slot, not instance.
    roundTrip(lib, Rec(PHYSLOC2_PCIE_SLOT).slot(s.slot));
    roundTrip(lib, Rec(PHYSLOC2_ROOT_PORT).socket(s.socket).slot(s.slot).instance(s.rootPort));
    roundTrip(lib, Rec(PHYSLOC2_EXTERNAL_DRIVE).slot(s.slot));
  }
  for (uint8_t slot = 0; slot <= 3; ++slot) roundTrip(lib, Rec(PHYSLOC2_DRIVE_SLOT).slot(slot));
  for (uint8_t slot = 0; slot <= 1; ++slot) roundTrip(lib, Rec(PHYSLOC2_DRIVE_SLOT_1_8).slot(slot));
  roundTrip(lib, Rec(PHYSLOC2_DVD).slot(0));
  for (uint8_t lan = 0; lan <= 3; ++lan) roundTrip(lib, Rec(PHYSLOC2_CHASSIS_LAN).instance(lan));
  roundTrip(lib, Rec(PHYSLOC2_CHASSIS_DISK_ASSEMBLY));
  for (uint8_t link = 0; link <= 2; ++link)
    for (uint8_t socket = 0; socket < 4; ++socket) roundTrip(lib, Rec(PHYSLOC2_CPU_UPI).socket(socket).link(link));
  // Links 9 and 15 are left out of the range, so 15 links on two hubs make 30 records.
  for (uint8_t c = 1; c <= 17; ++c)
    if (c != 9 && c != 15)
      for (uint8_t hub = 0; hub <= 1; ++hub) roundTrip(lib, Rec(PHYSLOC2_TESSAMIK).hub(hub).link(c));
}

// Types numbered alike in both layouts, or mapped by name.
TEST(PhyslocRoundTrip, SharedFields) {
  for (int layout : {1, 2}) {
    Library lib(layout);
    ASSERT_TRUE(lib.open());
    // Picks the constant that belongs to the open layout. A PHYSLOC1_ constant used without it
    // relies on both layouts giving that type the same number; should the numbers part, the call
    // must go through t.
    auto t = [layout](uint32_t l1, uint32_t l2) { return layout == 1 ? l1 : l2; };
    for (uint8_t socket = 0; socket < 4; ++socket) {
      roundTrip(lib, Rec(PHYSLOC1_NODE).socket(socket));
      roundTrip(lib, Rec(PHYSLOC1_ROUTER).socket(socket));
      roundTrip(lib, Rec(PHYSLOC1_CPU).socket(socket));
      roundTrip(lib, Rec(PHYSLOC1_UNCORE).socket(socket));
      roundTrip(lib, Rec(t(PHYSLOC1_HUBLET, PHYSLOC2_HUBLET)).socket(socket));
      roundTrip(lib, Rec(t(PHYSLOC1_IIO, PHYSLOC2_IIO)).socket(socket));
      roundTrip(lib, Rec(t(PHYSLOC1_ROOT_COMPLEX, PHYSLOC2_ROOT_COMPLEX)).socket(socket).instance(0));
      // Each core gives one core record and two thread records, so the four sockets make 384
      // records in all.
      for (uint8_t core = 0; core < 32; ++core) {
        roundTrip(lib, Rec(PHYSLOC1_CPU_CORE).socket(socket).core(core).instance(0));
        for (uint8_t thread = 0; thread <= 1; ++thread)
          roundTrip(lib, Rec(PHYSLOC1_CPU_THREAD).socket(socket).core(core).instance(thread));
      }
      for (uint8_t link = 0; link <= 3; ++link) roundTrip(lib, Rec(PHYSLOC1_PCIE_LINK).socket(socket).link(link));
      for (uint8_t ctl = 0; ctl <= 1; ++ctl) {
        roundTrip(lib, Rec(t(PHYSLOC1_MEM_CONTROLLER, PHYSLOC2_MEM_CONTROLLER)).socket(socket).instance(ctl));
        // Channels are numbered across the socket, not per controller: controller 0 has 0 to 2 and
        // controller 1 has 3 to 5. The channel travels in slot and the controller in instance.
        for (uint8_t ch = ctl * 3; ch < ctl * 3 + 3; ++ch) {
          roundTrip(lib, Rec(t(PHYSLOC1_MEM_CHANNEL, PHYSLOC2_MEM_CHANNEL)).socket(socket).instance(ctl).slot(ch));
          for (uint8_t g = 0; g <= 1; ++g)
            roundTrip(lib, Rec(t(PHYSLOC1_DIMM, PHYSLOC2_DIMM)).socket(socket).instance(ctl).slot(ch).group(g));
        }
      }
    }
    for (uint32_t type = PHYSLOC1_ROM; type <= PHYSLOC1_TPM; ++type) roundTrip(lib, Rec(type));
    for (uint8_t s = 0; s <= 1; ++s) roundTrip(lib, Rec(PHYSLOC1_RMC_PSU).slot(s));
    for (uint8_t s = 0; s <= 3; ++s) roundTrip(lib, Rec(PHYSLOC1_PSU).slot(s));
    // The table lies inside the library, so the pointer is good only while lib is open. Each id in
    // it must survive the round trip.
    const physloc_vrm_t* vrms = lib.vrms();
    ASSERT_NE(vrms, nullptr);
    for (size_t i = 0; i < lib.vrmCount(); ++i) roundTrip(lib, Rec(PHYSLOC1_VRM).vrm(vrms[i].id));
    roundTrip(lib, Rec(t(PHYSLOC1_POWER_ZONE, PHYSLOC2_POWER_ZONE)));
    roundTrip(lib, Rec(t(PHYSLOC1_CHASSIS_FANS_ZONE, PHYSLOC2_CHASSIS_FANS_ZONE)));
    roundTrip(lib, Rec(t(PHYSLOC1_KVPR_FANS_ZONE, PHYSLOC2_KVPR_FANS_ZONE)));
    for (uint8_t hub = 0; hub <= 1; ++hub) {
      roundTrip(lib, Rec(t(PHYSLOC1_KVPR, PHYSLOC2_KVPR)).hub(hub));
      for (uint8_t link = 0; link <= 1; ++link)
        roundTrip(lib, Rec(t(PHYSLOC1_KVPR_UPI, PHYSLOC2_KVPR_UPI)).hub(hub).link(link));
      // The quad goes into instance and the port into link, which gives 16 ports per hub.
      for (uint8_t quad = 0; quad <= 3; ++quad)
        for (uint8_t port = 0; port <= 3; ++port)
          roundTrip(lib, Rec(t(PHYSLOC1_KVPR_PORT, PHYSLOC2_KVPR_PORT)).hub(hub).instance(quad).link(port));
    }
    // Stops at 254: 0xFF stands for a field not given, and a uint8_t counter could not pass 255 to
    // end the loop.
    for (uint8_t rack = 0; rack < 255; ++rack) roundTrip(lib, Rec(t(PHYSLOC1_RACK, PHYSLOC2_RACK)).rack(rack));
    for (uint32_t type = t(PHYSLOC1_RMC, PHYSLOC2_RMC); type <= t(PHYSLOC1_RMC_AUX, PHYSLOC2_RMC_AUX); ++type) {
      Rec r(type);
      // Where the range meets a fan or RMC LAN type, the record also gets a number, the lowest
      // that the loops below use: 0 for fans and 1 for the LAN ports.
      if (type == t(PHYSLOC1_CHASSIS_FAN, PHYSLOC2_CHASSIS_FAN) || type == t(PHYSLOC1_KVPR_FAN, PHYSLOC2_KVPR_FAN))
        r.slot(0);
      if (type == t(PHYSLOC1_RMC_LAN, PHYSLOC2_RMC_LAN)) r.instance(1);
      roundTrip(lib, r);
    }
    for (uint8_t fan = 0; fan <= 7; ++fan) roundTrip(lib, Rec(t(PHYSLOC1_CHASSIS_FAN, PHYSLOC2_CHASSIS_FAN)).slot(fan));
    for (uint8_t fan = 0; fan <= 1; ++fan) roundTrip(lib, Rec(t(PHYSLOC1_KVPR_FAN, PHYSLOC2_KVPR_FAN)).slot(fan));
    for (uint8_t lan = 1; lan <= 24; ++lan) roundTrip(lib, Rec(t(PHYSLOC1_RMC_LAN, PHYSLOC2_RMC_LAN)).instance(lan));
    for (uint8_t riser = 0; riser <= 3; ++riser)
      roundTrip(lib, Rec(t(PHYSLOC1_PCIE_RISER, PHYSLOC2_PCIE_RISER)).slot(riser));
    for (uint8_t usb = 0; usb <= 3; ++usb) roundTrip(lib, Rec(t(PHYSLOC1_CHASSIS_USB, PHYSLOC2_CHASSIS_USB)).instance(usb));
    // This range also depends on consecutive type numbers in both layouts.
    for (uint32_t type = t(PHYSLOC1_CHASSIS_SERIAL, PHYSLOC2_CHASSIS_SERIAL);
         type <= t(PHYSLOC1_CHASSIS_VGA, PHYSLOC2_CHASSIS_VGA); ++type)
      roundTrip(lib, Rec(type));
    roundTrip(lib, Rec(t(PHYSLOC1_PCH, PHYSLOC2_PCH)));
  }
}
