// Records to codes and back, and the four text forms, per platform layout:
// the location types the core library uses and a sample of the others.
#include <vector>

#include "physlocTestLibrary.h"

using namespace physlocTest;

namespace {

struct Case {
  Rec rec;
  const char* code;
  const char* path;
  const char* numeric;
  const char* name;
  const char* geoid;
};

void checkCases(const Library& lib, const std::vector<Case>& cases) {
  ASSERT_TRUE(lib.open());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("type ") + std::to_string(c.rec.d.type) + " code " + c.code);
    Code code = 0;
    ASSERT_EQ(lib.encode(&c.rec.d, &code), PHYSLOC_SUCCESS);
    EXPECT_EQ(hex(code), c.code);

    __physloc_data_t back;
    ASSERT_EQ(lib.decode(code, &back), PHYSLOC_SUCCESS);
    EXPECT_EQ(back.type, c.rec.d.type);
    Code again = 0;
    ASSERT_EQ(lib.encode(&back, &again), PHYSLOC_SUCCESS);
    EXPECT_EQ(hex(again), c.code) << "the decoded record encodes to the same code";

    EXPECT_EQ(lib.text(PHYSLOC_FORM_PATH, code), c.path);
    EXPECT_EQ(lib.text(PHYSLOC_FORM_NUMERIC, code), c.numeric);
    EXPECT_EQ(lib.text(PHYSLOC_FORM_NAME, code), c.name);
    EXPECT_EQ(lib.text(PHYSLOC_FORM_GEOID, code), c.geoid);
  }
}

}  // namespace

