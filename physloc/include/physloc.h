/*
 * physloc.h: C interface of the physical-location libraries libgeoloc1
 * (first platform layout) and libgeoloc2 (second platform layout).
 *
 * Both libraries export the same function names; they differ in the
 * numbering of the location types (PHYSLOC1_* and PHYSLOC2_* below), in
 * their tables and in the calling form of the per-kind encoders. The
 * product opens one of them with dlopen. A program that links one of
 * them directly defines PHYSLOC_LAYOUT to 1 or 2 before including this
 * header to get the declarations that differ between the layouts.
 *
 * A location code is a 64-bit value: byte n is bits 8n..8n+7, byte 0 (the
 * least significant) is the kind, byte 1 the hub, byte 2 the hublet,
 * byte 3 the U position, byte 4 the rack, bytes 5 to 7 depend on the kind.
 * It is printed as "%016llX".
 */
#ifndef PHYSLOC_H
#define PHYSLOC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define PHYSLOC_API __attribute__((visibility("default")))
#else
#define PHYSLOC_API
#endif

/* Result of every operation; 0 is success. */
typedef enum physloc_rtn {
  PHYSLOC_SUCCESS = 0,
  PHYSLOC_NOT_IMPLEMENTED = 1,
  PHYSLOC_BAD_POINTER = 2,
  PHYSLOC_INVALID_SLOT = 3,
  PHYSLOC_CANNOT_EXECUTE = 4,
  PHYSLOC_INVALID_PHYSLOC = 5,
  PHYSLOC_INVALID_RACK = 6,
  PHYSLOC_INVALID_U_POSITION = 7,
  PHYSLOC_INVALID_DIMM_GROUP = 8,
  PHYSLOC_INVALID_CPU_CORE = 9,
  PHYSLOC_INVALID_CPU_LINK = 10,
  PHYSLOC_INVALID_LINK = 11,
  PHYSLOC_INVALID_INSTANCE = 12,
  PHYSLOC_INVALID_VERSION = 13,
  PHYSLOC_INVALID_CPU_SOCKET = 14,
  PHYSLOC_INVALID_FABRIC_PORT = 15,
  PHYSLOC_INVALID_HUB = 16,
  PHYSLOC_INVALID_HUBLET = 17,
  PHYSLOC_INVALID_VRM = 18
} physloc_rtn_t;

/* Location type; the numbering belongs to the library (see below). */
typedef uint32_t physloc_type_t;

/* The only record version physloc_init_data accepts. */
#define PHYSLOC_DATA_VERSION 2u

/* Size of the text buffer given to physloc_get_string. */
#define PHYSLOC_STRING_SIZE 64u

/* Text forms of physloc_get_string. */
#define PHYSLOC_FORM_PATH 0u
#define PHYSLOC_FORM_NUMERIC 1u
#define PHYSLOC_FORM_NAME 2u
#define PHYSLOC_FORM_GEOID 3u

/* One location. 0xFF in a one-byte field means "not given". */
typedef struct physloc_data {
  physloc_type_t type; /* 0 = none */
  uint8_t rack;
  uint8_t u_position; /* 1 to 42 */
  uint8_t hub;        /* also the fabric ASIC number */
  uint8_t hublet;
  uint8_t socket;     /* 0 to 3 */
  uint8_t core;       /* below 32 */
  uint8_t link;       /* CPU link, fabric connector or port, DIMM letter index */
  uint8_t slot;       /* I/O slot, bay, fan, supply, riser or memory channel */
  uint8_t dimm_group; /* 0 or 1 */
  uint8_t instance;   /* thread, port, controller, root port, quad, drive's I/O slot */
  uint8_t reserved[2];
  uint64_t vrm_id;
} __physloc_data_t;

/* A row of physloc_vrms. */
typedef struct physloc_vrm {
  uint64_t id;
  uint64_t board;   /* physloc_type_t of the board that carries the VRM */
  const char* name;
  const char* path; /* path form, with the rack and U position placeholders */
} physloc_vrm_t;

