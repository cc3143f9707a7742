/*
 * physlocTypeTable.c: names and formats of the four text forms, one row
 * per location type of the layout.
 */
#include "physlocInternal.h"

#if PL_LAYOUT1
/* Describes how a location of each type is written, with one row giving its GeoID, numeric, name
   and path texts. The formats are put together at compile time from the short macros below, which
   works because C joins neighbouring string literals. PL_LAYOUT1 chooses letters, names and some
   of the rows. pl_find_type in physlocTables.c searches the finished table by type, and the
   assertions at the end stop the build when the number or size of rows is off. */
#define GU "u" /* letter behind the rack in GeoID forms */
/* Used by the T_EXTERNAL_DRIVE path only. The T_IO_SLOT rows spell the name out themselves, so a
   rename has to be made in both places. */
#define SLOT_NAME "io_slot"
#else
/* The same node reads r001i02b00h1 here and r001u02b00h1 under PL_LAYOUT1, so GeoID text from one
   layout does not fit the other's formats. */
#define GU "i"
#define SLOT_NAME "pcie_slot"
#endif

/* Takes two numbers, rack then chassis position, which must come before the arguments of whatever
   follows. RU "/psu%u" with 1, 2, 3 gives rack1/chassis_u2/psu3. */
#define RU "rack%u/chassis_u%u"
/* Takes the same two leading numbers as RU but names an RMC in place of a chassis. */
#define RMC "rack%u/rmc_u%u"
/* The digit in N1 to N6 is the count of unsigned numbers the format takes, so N4 with 1, 2, 0, 3
   gives 1/2/0/3. */
#define N1 "%u"
#define N2 "%u/%u"
#define N3 "%u/%u/%u"
#define N4 "%u/%u/%u/%u"
#define N5 "%u/%u/%u/%u/%u"
#define N6 "%u/%u/%u/%u/%u/%u"

/* Fills the members by position, so its order must follow pl_type_row. The second member is 0 in
   every row. The parentheses do no harm to joined literals, as the joining happens inside them. */
#define ROW(type, geoid, numeric, name, path) {(type), 0, (geoid), (numeric), (name), (path)}

/* The formats set the number and kind of arguments, which are not always numbers: T_DIMM takes a
   character for its letter, so the letter number 1 of the DIMM table must become A first, giving
   rack1/chassis_u2/cpu0/dimmA1. T_KVPR_PORT ends with a string. Numeric text alone does not
   identify a type, since rom and sram both read 1/2. One GeoID can also begin another, as chassis
   r001u02b begins node r001u02b00h1, so a match has to cover the whole text. */
