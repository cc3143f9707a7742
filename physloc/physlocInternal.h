/*
 * physlocInternal.h: tables and helpers shared by the sources of the
 * physical-location libraries. Every source is compiled once per layout
 * with PHYSLOC_LAYOUT set to 1 (libgeoloc1) or 2 (libgeoloc2); nothing
 * declared here is exported.
 */
#ifndef PHYSLOC_INTERNAL_H
#define PHYSLOC_INTERNAL_H

#include "physloc.h"

#if !defined(PHYSLOC_LAYOUT) || (PHYSLOC_LAYOUT != 1 && PHYSLOC_LAYOUT != 2)
#error "PHYSLOC_LAYOUT must be 1 or 2"
#endif

#define PL_LAYOUT1 (PHYSLOC_LAYOUT == 1)

/* Code pre-fill: byte 0 zero, every other byte 0xFF. */
#define PL_PREFILL 0xFFFFFFFFFFFFFF00ULL
#define PL_NONE 0xFFu

#define PL_U_MIN 1u
#define PL_U_MAX 42u

/* Type numbers by meaning. A type that the layout lacks gets a number
   above any real type, so that it never matches. */
#if PL_LAYOUT1
#define PL_T(l1, l2) (l1)
#define PL_TYPE_MAX 69u
#define PL_VRM_COUNT PHYSLOC1_VRM_COUNT
#else
#define PL_T(l1, l2) (l2)
#define PL_TYPE_MAX 61u
#define PL_VRM_COUNT PHYSLOC2_VRM_COUNT
#endif

enum pl_type {
  T_NODE = 1,
  T_ROUTER = 2,
  T_IO_SLOT = 3,
  T_CPU_THREAD = 4,
  T_CPU = 5,
  T_CPU_CORE = 6,
  T_UPI = 7,
  T_PCIE_LINK = 8,
  T_UNCORE = 9,
  T_ROM = 10,
  T_SRAM = 11,
  T_NVM = 12,
  T_TPM = 13,
  T_RMC_PSU = 14,
  T_PSU = 15,
  T_VRM = 16,
  T_POWER_ZONE = PL_T(17, 60),
  T_HUBLET = PL_T(18, 17),
  T_KVPR = PL_T(19, 18),
  T_EUPI = PL_T(20, 1001),
  T_IUPI_TX = PL_T(21, 1002),
  T_IUPI_RX = PL_T(22, 1003),
  T_TESSAMIK = PL_T(1004, 19),
  T_KVPR_PORT = PL_T(23, 20),
  T_KVPR_UPI = PL_T(24, 21),
  T_RACK = PL_T(25, 22),
  T_RMC = PL_T(26, 23),
  T_CHASSIS = PL_T(27, 24),
  T_CHASSIS_FAN = PL_T(28, 25),
  T_KVPR_FAN = PL_T(29, 26),
  T_FRONT_PANEL = PL_T(30, 27),
  T_RMC_SP = PL_T(31, 28),
  T_LPM = PL_T(32, 29),
  T_KVPR_BOARD = PL_T(33, 30),
  T_MOTHERBOARD = PL_T(34, 31),
  T_POWER_BOARD = PL_T(35, 32),
  T_BASE_IO = PL_T(36, 33),
  T_BMC_BOARD = PL_T(37, 34),
  T_MGMT_PORT1 = PL_T(38, 35), /* chassis_peer_port / chassis_mgmt_port */
  T_MGMT_PORT2 = PL_T(39, 36), /* chassis_ermc_port / chassis_rmc_port */
  T_ERMC_USB_PORT = PL_T(40, 1005),
  T_RMC_LAN = PL_T(41, 37),
  T_RMC_STACK = PL_T(42, 38),
  T_RMC_WAN = PL_T(43, 39),
  T_RMC_AUX = PL_T(44, 40),
  T_REAR_TOP_COVER = PL_T(45, 1006),
  T_FRONT_TOP_COVER = PL_T(46, 1007),
  T_BMC_REMOVED = PL_T(47, 1008),
  T_CLOCK_CONNECTOR = PL_T(48, 1009),
  T_CHASSIS_FANS_ZONE = PL_T(49, 58),
  T_KVPR_FANS_ZONE = PL_T(50, 59),
  T_RTC_BATTERY = PL_T(51, 1010),
  T_DIMM = PL_T(52, 41),
  T_MEM_CONTROLLER = PL_T(53, 42),
  T_MEM_CHANNEL = PL_T(54, 43),
  T_PCIE_RISER = PL_T(55, 44),
  T_DRIVE_BAY = PL_T(56, 1011),
  T_DRIVE_SLOT = PL_T(1012, 45),
  T_DRIVE_SLOT_1_8 = PL_T(57, 46),
  T_DVD = PL_T(58, 47),
  T_CHASSIS_LAN = PL_T(59, 48),
  T_CHASSIS_USB = PL_T(60, 49),
  T_CHASSIS_SERIAL = PL_T(61, 50),
  T_CHASSIS_UART = PL_T(62, 51),
  T_CHASSIS_VGA = PL_T(63, 52),
  T_STORAGE_BACKPLANE = PL_T(64, 1013),
  T_DISK_ASSEMBLY = PL_T(1014, 53),
  T_PCH = PL_T(65, 54),
  T_IIO = PL_T(66, 55),
  T_ROOT_COMPLEX = PL_T(67, 56),
  T_ROOT_PORT = PL_T(68, 57),
  T_EXTERNAL_DRIVE = PL_T(69, 61)
};