#if !defined(__cplusplus)
_Static_assert(sizeof(__physloc_data_t) == 24, "record layout");
#else
static_assert(sizeof(__physloc_data_t) == 24, "record layout");
#endif

/* Location types of libgeoloc1. */
enum physloc1_type {
  PHYSLOC1_NODE = 1,
  PHYSLOC1_ROUTER = 2,
  PHYSLOC1_IO_SLOT = 3,
  PHYSLOC1_CPU_THREAD = 4,
  PHYSLOC1_CPU = 5,
  PHYSLOC1_CPU_CORE = 6,
  PHYSLOC1_UPI = 7,
  PHYSLOC1_PCIE_LINK = 8,
  PHYSLOC1_UNCORE = 9,
  PHYSLOC1_ROM = 10,
  PHYSLOC1_SRAM = 11,
  PHYSLOC1_NVM = 12,
  PHYSLOC1_TPM = 13,
  PHYSLOC1_RMC_PSU = 14,
  PHYSLOC1_PSU = 15,
  PHYSLOC1_VRM = 16,
  PHYSLOC1_POWER_ZONE = 17,
  PHYSLOC1_HUBLET = 18,
  PHYSLOC1_KVPR = 19,
  PHYSLOC1_EUPI = 20,
  PHYSLOC1_IUPI_TX = 21,
  PHYSLOC1_IUPI_RX = 22,
  PHYSLOC1_KVPR_PORT = 23,
  PHYSLOC1_KVPR_UPI = 24,
  PHYSLOC1_RACK = 25,
  PHYSLOC1_RMC = 26,
  PHYSLOC1_CHASSIS = 27,
  PHYSLOC1_CHASSIS_FAN = 28,
  PHYSLOC1_KVPR_FAN = 29,
  PHYSLOC1_FRONT_PANEL = 30,
  PHYSLOC1_RMC_SP = 31,
  PHYSLOC1_LPM = 32,
  PHYSLOC1_KVPR_BOARD = 33,
  PHYSLOC1_MOTHERBOARD = 34,
  PHYSLOC1_POWER_BOARD = 35,
  PHYSLOC1_BASE_IO = 36,
  PHYSLOC1_BMC_BOARD = 37,
  PHYSLOC1_CHASSIS_PEER_PORT = 38,
  PHYSLOC1_CHASSIS_ERMC_PORT = 39,
  PHYSLOC1_CHASSIS_ERMC_USB_PORT = 40,
  PHYSLOC1_RMC_LAN = 41,
  PHYSLOC1_RMC_STACK = 42,
  PHYSLOC1_RMC_WAN = 43,
  PHYSLOC1_RMC_AUX = 44,
  PHYSLOC1_REAR_TOP_COVER = 45,
  PHYSLOC1_FRONT_TOP_COVER = 46,
  PHYSLOC1_BMC_REMOVED = 47,
  PHYSLOC1_CLOCK_CONNECTOR = 48,
  PHYSLOC1_CHASSIS_FANS_ZONE = 49,
  PHYSLOC1_KVPR_FANS_ZONE = 50,
  PHYSLOC1_RTC_BATTERY = 51,
  PHYSLOC1_DIMM = 52,
  PHYSLOC1_MEM_CONTROLLER = 53,
  PHYSLOC1_MEM_CHANNEL = 54,
  PHYSLOC1_PCIE_RISER = 55,
  PHYSLOC1_DRIVE_BAY = 56,
  PHYSLOC1_DRIVE_SLOT_1_8 = 57,
  PHYSLOC1_DVD = 58,
  PHYSLOC1_CHASSIS_LAN = 59,
  PHYSLOC1_CHASSIS_USB = 60,
  PHYSLOC1_CHASSIS_SERIAL = 61,
  PHYSLOC1_CHASSIS_UART = 62,
  PHYSLOC1_CHASSIS_VGA = 63,
  PHYSLOC1_STORAGE_BACKPLANE = 64,
  PHYSLOC1_PCH = 65,
  PHYSLOC1_IIO = 66,
  PHYSLOC1_ROOT_COMPLEX = 67,
  PHYSLOC1_ROOT_PORT = 68,
  PHYSLOC1_EXTERNAL_DRIVE = 69,
  PHYSLOC1_TYPE_MAX = 69
};