const pl_type_row physloc_type_table[] = {
    ROW(T_NODE, "r%03u" GU "%02ub%02uh%1u", N4, "node", RU "/hub%u/hublet%u"),
    ROW(T_ROUTER, "r%03ue%02ur%02uh%1u", N4, "router", RU "/hub%u/hublet%u"),
#if PL_LAYOUT1
    ROW(T_IO_SLOT, "r%03uu%02up%ui%02u", N4, "io_slot", RU "/cpu%u/io_slot%u"),
#else
    ROW(T_IO_SLOT, "r%03ui%02us%02u", N4, "pcie_slot", RU "/cpu%u/pcie_slot%u"),
#endif
    ROW(T_CPU_THREAD, "r%03u" GU "%02up%uc%02ut%1u", N5, "cpu_thread", RU "/cpu%u/core%u/thread%u"),
    ROW(T_CPU, "r%03u" GU "%02up%u", N3, "cpu", RU "/cpu%u"),
    ROW(T_CPU_CORE, "r%03u" GU "%02up%uc%02u", N4, "cpu_core", RU "/cpu%u/core%u"),
#if PL_LAYOUT1
    ROW(T_UPI, "", N4, "upi", RU "/cpu%u/upi%u"),
#else
    ROW(T_UPI, "", N4, "cpu_upi", RU "/cpu%u/upi%u"),
#endif
    ROW(T_PCIE_LINK, "", N4, "pcie_link", RU "/cpu%u/pcie_link%u"),
    ROW(T_UNCORE, "", N3, "uncore", RU "/cpu%u/uncore"),
    ROW(T_ROM, "", N2, "rom", RU "/rom"),
    ROW(T_SRAM, "", N2, "sram", RU "/sram"),
    ROW(T_NVM, "", N2, "nvm", RU "/nvm"),
    ROW(T_TPM, "", N2, "tpm", RU "/tpm"),
    ROW(T_RMC_PSU, "", N3, "rmc_psu", RMC "/psu%u"),
    ROW(T_PSU, "", N3, "psu", RU "/psu%u"),
    ROW(T_VRM, "", N2, "", RU "/vrm%u"),
    ROW(T_POWER_ZONE, "", N3, "power_zone", RU "/power_zone%u"),
    ROW(T_HUBLET, "", N4, "hublet", RU "/hub%u/hublet%u"),
    ROW(T_KVPR, "", N3, "kvpr", RU "/kvpr%u"),
#if PL_LAYOUT1
    ROW(T_EUPI, "", N6, "eupi", RU "/cpu%u/upi%u/iupi%u/eupi%u"),
    ROW(T_IUPI_TX, "", N5, "iupi(tx)", RU "/cpu%u/upi%u/iupi%u(tx)"),
    ROW(T_IUPI_RX, "", N5, "iupi(rx)", RU "/cpu%u/upi%u/iupi%u(rx)"),
#else
    ROW(T_TESSAMIK, "", "%u/%u/%c%u", "tessamik", RU "/tessamik%c%u"),
#endif
    ROW(T_KVPR_PORT, "", "%u/%u/%u/%u/%u(%s)", "kvpr_port", RU "/kvpr%u/quad%u/port%u(%s)"),
#if PL_LAYOUT1
    ROW(T_KVPR_UPI, "", N4, "kvpr_upi", RU "/kvpr%u/upi%u"),
#else
    ROW(T_KVPR_UPI, "", N4, "kvpr-upi", RU "/kvpr%u/upi%u"),
#endif
    ROW(T_RACK, "", N1, "rack", "rack%u"),
    ROW(T_RMC, "r%03u" GU "%02uc", N2, "rmc", RMC),
    ROW(T_CHASSIS, "r%03u" GU "%02ub", N2, "chassis", RU),
    ROW(T_CHASSIS_FAN, "", N3, "chassis_fan", RU "/chassis_fan%u"),
    ROW(T_KVPR_FAN, "", N3, "kvpr_fan", RU "/kvpr_fan%u"),
    ROW(T_FRONT_PANEL, "", N2, "front_panel", RU "/front_panel"),
    ROW(T_RMC_SP, "", N2, "rmc_sp", RMC "/processor"),
    ROW(T_LPM, "", N2, "lpm", RU "/lpm"),
    ROW(T_KVPR_BOARD, "", N2, "kvpr_board", RU "/kvpr_board"),
    ROW(T_MOTHERBOARD, "r%03u" GU "%02u", N2, "motherboard", RU "/motherboard"),
    ROW(T_POWER_BOARD, "", N2, "power_board", RU "/power_board"),
    ROW(T_BASE_IO, "", N2, "base_io", RU "/base_io"),
    ROW(T_BMC_BOARD, "", N2, "bmc_board", RU "/bmc_board"),
#if PL_LAYOUT1
    ROW(T_MGMT_PORT1, "", N2, "chassis_peer_port", RU "/peer_port"),
    ROW(T_MGMT_PORT2, "", N2, "chassis_ermc_port", RU "/ermc_port"),
    ROW(T_ERMC_USB_PORT, "", N2, "chassis_ermc_usb_port", RU "/ermc_usb_port"),
#else
    ROW(T_MGMT_PORT1, "", N2, "chassis_mgmt_port", RU "/mgmt_port"),
    ROW(T_MGMT_PORT2, "", N2, "chassis_rmc_port", RU "/rmc_port"),
#endif
    ROW(T_RMC_LAN, "", N3, "rmc_lan", RMC "/lan%u"),
    ROW(T_RMC_STACK, "", N2, "rmc_stack", RMC "/stack"),
    ROW(T_RMC_WAN, "", N2, "rmc_wan", RMC "/wan"),
    ROW(T_RMC_AUX, "", N2, "rmc_aux", RMC "/aux"),
#if PL_LAYOUT1
    ROW(T_REAR_TOP_COVER, "", N2, "rear_top_cover", RU "/rear_top_cover"),
    ROW(T_FRONT_TOP_COVER, "", N2, "front_top_cover", RU "/front_top_cover"),
    ROW(T_BMC_REMOVED, "", N2, "bmc_removed", RU "/bmc_removed"),
    ROW(T_CLOCK_CONNECTOR, "", N3, "clock_connector", RU "/clock_connector%u"),
#endif
    ROW(T_CHASSIS_FANS_ZONE, "", N3, "chassis_fans_zone", RU "/chassis_fans_zone%u"),
    ROW(T_KVPR_FANS_ZONE, "", N3, "kvpr_fans_zone", RU "/kvpr_fans_zone%u"),
#if PL_LAYOUT1
    ROW(T_RTC_BATTERY, "", N2, "rtc_battery", RU "/rtc_battery"),
#endif
    ROW(T_DIMM, "r%03u" GU "%02u_P%u-DIMM%c%1u", "%u/%u/%u/%c%u", "dimm", RU "/cpu%u/dimm%c%u"),
    ROW(T_MEM_CONTROLLER, "", N4, "mem_controller", RU "/cpu%u/mem_controller%u"),
    ROW(T_MEM_CHANNEL, "", N4, "mem_channel", RU "/cpu%u/mem_channel%u"),
    ROW(T_PCIE_RISER, "", N3, "pcie_riser", RU "/pcie_riser%u"),
#if PL_LAYOUT1
    ROW(T_DRIVE_BAY, "", N5, "drive_bay", RU "/cpu%u/io_slot%u/drive_bay%u"),
#else
    ROW(T_DRIVE_SLOT, "", N3, "drive_slot", RU "/drive_slot%u"),
#endif
    ROW(T_DRIVE_SLOT_1_8, "", N3, "1.8-in_drive_slot", RU "/1.8-in_drive_slot%u"),
#if PL_LAYOUT1
    ROW(T_DVD, "", N2, "dvd", RU "/cpu%u/io_slot%u/dvd"),
    ROW(T_CHASSIS_LAN, "", N3, "chassis_lan", RU "/cpu0/io_slot0/lan%u"),
#else
    ROW(T_DVD, "", N2, "dvd", RU "/dvd"),
    ROW(T_CHASSIS_LAN, "", N3, "chassis_lan", RU "/lan%u"),
#endif
    ROW(T_CHASSIS_USB, "", N3, "chassis_usb", RU "/usb%u"),
    ROW(T_CHASSIS_SERIAL, "", N2, "chassis_serial", RU "/serial_port"),
    ROW(T_CHASSIS_UART, "", N2, "chassis_uart", RU "/uart_port"),
    ROW(T_CHASSIS_VGA, "", N2, "chassis_vga", RU "/vga"),
#if PL_LAYOUT1
    ROW(T_STORAGE_BACKPLANE, "", N3, "storage_backplane", RU "/storage_backplane%u"),
#else
    ROW(T_DISK_ASSEMBLY, "", N2, "chassis_disk_assembly", RU "/disk_assembly"),
#endif
    ROW(T_PCH, "", N2, "pch", RU "/pch_asic"),
    ROW(T_IIO, "", N3, "iio", RU "/cpu%u/iio"),
    ROW(T_ROOT_COMPLEX, "", N4, "root_complex", RU "/cpu%u/root_complex%u"),
    ROW(T_ROOT_PORT, "", N5, "root_port", RU "/cpu%u/root_port%u/io_slot%u"),
    ROW(T_EXTERNAL_DRIVE, "", N4, "external_drive", RU "/cpu%u/" SLOT_NAME "%u/external_drive"),
};
/* pl_find_type uses this as its bound, so a type that the layout leaves out ends in NULL there. */
const size_t physloc_type_table_rows = sizeof(physloc_type_table) / sizeof(physloc_type_table[0]);

/* Repeats the division because a const object such as physloc_type_table_rows is not a constant
   expression in C. It checks the count only: one type listed twice and another left out would
   still pass, and pl_find_type would return the first of the two rows. */
_Static_assert(sizeof(physloc_type_table) / sizeof(physloc_type_table[0]) == PL_TYPE_MAX, "one row per type");
/* Applies where pointers are 8 bytes: the four text pointers take 32 of the 40 bytes, which leaves
   8 for the type and the member set to 0. With other pointer sizes the second condition lets it
   pass. */
_Static_assert(sizeof(pl_type_row) == 40 || sizeof(void*) != 8, "type row layout");