TEST(PhyslocLayout1, RecordsCodesAndTexts) {
  Library lib(1);
  std::vector<Case> cases = {
      // types of the core library
      {Rec(PHYSLOC1_IO_SLOT).socket(1).slot(4), "0004000105010005", "rack1/chassis_u5/cpu1/io_slot4", "1/5/1/4",
       "io_slot-1/5/1/4", "r001u05p1i04"},
      {Rec(PHYSLOC1_IO_SLOT).socket(0).slot(0), "0000000105000005", "rack1/chassis_u5/cpu0/io_slot0(pch)",
       "1/5/0/0(pch)", "io_slot-1/5/0/0(pch)", "r001u05p0i00"},
      {Rec(PHYSLOC1_IO_SLOT).slot(9).rack(12).u(42), "0009000C2A000105", "rack12/chassis_u42/cpu2/io_slot9",
       "12/42/2/9", "io_slot-12/42/2/9", "r012u42p2i09"},
      {Rec(PHYSLOC1_DRIVE_BAY).socket(0).slot(3).instance(2), "FF02030105000086",
       "rack1/chassis_u5/cpu0/io_slot2/drive_bay3", "1/5/0/2/3", "drive_bay-1/5/0/2/3", ""},
      {Rec(PHYSLOC1_DRIVE_BAY).socket(0).slot(10).instance(2), "FF020A0105000086",
       "rack1/chassis_u5/cpu0/io_slot2/drive_bay2(box2)", "1/5/0/2/2(box2)", "drive_bay-1/5/0/2/2(box2)", ""},
      {Rec(PHYSLOC1_CHASSIS_LAN).instance(1), "FFFF010105FFFF88", "rack1/chassis_u5/cpu0/io_slot0/lan1", "1/5/1",
       "chassis_lan-1/5/1", ""},
      {Rec(PHYSLOC1_STORAGE_BACKPLANE).instance(2), "FF02050105FFFF69", "rack1/chassis_u5/storage_backplane2",
       "1/5/2", "storage_backplane-1/5/2", ""},
      {Rec(PHYSLOC1_STORAGE_BACKPLANE), "FF01050105FFFF69", "rack1/chassis_u5/storage_backplane1", "1/5/1",
       "storage_backplane-1/5/1", ""},
      {Rec(PHYSLOC1_EXTERNAL_DRIVE).slot(5), "FF05FE0105000086", "rack1/chassis_u5/cpu0/io_slot5/external_drive",
       "1/5/0/5", "external_drive-1/5/0/5", ""},
      {Rec(PHYSLOC1_EXTERNAL_DRIVE).socket(1).instance(4), "FF04FE0105010086",
       "rack1/chassis_u5/cpu1/io_slot4/external_drive", "1/5/1/4", "external_drive-1/5/1/4", ""},
      {Rec(PHYSLOC1_EXTERNAL_DRIVE), "FF00FE0105000086", "rack1/chassis_u5/cpu0/io_slot0/external_drive",
       "1/5/0/0", "external_drive-1/5/0/0", ""},
      // a sample of the others; socket 0 takes row 0 whatever hub and hublet say
      {Rec(PHYSLOC1_NODE).socket(0).hub(1).hublet(1), "0000000105000002", "rack1/chassis_u5/hub0/hublet0",
       "1/5/0/0", "node-1/5/0/0", "r001u05b00h0"},
      {Rec(PHYSLOC1_PSU).slot(2), "FF01020105FFFF44", "rack1/chassis_u5/psu2", "1/5/2", "psu-1/5/2", ""},
      {Rec(PHYSLOC1_VRM).vrm(487), "01E7000105FFFF45", "rack1/chassis_u5/motherboard/CPU0_VCCIN_VRHOT", "1/5",
       "CPU0_VCCIN_VRHOT-1/5", ""},
      {Rec(PHYSLOC1_VRM).vrm(655), "028F030105FFFF45", "rack1/chassis_u5/base_io/P5V_PCH_VR_FAULT", "1/5",
       "P5V_PCH_VR_FAULT-1/5", ""},
      {Rec(PHYSLOC1_UPI).socket(1).link(4), "FF00040105010014", "rack1/chassis_u5/cpu1/upi4/iupi1", "1/5/1/4",
       "upi-1/5/1/4", ""},
      {Rec(PHYSLOC1_EUPI).link(1), "FF00010105FFFF53", "rack1/chassis_u5/cpu1/upi4/iupi1/eupi1", "1/5/1/4/1/1",
       "eupi-1/5/1/4/1/1", ""},
      {Rec(PHYSLOC1_DIMM).socket(2).instance(1).slot(4).group(1), "FF01130105000174",
       "rack1/chassis_u5/cpu2/dimmS1", "1/5/2/S1", "dimm-1/5/2/S1", "r001u05_P2-DIMMS1"},
      {Rec(PHYSLOC1_CPU_THREAD).socket(3).core(17).instance(1), "0011130105010106",
       "rack1/chassis_u5/cpu3/core17/thread1", "1/5/3/17/1", "cpu_thread-1/5/3/17/1", "r001u05p3c17t1"},
      {Rec(PHYSLOC1_ROOT_PORT).socket(0).slot(0).instance(0), "000000010500008E",
       "rack1/chassis_u5/cpu0/root_port0/io_slot0(pch)", "1/5/0/0/0(pch)", "root_port-1/5/0/0/0(pch)", ""},
      {Rec(PHYSLOC1_ROOT_PORT).slot(4).instance(13), "0D0401010501008E", "rack1/chassis_u5/cpu1/root_port13/io_slot4",
       "1/5/1/13/4", "root_port-1/5/1/13/4", ""},
      {Rec(PHYSLOC1_RACK).rack(7).u(0), "FFFFFF07FFFFFF61", "rack7", "7", "rack-7", ""},
      {Rec(PHYSLOC1_KVPR_PORT).hub(1).instance(1).link(3), "FFFF310105FF0154",
       "rack1/chassis_u5/kvpr1/quad1/port3(internal)", "1/5/1/1/3(internal)", "kvpr_port-1/5/1/1/3(internal)", ""},
      {Rec(PHYSLOC1_KVPR_PORT).hub(0).instance(2).link(1), "FFFF120105FF0054",
       "rack1/chassis_u5/kvpr0/quad2/port1(H0)", "1/5/0/2/1(H0)", "kvpr_port-1/5/0/2/1(H0)", ""},
      {Rec(PHYSLOC1_MOTHERBOARD), "FFFF010105FFFF69", "rack1/chassis_u5/motherboard", "1/5", "motherboard-1/5",
       "r001u05"},
      {Rec(PHYSLOC1_RMC_LAN).instance(24), "FF18020105FFFF6D", "rack1/rmc_u5/lan24", "1/5/24", "rmc_lan-1/5/24", ""},
      {Rec(PHYSLOC1_DVD), "FF00FD0105000086", "rack1/chassis_u5/cpu0/io_slot0/dvd", "1/5", "dvd-1/5", ""},
      {Rec(PHYSLOC1_CHASSIS), "FFFF010105FFFF62", "rack1/chassis_u5", "1/5", "chassis-1/5", "r001u05b"},
      {Rec(PHYSLOC1_POWER_ZONE), "FFFF00010500FF40", "rack1/chassis_u5/power_zone0", "1/5/0", "power_zone-1/5/0",
       ""},
  };
  checkCases(lib, cases);
}

