// Records and entry points of Broadcom's Scrutiny library as the binding uses
// them (little-endian, 64-bit pointers). Fields not named are zero.
#ifndef QEX_SCRUTINY_TYPES_H
#define QEX_SCRUTINY_TYPES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Lays out, byte for byte, the records that pass between the binding and the Scrutiny library, and
// the pointer types for the calls that take them. Reserved arrays hold named fields at their
// offsets, and static_asserts stop the build if a size or a checked offset moves. A DCMD travels
// as a passthrough record that points to a response and to a descriptor, which in turn points to
// the data; an ISTWI request holds its buffer pointers directly. The device record stays raw
// bytes, decoded at fixed offsets by the qexScrutinyDevice accessors.
typedef uint32_t _SCRUTINY_STATUS;

// The controller's device record; read only through the accessors below.
struct _SCRUTINY_DEVICE_INFO {
  // The size must cover the last field read below: deviceType starts at 2776 and takes 4 bytes,
  // which ends exactly at 2780.
  uint8_t bytes[2780];
};
constexpr size_t QEX_SCRUTINY_DEVICE_INFO_SIZE = sizeof(_SCRUTINY_DEVICE_INFO);
static_assert(QEX_SCRUTINY_DEVICE_INFO_SIZE == 2780, "device record size");

struct __SCRUTINY_DEBUG_LOGGER;
struct __SCRUTINY_DISCOVERY_PARAMS;

struct _SCRUTINY_DCMD_RESPONSE {
  uint32_t mfiStatus;
};

struct _SCRUTINY_DCMD_DATA_DESCRIPTOR {
  uint8_t direction;  // 1
  uint8_t reserved1[7];
  uint8_t kind;  // 3
  uint8_t reserved2[3];
  // Offset 12 comes from 1 + 7 + 1 + 3 bytes before it; the pointer then falls on 16 without
  // padding, for 24 bytes in all.
  uint32_t length;
  void* data;
};
static_assert(sizeof(_SCRUTINY_DCMD_DATA_DESCRIPTOR) == 24, "descriptor size");
static_assert(offsetof(_SCRUTINY_DCMD_DATA_DESCRIPTOR, length) == 12, "descriptor length");

struct _SCRUTINY_DCMD_PASSTHROUGH {
  uint32_t size;  // 72
  uint32_t opcode;
  // Fills offsets 8 to 43 so that mode lands on 44; changing this length moves both pointers as
  // well.
  uint8_t reserved1[36];
  uint32_t mode;  // 3
  uint8_t reserved2[8];
  _SCRUTINY_DCMD_DATA_DESCRIPTOR* descriptor;
  _SCRUTINY_DCMD_RESPONSE* response;
};
static_assert(sizeof(_SCRUTINY_DCMD_PASSTHROUGH) == 72, "passthrough size");
static_assert(offsetof(_SCRUTINY_DCMD_PASSTHROUGH, mode) == 44, "passthrough mode");
static_assert(offsetof(_SCRUTINY_DCMD_PASSTHROUGH, descriptor) == 56, "passthrough descriptor");

struct _SCRUTINY_ISTWI_REQUEST {
  uint8_t reserved0;
  uint8_t action;
  uint8_t reserved1[2];
  uint16_t receiveLength;
  uint16_t transmitLength;
  void* receiveBuffer;
  void* transmitBuffer;
  uint8_t flag;
  uint8_t reserved2;
  uint8_t type;
  uint8_t bus;
  uint16_t deviceAddress;
  uint8_t mux30;
  uint8_t mux31;
  uint16_t mux32;
  // The fields end at offset 34, and these 6 bytes bring the record to 40 explicitly, so a
  // memset-and-fill leaves no hidden tail.
  uint8_t reserved3[6];
};
static_assert(sizeof(_SCRUTINY_ISTWI_REQUEST) == 40, "ISTWI request size");
static_assert(offsetof(_SCRUTINY_ISTWI_REQUEST, flag) == 24, "ISTWI flag");
static_assert(offsetof(_SCRUTINY_ISTWI_REQUEST, deviceAddress) == 28, "ISTWI address");
static_assert(offsetof(_SCRUTINY_ISTWI_REQUEST, mux32) == 32, "ISTWI mux");

struct __SCRUTINY_IOC_STATUS {
  uint16_t iocStatus;
  uint8_t reserved[2];
  uint32_t iocLogInfo;
};
static_assert(sizeof(__SCRUTINY_IOC_STATUS) == 8, "IOC status size");

constexpr uint8_t QEX_ISTWI_ACTION_COMMAND = 3;
constexpr uint8_t QEX_ISTWI_ACTION_RESERVE_BUS = 0x10;
constexpr uint8_t QEX_ISTWI_ACTION_RELEASE_BUS = 0x11;
constexpr uint32_t QEX_MR_DCMD_CONFIG_PAGE = 0x07040000;