/* Location types of libgeoloc2. */
enum physloc2_type {
  PHYSLOC2_NODE = 1,
  PHYSLOC2_ROUTER = 2,
  PHYSLOC2_PCIE_SLOT = 3,
  PHYSLOC2_CPU_THREAD = 4,
  PHYSLOC2_CPU = 5,
  PHYSLOC2_CPU_CORE = 6,
  PHYSLOC2_CPU_UPI = 7,
  PHYSLOC2_PCIE_LINK = 8,
  PHYSLOC2_UNCORE = 9,
  PHYSLOC2_ROM = 10,
  PHYSLOC2_SRAM = 11,
  PHYSLOC2_NVM = 12,
  PHYSLOC2_TPM = 13,
  PHYSLOC2_RMC_PSU = 14,
  PHYSLOC2_PSU = 15,
  PHYSLOC2_VRM = 16,
  PHYSLOC2_HUBLET = 17,
  PHYSLOC2_KVPR = 18,
  PHYSLOC2_TESSAMIK = 19,
  PHYSLOC2_KVPR_PORT = 20,
  PHYSLOC2_KVPR_UPI = 21,
  PHYSLOC2_RACK = 22,
  PHYSLOC2_RMC = 23,
  PHYSLOC2_CHASSIS = 24,
  PHYSLOC2_CHASSIS_FAN = 25,
  PHYSLOC2_KVPR_FAN = 26,
  PHYSLOC2_FRONT_PANEL = 27,
  PHYSLOC2_RMC_SP = 28,
  PHYSLOC2_LPM = 29,
  PHYSLOC2_KVPR_BOARD = 30,
  PHYSLOC2_MOTHERBOARD = 31,
  PHYSLOC2_POWER_BOARD = 32,
  PHYSLOC2_BASE_IO = 33,
  PHYSLOC2_BMC_BOARD = 34,
  PHYSLOC2_CHASSIS_MGMT_PORT = 35,
  PHYSLOC2_CHASSIS_RMC_PORT = 36,
  PHYSLOC2_RMC_LAN = 37,
  PHYSLOC2_RMC_STACK = 38,
  PHYSLOC2_RMC_WAN = 39,
  PHYSLOC2_RMC_AUX = 40,
  PHYSLOC2_DIMM = 41,
  PHYSLOC2_MEM_CONTROLLER = 42,
  PHYSLOC2_MEM_CHANNEL = 43,
  PHYSLOC2_PCIE_RISER = 44,
  PHYSLOC2_DRIVE_SLOT = 45,
  PHYSLOC2_DRIVE_SLOT_1_8 = 46,
  PHYSLOC2_DVD = 47,
  PHYSLOC2_CHASSIS_LAN = 48,
  PHYSLOC2_CHASSIS_USB = 49,
  PHYSLOC2_CHASSIS_SERIAL = 50,
  PHYSLOC2_CHASSIS_UART = 51,
  PHYSLOC2_CHASSIS_VGA = 52,
  PHYSLOC2_CHASSIS_DISK_ASSEMBLY = 53,
  PHYSLOC2_PCH = 54,
  PHYSLOC2_IIO = 55,
  PHYSLOC2_ROOT_COMPLEX = 56,
  PHYSLOC2_ROOT_PORT = 57,
  PHYSLOC2_CHASSIS_FANS_ZONE = 58,
  PHYSLOC2_KVPR_FANS_ZONE = 59,
  PHYSLOC2_POWER_ZONE = 60,
  PHYSLOC2_EXTERNAL_DRIVE = 61,
  PHYSLOC2_TYPE_MAX = 61
};