TEST(PhyslocLayout2, RecordsCodesAndTexts) {
  Library lib(2);
  std::vector<Case> cases = {
      // types of the core library (no socket: it comes from the slot)
      {Rec(PHYSLOC2_PCIE_SLOT).slot(3), "0003000105010005", "rack1/chassis_u5/cpu0/pcie_slot3", "1/5/0/3",
       "pcie_slot-1/5/0/3", "r001i05s03"},
      {Rec(PHYSLOC2_PCIE_SLOT).slot(0), "0000000105010005", "rack1/chassis_u5/cpu0/pcie_slot0(pch)", "1/5/0/0(pch)",
       "pcie_slot-1/5/0/0(pch)", "r001i05s00"},
      {Rec(PHYSLOC2_PCIE_SLOT).slot(12).rack(3).u(40), "000C000328000105", "rack3/chassis_u40/cpu3/pcie_slot12",
       "3/40/3/12", "pcie_slot-3/40/3/12", "r003i40s12"},
      {Rec(PHYSLOC2_DRIVE_SLOT).slot(2), "FF00020105FFFF86", "rack1/chassis_u5/drive_slot2", "1/5/2",
       "drive_slot-1/5/2", ""},
      {Rec(PHYSLOC2_CHASSIS_LAN).instance(3), "FFFF030105FFFF88", "rack1/chassis_u5/lan3", "1/5/3",
       "chassis_lan-1/5/3", ""},
      {Rec(PHYSLOC2_CHASSIS_DISK_ASSEMBLY), "FFFFFF0105FFFF8D", "rack1/chassis_u5/disk_assembly", "1/5",
       "chassis_disk_assembly-1/5", ""},
      {Rec(PHYSLOC2_EXTERNAL_DRIVE).slot(9), "FF09FE0105010186", "rack1/chassis_u5/cpu2/pcie_slot9/external_drive",
       "1/5/2/9", "external_drive-1/5/2/9", ""},
      // a sample of the others
      {Rec(PHYSLOC2_PSU).slot(2), "FF01020105FFFF44", "rack1/chassis_u5/psu2", "1/5/2", "psu-1/5/2", ""},
      {Rec(PHYSLOC2_VRM).vrm(683), "02AB000105FFFF45", "rack1/chassis_u5/motherboard/CPU0_P5V_VR_FAULT", "1/5",
       "CPU0_P5V_VR_FAULT-1/5", ""},
      {Rec(PHYSLOC2_VRM).vrm(654), "028E010105FFFF45", "rack1/chassis_u5/kvpr_board/KVPR_QSFP_3V3_VR_FAULT", "1/5",
       "KVPR_QSFP_3V3_VR_FAULT-1/5", ""},
      {Rec(PHYSLOC2_TESSAMIK).hub(1).link(17), "FFFF110105FF0153", "rack1/chassis_u5/tessamikQ1", "1/5/Q1",
       "tessamik-1/5/Q1", ""},
      {Rec(PHYSLOC2_ROOT_PORT).socket(0).slot(0).instance(9), "090000010501008E",
       "rack1/chassis_u5/cpu0/root_port9/io_slot0(pch_uplink)", "1/5/0/9/0(pch_uplink)",
       "root_port-1/5/0/9/0(pch_uplink)", ""},
      {Rec(PHYSLOC2_POWER_ZONE), "FFFF00010500FF40", "rack1/chassis_u5/power_zone0", "1/5/0", "power_zone-1/5/0",
       ""},
      {Rec(PHYSLOC2_DIMM).socket(1).instance(0).slot(1).group(0), "FF00080105000074",
       "rack1/chassis_u5/cpu1/dimmH0", "1/5/1/H0", "dimm-1/5/1/H0", "r001i05_P1-DIMMH0"},
      {Rec(PHYSLOC2_CPU_CORE).socket(2).core(5), "0005020105010108", "rack1/chassis_u5/cpu2/core5", "1/5/2/5",
       "cpu_core-1/5/2/5", "r001i05p2c05"},
      {Rec(PHYSLOC2_KVPR_FANS_ZONE), "FFFF00010501FF60", "rack1/chassis_u5/kvpr_fans_zone0", "1/5/0",
       "kvpr_fans_zone-1/5/0", ""},
      {Rec(PHYSLOC2_NODE).socket(3), "0000000105000102", "rack1/chassis_u5/hub1/hublet0", "1/5/1/0",
       "node-1/5/1/0", "r001i05b01h0"},
      {Rec(PHYSLOC2_CPU_UPI).socket(1).link(2), "FF00020105000014", "rack1/chassis_u5/cpu1/upi2", "1/5/1/2",
       "cpu_upi-1/5/1/2", ""},
      {Rec(PHYSLOC2_KVPR_UPI).hub(0).link(1), "FFFF010105FF0055", "rack1/chassis_u5/kvpr0/upi1", "1/5/0/1",
       "kvpr-upi-1/5/0/1", ""},
      {Rec(PHYSLOC2_CHASSIS_MGMT_PORT), "FFFF000105FFFF6D", "rack1/chassis_u5/mgmt_port", "1/5",
       "chassis_mgmt_port-1/5", ""},
  };
  checkCases(lib, cases);
}

