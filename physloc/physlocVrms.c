/*
 * physlocVrms.c: the voltage regulators of a layout, by identifier, with
 * the board that carries each and its path form.
 */
#include "physlocInternal.h"

/* Builds one row by joining adjacent string literals, so board_name and name must be literals, not
   variables. The path stays a format string with two %u conversions, rack first and then chassis,
   so whoever formats it must pass two unsigned values in that order. For example, MB(480,
   "CPU2_MEMHOT") gives the identifier 480, T_MOTHERBOARD, the bare name, and
   "rack%u/chassis_u%u/motherboard/CPU2_MEMHOT". */
#define VRM(id, board, board_name, name) \
  {(id), (board), name, "rack%u/chassis_u%u/" board_name "/" name}
/* These four wrappers tie each board constant to its path segment, so a row cannot name one board
   in its type and another in its path. */
#define MB(id, name) VRM(id, T_MOTHERBOARD, "motherboard", name)
#define PB(id, name) VRM(id, T_POWER_BOARD, "power_board", name)
#define BIO(id, name) VRM(id, T_BASE_IO, "base_io", name)
#define KB(id, name) VRM(id, T_KVPR_BOARD, "kvpr_board", name)

/* Eight memory regulators of one kind, CPU3 down to CPU0. */
#if PL_LAYOUT1
#define MEM8(first, pre, post)                                                                    \
  MB(first + 0, "CPU3_" pre "_XYZ" post), MB(first + 1, "CPU3_" pre "_UVW" post),                \
      MB(first + 2, "CPU2_" pre "_RST" post), MB(first + 3, "CPU2_" pre "_NPQ" post),             \
      MB(first + 4, "CPU1_" pre "_KLM" post), MB(first + 5, "CPU1_" pre "_GHJ" post),             \
      MB(first + 6, "CPU0_" pre "_DEF" post), MB(first + 7, "CPU0_" pre "_ABC" post)
/* Identifiers rise while the CPU number falls: CPU4(504, "_THERMTRIP", "") gives 504 for
   CPU3_THERMTRIP and 507 for CPU0_THERMTRIP. */
#define CPU4(first, pre, post)                                                                    \
  MB(first + 0, "CPU3" pre post), MB(first + 1, "CPU2" pre post), MB(first + 2, "CPU1" pre post), \
      MB(first + 3, "CPU0" pre post)

/* Rows are in ascending identifier order with gaps, such as 488 to 491, so an identifier is not an
   index into the array. The same number can mean another regulator in the other layout: 480 is
   CPU2_MEMHOT here and PVPP_XYZ_VR_FAULT there. The macros expand to 81 rows. */
const physloc_vrm_t physloc_vrms[] = {
    MEM8(472, "MEM", "_VRHOT"),
    MB(480, "CPU2_MEMHOT"),
    MB(481, "CPU2_VCCIN_VRHOT"),
    MB(482, "CPU1_PROCHOT"),
    MB(483, "CPU1_MEMHOT"),
    MB(484, "CPU1_VCCIN_VRHOT"),
    MB(485, "CPU0_PROCHOT"),
    MB(486, "CPU0_MEMHOT"),
    MB(487, "CPU0_VCCIN_VRHOT"),
    MB(492, "CPU3_PROCHOT"),
    MB(493, "CPU3_MEMHOT"),
    MB(494, "CPU3_VCCIN_VRHOT"),
    MB(495, "CPU2_PROCHOT"),
    CPU4(504, "_THERMTRIP", ""),
    CPU4(508, "_FIVR_FAULT", ""),
    MEM8(512, "MEM", "_EVENT"),
    MB(521, "P3V3_AUX_VR_FAULT"),
    MB(522, "P3V3_VR_FAULT"),
    MB(523, "P5V_P3V3_VR_FAULT"),
    PB(525, "P12V_OC_FAULT"),
    MEM8(608, "VPP", "_VR_FAULT"),
    MEM8(616, "VDDQ", "_VR_FAULT"),
    MEM8(624, "VTT", "_VR_FAULT"),
    CPU4(632, "_VCCIN_VR_FAULT", ""),
    CPU4(636, "_VCCIO_VR_FAULT", ""),
    BIO(640, "PVNN_PCH_VR_FAULT"),
    BIO(641, "P1V05_PCH_VR_FAULT"),
    BIO(642, "PGPPA_PCH_AUX_VR_FAULT"),
    BIO(643, "P1V8_PCH_AUX_VR_FAULT"),
    CPU4(644, "_VCCSA_VR_FAULT", ""),
    BIO(655, "P5V_PCH_VR_FAULT"),
};
#else
/* In this layout the prefix leads and no CPU is named: MEM8(472, "PVDDQ", "_VR_FAULT") runs from
   472, PVDDQ_XYZ_VR_FAULT, to 479, PVDDQ_ABC_VR_FAULT. */