// Fields of the device record.
namespace qexScrutinyDevice {
// Copies with memcpy because a byte array guarantees no alignment for wider types. The offset is
// not checked: at + 2 must stay within the 2780 bytes.
inline uint16_t u16At(const _SCRUTINY_DEVICE_INFO* d, size_t at) {
  uint16_t v;
  std::memcpy(&v, d->bytes + at, sizeof v);
  return v;
}
inline uint32_t u32At(const _SCRUTINY_DEVICE_INFO* d, size_t at) {
  uint32_t v;
  std::memcpy(&v, d->bytes + at, sizeof v);
  return v;
}
inline uint32_t domain(const _SCRUTINY_DEVICE_INFO* d) { return u32At(d, 16); }
inline unsigned bus(const _SCRUTINY_DEVICE_INFO* d) { return u16At(d, 8); }
inline unsigned device(const _SCRUTINY_DEVICE_INFO* d) { return u16At(d, 10); }
inline unsigned function(const _SCRUTINY_DEVICE_INFO* d) { return u16At(d, 12); }
inline uint16_t vendorID(const _SCRUTINY_DEVICE_INFO* d) { return u16At(d, 304); }
inline uint16_t deviceID(const _SCRUTINY_DEVICE_INFO* d) { return u16At(d, 306); }
inline uint16_t subsystemVendorID(const _SCRUTINY_DEVICE_INFO* d) { return u16At(d, 308); }
inline uint16_t subsystemID(const _SCRUTINY_DEVICE_INFO* d) { return u16At(d, 310); }
constexpr size_t SERIAL_AT = 1728;
// 2768 - 1728 = 1040 bytes, the distance from the serial text to the generation field.
constexpr size_t SERIAL_ROOM = 2768 - SERIAL_AT;
// The serial number text; read no further than the next field.
inline std::string serialNumber(const _SCRUTINY_DEVICE_INFO* d) {
  const char* text = reinterpret_cast<const char*>(d->bytes + SERIAL_AT);
  // The bound is tested before the byte is read, so text without a terminator stops at 1040
  // characters, and a leading zero byte gives an empty string.
  size_t n = 0;
  while (n < SERIAL_ROOM && text[n] != '\0') ++n;
  return std::string(text, n);
}
inline uint32_t generation(const _SCRUTINY_DEVICE_INFO* d) { return u32At(d, 2768); }
inline uint32_t deviceType(const _SCRUTINY_DEVICE_INFO* d) { return u32At(d, 2776); }
}  // namespace qexScrutinyDevice

typedef _SCRUTINY_STATUS (*qexScrutinyVoidFn)();
typedef _SCRUTINY_STATUS (*qexScrutinyU32PtrFn)(uint32_t*);
typedef _SCRUTINY_STATUS (*qexScrutinyLoggingFn)(__SCRUTINY_DEBUG_LOGGER*);
typedef _SCRUTINY_STATUS (*qexScrutinyDiscoverFn)(uint32_t, __SCRUTINY_DISCOVERY_PARAMS*);
typedef _SCRUTINY_STATUS (*qexScrutinyDeviceInfoFn)(uint32_t, uint32_t, _SCRUTINY_DEVICE_INFO*);
typedef _SCRUTINY_STATUS (*qexScrutinyDcmdFn)(uint32_t*, _SCRUTINY_DCMD_PASSTHROUGH*);
typedef _SCRUTINY_STATUS (*qexScrutinyIstwiFn)(uint32_t*, _SCRUTINY_ISTWI_REQUEST*, __SCRUTINY_IOC_STATUS*);

// Status of the binding's own operations.
enum _QSI_STATUS : uint32_t {
  // The fixed uint32_t base lets a _QSI_STATUS also hold values outside this list, such as the
  // 0xFFFFFFFF that the UBM reads store before a result is known.
  QSI_STATUS_SUCCESS = 0,
  QSI_STATUS_NO_ENCLOSURE_SEGMENT = 1,
  QSI_STATUS_OUT_OF_MEMORY = 5,
  QSI_STATUS_INVALID_PAGE_LENGTH = 7,
  QSI_STATUS_EMPTY_REQUEST_LIST = 8,
  QSI_STATUS_I2C_RESERVE_FAILED = 9,
  QSI_STATUS_I2C_RELEASE_FAILED = 10,
  QSI_STATUS_DEVICE_SKIPPED = 12,
  QSI_STATUS_LIBRARY_FAILURE = 13,
  QSI_STATUS_SHUTDOWN = 14,
};

#endif