// Checks in which the layouts differ, and the range limits of the types
// the core library uses.
TEST(PhyslocLayouts, EncoderChecksDifferBetweenLayouts) {
  Library l1(1), l2(2);
  ASSERT_TRUE(l1.open() && l2.open());
  struct Row {
    int layout;
    Rec rec;
    physloc_rtn_t rc;
  } rows[] = {
      {1, Rec(PHYSLOC1_IO_SLOT).socket(1).slot(3), PHYSLOC_INVALID_SLOT},  // slot 3 is socket 0's
      {1, Rec(PHYSLOC1_DRIVE_SLOT_1_8).slot(1), PHYSLOC_NOT_IMPLEMENTED},
      {1, Rec(PHYSLOC1_DRIVE_BAY).socket(0).slot(11).instance(2), PHYSLOC_INVALID_SLOT},
      {1, Rec(PHYSLOC1_DRIVE_BAY).socket(0).slot(0).instance(2), PHYSLOC_INVALID_SLOT},
      {1, Rec(PHYSLOC1_DRIVE_BAY).socket(1).slot(1).instance(2), PHYSLOC_INVALID_INSTANCE},  // slot 2 not on cpu1
      {1, Rec(PHYSLOC1_CHASSIS_LAN).instance(2), PHYSLOC_INVALID_INSTANCE},
      {1, Rec(PHYSLOC1_UPI).socket(0).link(3), PHYSLOC_SUCCESS},
      {1, Rec(PHYSLOC1_STORAGE_BACKPLANE).instance(3), PHYSLOC_INVALID_INSTANCE},
      {1, Rec(PHYSLOC1_EUPI).link(9), PHYSLOC_INVALID_LINK},
      {2, Rec(PHYSLOC2_PCIE_SLOT).slot(4).instance(2), PHYSLOC_INVALID_INSTANCE},
      {2, Rec(PHYSLOC2_PCIE_SLOT).slot(17), PHYSLOC_INVALID_SLOT},
      {2, Rec(PHYSLOC2_CHASSIS_LAN).instance(2), PHYSLOC_SUCCESS},
      {2, Rec(PHYSLOC2_CHASSIS_LAN).instance(4), PHYSLOC_INVALID_INSTANCE},
      {2, Rec(PHYSLOC2_CPU_UPI).socket(0).link(3), PHYSLOC_INVALID_LINK},
      {2, Rec(PHYSLOC2_DVD), PHYSLOC_INVALID_SLOT},  // slot left at 0xFF
      {2, Rec(PHYSLOC2_DRIVE_SLOT).slot(4), PHYSLOC_INVALID_SLOT},
      {2, Rec(PHYSLOC2_EXTERNAL_DRIVE).slot(17), PHYSLOC_INVALID_SLOT},
      {2, Rec(PHYSLOC2_TESSAMIK).hub(0).link(9), PHYSLOC_INVALID_LINK},
      {2, Rec(PHYSLOC2_TESSAMIK).hub(0).link(15), PHYSLOC_INVALID_LINK},
  };
  for (const Row& r : rows) {
    const Library& lib = r.layout == 1 ? l1 : l2;
    Code code = 0;
    EXPECT_EQ(lib.encode(&r.rec.d, &code), r.rc) << "layout " << r.layout << " type " << r.rec.d.type;
  }
}