/* Rows of physloc_vrms in each library. */
#define PHYSLOC1_VRM_COUNT 81u
#define PHYSLOC2_VRM_COUNT 94u

/* ---- Common to both libraries -------------------------------------- */

PHYSLOC_API physloc_rtn_t physloc_init_data(__physloc_data_t* data, uint8_t version);
PHYSLOC_API physloc_rtn_t physloc_encode(const __physloc_data_t* data, unsigned long long* out);
PHYSLOC_API physloc_rtn_t physloc_decode(unsigned long long value, __physloc_data_t* data);
/* buffer must hold PHYSLOC_STRING_SIZE bytes */
PHYSLOC_API physloc_rtn_t physloc_get_string(uint32_t format, unsigned long long value, char* buffer);
PHYSLOC_API const char* physloc_get_rtn_string(physloc_rtn_t code);
PHYSLOC_API physloc_rtn_t physloc_get_fabric_connector(unsigned long long value, __physloc_data_t* data,
                                                       unsigned long long* out);
PHYSLOC_API physloc_rtn_t physloc_get_fabric_port(unsigned long long value, __physloc_data_t* data,
                                                  unsigned long long* out);

/* Class decoders: the value's byte 0 must already be a kind of the class. */
PHYSLOC_API physloc_rtn_t physloc_decode_geoid_src(unsigned long long value, __physloc_data_t* data);
PHYSLOC_API physloc_rtn_t physloc_decode_cpu_src(unsigned long long value, __physloc_data_t* data);
PHYSLOC_API physloc_rtn_t physloc_decode_pdh_src(unsigned long long value, __physloc_data_t* data);
PHYSLOC_API physloc_rtn_t physloc_decode_power_src(unsigned long long value, __physloc_data_t* data);
PHYSLOC_API physloc_rtn_t physloc_decode_fabric_src(unsigned long long value, __physloc_data_t* data);
PHYSLOC_API physloc_rtn_t physloc_decode_platform_src(unsigned long long value, __physloc_data_t* data);
PHYSLOC_API physloc_rtn_t physloc_decode_memory_src(unsigned long long value, __physloc_data_t* data);
PHYSLOC_API physloc_rtn_t physloc_decode_io_src(unsigned long long value, __physloc_data_t* data);

/* Class printers: print a decoded record with the format text into
   output, bounded by space. */
PHYSLOC_API physloc_rtn_t physloc_get_geoid_string(uint32_t form, size_t space, const char* format, char* output,
                                                   __physloc_data_t data);
PHYSLOC_API physloc_rtn_t physloc_get_pdh_string(size_t space, const char* format, char* output,
                                                 __physloc_data_t data);
PHYSLOC_API physloc_rtn_t physloc_get_power_string(size_t space, const char* format, char* output,
                                                   __physloc_data_t data);
PHYSLOC_API physloc_rtn_t physloc_get_fabric_string(size_t space, const char* format, char* output,
                                                    __physloc_data_t data);
PHYSLOC_API physloc_rtn_t physloc_get_platform_string(size_t space, const char* format, char* output,
                                                      __physloc_data_t data);
PHYSLOC_API physloc_rtn_t physloc_get_memory_string(size_t space, const char* format, char* output,
                                                    __physloc_data_t data);
PHYSLOC_API physloc_rtn_t physloc_get_io_string(size_t space, const char* format, char* output,
                                                __physloc_data_t data);

/* The VRM table (PHYSLOC1_VRM_COUNT or PHYSLOC2_VRM_COUNT rows). */
PHYSLOC_API extern const physloc_vrm_t physloc_vrms[];

/* ---- Declarations that differ between the layouts ------------------ */