/* ---- Constant tables ------------------------------------------------ */

typedef struct { uint8_t socket, hub, hublet; } pl_socket_row;
typedef struct { uint8_t slot, socket, root_port; } pl_slot_row;
typedef struct { uint8_t socket, controller, channel, letter; } pl_dimm_row;
typedef struct { uint8_t socket, link, connector, connector2; } pl_upi_row;
typedef struct { uint8_t quad, port, connector; } pl_fabric_port_row;

/* One row per type: the formats of the four text forms. */
typedef struct {
  uint32_t type;
  uint32_t unused;
  const char* geoid;   /* form 3 */
  const char* numeric; /* forms 1 and 2 */
  const char* name;    /* form 2 */
  const char* path;    /* form 0 */
} pl_type_row;

/* Bytes of a kind that must all be 0x00 (all_ones 0) or 0xFF (all_ones 1);
   bit n of bytes stands for code byte n. */
typedef struct { uint8_t kind, all_ones, bytes; } pl_kind_mask;

#define PL_FABRIC_NO_CONNECTOR 0xFEu

extern const pl_socket_row physloc_socket_table[4];
extern const pl_slot_row physloc_slot_table[];
extern const size_t physloc_slot_table_rows;
extern const pl_dimm_row physloc_dimm_table[24];
#if PL_LAYOUT1
extern const pl_upi_row physloc_upi_table[8];
#endif
extern const pl_fabric_port_row physloc_fabric_port_table[16];
extern const pl_type_row physloc_type_table[];
extern const size_t physloc_type_table_rows;
extern const pl_kind_mask physloc_kind_masks[];
extern const size_t physloc_kind_masks_rows;
extern const uint8_t physloc_vrm_board_codes[4];

/* ---- Lookups ---------------------------------------------------------- */

/* Node position of a record: row 0 for socket 0, else the first row that
   matches the socket or the hub and hublet. */
const pl_socket_row* pl_find_node(const __physloc_data_t* d);
const pl_socket_row* pl_socket_row_of(uint8_t socket);
const pl_socket_row* pl_socket_by_hub(uint8_t hub, uint8_t hublet);
/* 0xFF in any argument matches every row (see the layout's rules). */
const pl_slot_row* physloc_find_io_slot(uint8_t slot, uint8_t socket, uint8_t root_port);
const pl_dimm_row* physloc_find_dimm(uint8_t socket, uint8_t controller, uint8_t channel, uint8_t letter);
const physloc_vrm_t* pl_find_vrm(uint64_t id);
const pl_type_row* pl_find_type(uint32_t type);
const pl_kind_mask* pl_find_kind_mask(uint8_t kind);
const pl_fabric_port_row* pl_fabric_port_by_pair(uint8_t quad, uint8_t port);
const pl_fabric_port_row* pl_fabric_port_by_connector(uint8_t connector);
#if PL_LAYOUT1
const pl_upi_row* pl_upi_by_link(uint8_t socket, uint8_t link);
const pl_upi_row* pl_upi_by_connector(uint8_t connector);
#endif

/* ---- Dispatch used by the top-level operations ------------------------ */

/* Encoder of the record's type; the code is already pre-filled. */
physloc_rtn_t pl_encode_type(const __physloc_data_t* d, unsigned long long* out);
/* Decoder of a class (high nibble of byte 0); 1 when the class has none. */
physloc_rtn_t pl_decode_class(unsigned cls, unsigned long long value, __physloc_data_t* d);
/* Printer of a class; 1 when the class has none. */
physloc_rtn_t pl_print_class(unsigned cls, uint32_t form, size_t space, const char* format, char* out,
                             const __physloc_data_t* d);

/* ---- Code bytes ------------------------------------------------------- */

static inline uint8_t pl_byte(unsigned long long v, unsigned n) { return (uint8_t)(v >> (8u * n)); }

static inline void pl_set_byte(unsigned long long* v, unsigned n, uint8_t b) {
  *v = (*v & ~(0xFFULL << (8u * n))) | ((unsigned long long)b << (8u * n));
}

static inline int pl_u_valid(uint8_t u) { return u >= PL_U_MIN && u <= PL_U_MAX; }

#endif /* PHYSLOC_INTERNAL_H */