#define MEM8(first, pre, post)                                                                         \
  MB(first + 0, pre "_XYZ" post), MB(first + 1, pre "_UVW" post), MB(first + 2, pre "_RST" post),      \
      MB(first + 3, pre "_NPQ" post), MB(first + 4, pre "_KLM" post), MB(first + 5, pre "_GHJ" post), \
      MB(first + 6, pre "_DEF" post), MB(first + 7, pre "_ABC" post)
/* For the signals whose names do carry the CPU: with first 512 and "_VRHOT", 512 is
   CPU3_MEM_XYZ_VRHOT and 519 is CPU0_MEM_ABC_VRHOT. */
#define CPUMEM8(first, post)                                                                          \
  MB(first + 0, "CPU3_MEM_XYZ" post), MB(first + 1, "CPU3_MEM_UVW" post),                            \
      MB(first + 2, "CPU2_MEM_RST" post), MB(first + 3, "CPU2_MEM_NPQ" post),                        \
      MB(first + 4, "CPU1_MEM_KLM" post), MB(first + 5, "CPU1_MEM_GHJ" post),                        \
      MB(first + 6, "CPU0_MEM_DEF" post), MB(first + 7, "CPU0_MEM_ABC" post)
/* Takes the text on both sides of the CPU digit, because the digit sits inside the name here:
   CPU4(460, "PVCCIN_CPU", "_VR_FAULT", "") starts with 460, PVCCIN_CPU3_VR_FAULT. */
#define CPU4(first, pre, mid, post)                                                         \
  MB(first + 0, pre "3" mid post), MB(first + 1, pre "2" mid post), MB(first + 2, pre "1" mid post), \
      MB(first + 3, pre "0" mid post)
/* The number n is passed as a string literal so that it can be joined into the name. The order
   fixes the identifiers: KVPR6(634, "0") runs from KVPR0_VDD_VRHOT at 634 to KVPR0_P5V_VR_FAULT at
   639. */
#define KVPR6(first, n)                                                                                \
  KB(first + 0, "KVPR" n "_VDD_VRHOT"), KB(first + 1, "KVPR" n "_P1V0_VR_FAULT"),                      \
      KB(first + 2, "KVPR" n "_VDDH_VR_FAULT"), KB(first + 3, "KVPR" n "_AVDD_VR_FAULT"),              \
      KB(first + 4, "KVPR" n "_VDD_VR_FAULT"), KB(first + 5, "KVPR" n "_P5V_VR_FAULT")

/* Also ascending with gaps, such as 640 and 641 between the two KVPR6 groups. The macros expand to
   94 rows. */
const physloc_vrm_t physloc_vrms[] = {
    MB(448, "P3V3_AUX_VR_FAULT"),
    MB(449, "P3V3_VR_FAULT"),
    MB(450, "P5V_VR_FAULT"),
    PB(452, "P12V_OC_FAULT"),
    CPU4(456, "CPU", "_PVCCIN_VRHOT", ""),
    CPU4(460, "PVCCIN_CPU", "_VR_FAULT", ""),
    CPU4(464, "PVCCSA_CPU", "_VR_FAULT", ""),
    CPU4(468, "PVCCIO_CPU", "_VR_FAULT", ""),
    MEM8(472, "PVDDQ", "_VR_FAULT"),
    MEM8(480, "PVPP", "_VR_FAULT"),
    MEM8(488, "PVTT", "_VR_FAULT"),
    CPU4(496, "CPU", "_THERMTRIP", ""),
    CPU4(508, "CPU", "_FIVR_FAULT", ""),
    CPUMEM8(512, "_VRHOT"),
    CPUMEM8(520, "_HOT"),
    BIO(624, "X557_P2V5_VR_FAULT"),
    BIO(625, "X557_P2V1_VR_FAULT"),
    BIO(626, "X557_P1V2_VR_FAULT"),
    BIO(627, "X557_P0V83_VR_FAULT"),
    BIO(628, "PVNN_PCH_VR_FAULT"),
    BIO(629, "P1V05_PCH_VR_FAULT"),
    BIO(630, "PGPPA_PCH_AUX_VR_FAULT"),
    BIO(631, "P1V8_PCH_AUX_VR_FAULT"),
    KVPR6(634, "0"),
    KVPR6(642, "1"),
    KB(654, "KVPR_QSFP_3V3_VR_FAULT"),
    KB(655, "KVPR_FPGA_VR_FAULT"),
    CPU4(680, "CPU", "_P5V_VR_FAULT", ""),
};
#endif

/* Adding or removing a row in either layout stops the build until PL_VRM_COUNT for that layout
   agrees. */
_Static_assert(sizeof(physloc_vrms) / sizeof(physloc_vrms[0]) == PL_VRM_COUNT, "VRM rows");