#if defined(PHYSLOC_LAYOUT) && PHYSLOC_LAYOUT == 1
/* libgeoloc1: (record, code); each checks its pointers (2) and pre-fills
   the code with 0xFFFFFFFFFFFFFF00. */
#define PHYSLOC_ENCODER(name) PHYSLOC_API physloc_rtn_t name(const __physloc_data_t* data, unsigned long long* out)
PHYSLOC_API physloc_rtn_t physloc_get_cpu_string(uint32_t form, size_t space, const char* format, char* output,
                                                 __physloc_data_t data);
PHYSLOC_ENCODER(physloc_encode_battery);
PHYSLOC_ENCODER(physloc_encode_intrusion);
#elif defined(PHYSLOC_LAYOUT) && PHYSLOC_LAYOUT == 2
/* libgeoloc2: (code, record); the code is expected to be pre-filled by
   physloc_encode. */
#define PHYSLOC_ENCODER(name) PHYSLOC_API physloc_rtn_t name(unsigned long long* out, const __physloc_data_t* data)
PHYSLOC_API physloc_rtn_t physloc_get_cpu_string(size_t space, const char* format, char* output,
                                                 __physloc_data_t data);
#endif

#ifdef PHYSLOC_ENCODER
PHYSLOC_ENCODER(physloc_encode_node);
PHYSLOC_ENCODER(physloc_encode_router);
PHYSLOC_ENCODER(physloc_encode_io_slot);
PHYSLOC_ENCODER(physloc_encode_cpu);
PHYSLOC_ENCODER(physloc_encode_cpu_link);
PHYSLOC_ENCODER(physloc_encode_cpu_uncore);
PHYSLOC_ENCODER(physloc_encode_pdh);
PHYSLOC_ENCODER(physloc_encode_power_supply);
PHYSLOC_ENCODER(physloc_encode_vrm);
PHYSLOC_ENCODER(physloc_encode_rz_power);
PHYSLOC_ENCODER(physloc_encode_hublet);
PHYSLOC_ENCODER(physloc_encode_kvpr_asic);
PHYSLOC_ENCODER(physloc_encode_fab_connector);
PHYSLOC_ENCODER(physloc_encode_fab_port);
PHYSLOC_ENCODER(physloc_encode_kvpr_cpu_link);
PHYSLOC_ENCODER(physloc_encode_rack);
PHYSLOC_ENCODER(physloc_encode_chassis);
PHYSLOC_ENCODER(physloc_encode_chassis_fan);
PHYSLOC_ENCODER(physloc_encode_kvpr_fan);
PHYSLOC_ENCODER(physloc_encode_front_panel);
PHYSLOC_ENCODER(physloc_encode_rmc_sp);
PHYSLOC_ENCODER(physloc_encode_lpm);
PHYSLOC_ENCODER(physloc_encode_board);
PHYSLOC_ENCODER(physloc_encode_chassis_mgmt);
PHYSLOC_ENCODER(physloc_encode_rz_thermal);
PHYSLOC_ENCODER(physloc_encode_dimm);
PHYSLOC_ENCODER(physloc_encode_memory_controller);
PHYSLOC_ENCODER(physloc_encode_memory_channel);
PHYSLOC_ENCODER(physloc_encode_pcie_riser);
PHYSLOC_ENCODER(physloc_encode_chassis_disk);
PHYSLOC_ENCODER(physloc_encode_chassis_network);
PHYSLOC_ENCODER(physloc_encode_chassis_serial);
PHYSLOC_ENCODER(physloc_encode_chassis_vga);
PHYSLOC_ENCODER(physloc_encode_chassis_io_backplane);
PHYSLOC_ENCODER(physloc_encode_chassis_pch);
PHYSLOC_ENCODER(physloc_encode_iio);
PHYSLOC_ENCODER(physloc_encode_root_complex);
PHYSLOC_ENCODER(physloc_encode_root_port);
#endif

#ifdef __cplusplus
}
#endif

#endif /* PHYSLOC_H */
