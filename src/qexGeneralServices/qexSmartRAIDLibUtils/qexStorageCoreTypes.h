// Types of the Microchip storage-core libraries (libsyscore_host.so and
// libstoragecore.so) as this system uses them: the records it reads, the
// records it passes through untouched, and the function type of every entry
// point, listed once in library order.
#ifndef QEX_STORAGE_CORE_TYPES_H
#define QEX_STORAGE_CORE_TYPES_H

#ifdef __cplusplus
#include <cstdint>
extern "C" {
#else
#include <stdint.h>
#endif

// Manufacturing data of a controller: bytes 8 to 23 hold the serial number.
#define QEX_SA_MANUFACTURING_DATA_SIZE 69
// The field covers bytes 8 to 23 (8 + 16 - 1) and reserves no byte for a NUL. A text that fills
// all 16 runs straight into byte 24, so readers must bound it by the length and not use strlen.
#define QEX_SA_SERIAL_OFFSET 8
#define QEX_SA_SERIAL_LENGTH 16
typedef struct _SA_CONTROLLER_MANUFACTURING_DATA {
  // With byte members alone the record has alignment 1 and exactly 69 bytes; wider members could
  // bring in padding and move the offsets.
  unsigned char bytes[QEX_SA_MANUFACTURING_DATA_SIZE];
} _SA_CONTROLLER_MANUFACTURING_DATA;

// A library event as delivered to the event sink.
typedef struct _ControllerEvent {
  unsigned char bytes[512];
} _ControllerEvent;

// A SCSI command that the library forwards to one drive: 64 bytes in the
// machine's byte order, every byte not named here zero.
#define QEX_SA_SCSI_REQUEST_KIND 20
#define QEX_SA_SCSI_CDB_LENGTH 16
#define QEX_SA_SCSI_SENSE_LENGTH 32
#define QEX_SA_SCSI_DATA_LENGTH 512
typedef struct _SCSIRequest {
  uint32_t reserved;              // 0
  uint32_t kind;                  // QEX_SA_SCSI_REQUEST_KIND
  // The request stores addresses, not contents: the command, data and sense buffers belong to the
  // caller and must stay alive until the library's call has returned.
  unsigned char* cdb;             // the command descriptor block
  uint8_t cdbLength;              // QEX_SA_SCSI_CDB_LENGTH
  // Bytes 17 to 23, up to the 8-byte boundary the next pointer needs. Written out as a member, the
  // gap is reached by zero-initialisation, which is not guaranteed for padding the compiler
  // inserts.
  uint8_t pad1[7];
  unsigned char* data;            // data-in buffer
  // Set this again before a request is reused: otherwise the last answer's count, say 96, would
  // stand as the size of a 512-byte buffer.
  uint32_t dataLength;            // its size; after the command, the bytes the library reports
  uint8_t pad2[6];
  uint8_t scsiStatus;             // of the completed command: 0 good, 2 CHECK CONDITION
  uint8_t pad3[5];
  unsigned char* sense;           // sense buffer (not read)
  uint32_t senseLength;           // QEX_SA_SCSI_SENSE_LENGTH
  uint8_t pad4[4];
} _SCSIRequest;

// A controller connector as the library reports it; only the first field is
// read (1: external connector), the rest is the library's.
#define QEX_SA_CONNECTOR_EXTERNAL 1
// The record is 4 + 252 = 256 bytes. Its entry point gets a pointer and no size, so the tail must
// stay although nothing reads it: the library could otherwise write past the caller's record.
typedef struct _CONTROLLER_CONNECTOR_INFO {
  uint32_t connectorType;
  unsigned char rest[252];
} _CONTROLLER_CONNECTOR_INFO;

// PCI location buffer handed to SA_GetControllerPCILocation.
#define QEX_SA_PCI_LOCATION_SIZE 17
// Enumeration start and end index.
#define QEX_SA_INDEX_NONE 0xFFFF
// Selectors of SA_GetControllerPCIValue.
#define QEX_SA_PCI_VENDOR_DEVICE 1
#define QEX_SA_PCI_SUBSYSTEM 2

typedef void (*qexScEventCallback)(void* cda, _ControllerEvent* event, void* parameter);

typedef void (*qexScInitFn)(const char*);
typedef void (*qexScVoidFn)(void);
typedef void* (*qexScCreateListFn)(void);
// Serves for destroying a list, destroying an iterator and moving an iterator on. Handles are
// plain void*, so the compiler accepts a list where an iterator is meant; the caller has to keep
// them apart.
typedef void (*qexScHandleFn)(void*);
typedef void* (*qexScHandleToHandleFn)(void*);
typedef int (*qexScIsEndFn)(void*);
// A call through these pointers has no default arguments, so the caller supplies file and line
// itself, for example with __FILE__ and __LINE__.
typedef void* (*qexScMallocFn)(unsigned long size, const char* file, unsigned int line);
typedef void (*qexScFreeFn)(void* block, const char* file, unsigned int line);
typedef void* (*qexScReallocFn)(void* block, unsigned long size, const char* file, unsigned int line);
// The size of a CDA is known only at run time: ask for it, allocate that many bytes, then hand the
// block to SA_InitializeCDA.
typedef unsigned long (*qexSaSizeFn)(void);
typedef unsigned short (*qexSaInitCdaFn)(void* cda, void* descriptor);
// Shared by SA_ReInitializeCDA, SA_UnInitializeCDA and SA_GetControllerFirmwareBuildNumber, so
// what the 16-bit result means depends on the entry point and cannot be read from the type.
typedef unsigned short (*qexSaCdaShortFn)(void*);
// The last argument is the size of the buffer before it; for SA_GetControllerPCILocation that is
// 17 bytes, room for 16 characters and a NUL.
typedef char* (*qexSaCdaTextFn)(void*, char*, unsigned long);
typedef unsigned int (*qexSaCdaWordFn)(void*);
typedef unsigned char (*qexSaCdaByteFn)(void*);
// Unlike the text entries, this one is told no buffer size, so the caller must always offer the
// full record.
typedef int (*qexSaManufacturingFn)(void*, _SA_CONTROLLER_MANUFACTURING_DATA*);
typedef unsigned int (*qexSaPciValueFn)(void*, unsigned char selector);
// In the enumerating entries, QEX_SA_INDEX_NONE as the argument starts the walk and the same value
// as the result ends it. Keep the result unsigned: 0xFFFF in an unsigned short equals the constant
// 65535, while a signed short would hold -1 and never match. Entries such as
// SA_GetLogicalDriveRAIDInfo use the same type without enumerating.
typedef unsigned short (*qexSaIndexShortFn)(void*, unsigned short);
typedef unsigned int (*qexSaIndexWordFn)(void*, unsigned short);
typedef char* (*qexSaIndexTextFn)(void*, unsigned short, char*, unsigned long);
typedef unsigned long (*qexSaIndexSizeFn)(void*, unsigned short, unsigned char);
typedef unsigned char (*qexSaIndexByteFn)(void*, unsigned short);
typedef char* (*qexSaIndexKindTextFn)(void*, unsigned short, unsigned char, char*, unsigned long);
// Takes two indexes of the same type, so a swapped pair compiles without a warning; check the
// argument order at each call.
typedef unsigned short (*qexSaIndexPairFn)(void*, unsigned short, unsigned short);
typedef unsigned char (*qexSaRegisterSinkFn)(void*, qexScEventCallback, void*);
typedef unsigned char (*qexSaQueueFn)(void*, unsigned char);
typedef unsigned long (*qexSaTimeFn)(void*);
typedef int (*qexSaScsiFn)(void*, unsigned short, _SCSIRequest*);
typedef int (*qexSaIndexIntFn)(void*, unsigned short);
typedef int (*qexSaConnectorFn)(void*, unsigned short, _CONTROLLER_CONNECTOR_INFO*);
typedef unsigned short (*qexSaIndexKindShortFn)(void*, unsigned short, unsigned char);
typedef char* (*qexSaPathNameFn)(void*, unsigned short, unsigned char, unsigned char, char*, unsigned long);

// The 69 entry points in binding order: SYS from libsyscore_host.so,
// STOR from libstoragecore.so.
#define QEX_STORAGE_CORE_ENTRIES(X)                                \
  X(SYS, InitializeSysCore, qexScInitFn)                           \
  X(SYS, UnInitializeSysCore, qexScVoidFn)                         \
  X(SYS, SC_CreateControllerDescriptorList, qexScCreateListFn)     \
  X(SYS, SC_DestroyDeviceDescriptorList, qexScHandleFn)            \
  X(SYS, SC_CreateDeviceListIterator, qexScHandleToHandleFn)       \
  X(SYS, SC_IsDeviceListIteratorEnd, qexScIsEndFn)                 \
  X(SYS, SC_GetDeviceListItemAt, qexScHandleToHandleFn)            \
  X(SYS, SC_MoveDeviceListIteratorNext, qexScHandleFn)             \
  X(SYS, SC_DestroyDeviceListIterator, qexScHandleFn)              \
  X(SYS, SC_CopyDeviceDescriptor, qexScHandleToHandleFn)           \
  X(SYS, _SA_malloc, qexScMallocFn)                                \
  X(SYS, _SA_free, qexScFreeFn)                                    \
  X(SYS, _SA_realloc, qexScReallocFn)                              \
  X(STOR, InitializeStorageCore, qexScInitFn)                      \
  X(STOR, UnInitializeStorageCore, qexScVoidFn)                    \
  X(STOR, SA_GetCDASize, qexSaSizeFn)                              \
  X(STOR, SA_InitializeCDA, qexSaInitCdaFn)                        \
  X(STOR, SA_ReInitializeCDA, qexSaCdaShortFn)                     \
  X(STOR, SA_UnInitializeCDA, qexSaCdaShortFn)                     \
  X(STOR, SA_GetControllerPCILocation, qexSaCdaTextFn)             \
  X(STOR, SA_GetControllerFirmwareVersion, qexSaCdaTextFn)         \
  X(STOR, SA_GetControllerFirmwareBuildNumber, qexSaCdaShortFn)    \
  X(STOR, SA_GetControllerSerialNumber, qexSaCdaTextFn)            \
  X(STOR, SA_GetControllerStatusInfo, qexSaCdaWordFn)              \
  X(STOR, SA_GetControllerHealth, qexSaCdaByteFn)                  \
  X(STOR, SA_GetControllerHealthRollup, qexSaCdaByteFn)            \
  X(STOR, SA_GetControllerManufacturingData, qexSaManufacturingFn) \
  X(STOR, SA_GetControllerPCIValue, qexSaPciValueFn)               \
  X(STOR, SA_EnumerateControllerPhysicalDrives, qexSaIndexShortFn) \
  X(STOR, SA_GetPhysicalDriveBasicInfo, qexSaIndexWordFn)          \
  X(STOR, SA_GetPhysicalDriveModel, qexSaIndexTextFn)              \
  X(STOR, SA_GetPhysicalDriveSerialNumber, qexSaIndexTextFn)       \
  X(STOR, SA_GetPhysicalDriveFirmwareVersion, qexSaIndexTextFn)    \
  X(STOR, SA_GetPhysicalDriveVendorID, qexSaIndexTextFn)           \
  X(STOR, SA_GetPhysicalDriveSize, qexSaIndexSizeFn)               \
  X(STOR, SA_GetPhysicalDriveStatusInfo, qexSaIndexWordFn)         \
  X(STOR, SA_GetPhysicalDriveHealth, qexSaIndexByteFn)             \
  X(STOR, SA_GetPhysicalDriveLocation, qexSaIndexKindTextFn)       \
  X(STOR, SA_EnumerateControllerLogicalDrives, qexSaIndexShortFn)  \
  X(STOR, SA_GetLogicalDriveUniqueVolumeID, qexSaIndexTextFn)      \
  X(STOR, SA_GetLogicalDriveStatusInfo, qexSaIndexWordFn)          \
  X(STOR, SA_GetLogicalDriveHealth, qexSaIndexByteFn)              \
  X(STOR, SA_GetLogicalDriveSize, qexSaIndexSizeFn)                \
  X(STOR, SA_GetLogicalDriveRAIDInfo, qexSaIndexShortFn)           \
  X(STOR, SA_GetLogicalDriveArray, qexSaIndexShortFn)              \
  X(STOR, SA_EnumerateArrayPhysicalDrives, qexSaIndexPairFn)       \
  X(STOR, SA_RegisterEventSink, qexSaRegisterSinkFn)               \
  X(STOR, SA_RegisterSerialLogSink, qexSaRegisterSinkFn)           \
  X(STOR, SA_StartEventQueue, qexSaQueueFn)                        \
  X(STOR, SA_StopEventQueue, qexSaCdaByteFn)                       \
  X(STOR, SA_GetControllerTime, qexSaTimeFn)                       \
  X(STOR, SA_SendPhysicalDeviceSCSICommand, qexSaScsiFn)           \
  X(STOR, SA_CanSendPhysicalDeviceSCSICommand, qexSaIndexIntFn)    \
  X(STOR, SA_GetPhysicalDriveConnectorIndex, qexSaIndexIntFn)      \
  X(STOR, SA_GetControllerConnectorInfo, qexSaConnectorFn)         \
  X(STOR, SA_EnumerateControllerStorageEnclosures, qexSaIndexShortFn) \
  X(STOR, SA_GetStorageEnclosureVendorID, qexSaIndexTextFn)        \
  X(STOR, SA_GetStorageEnclosureProductID, qexSaIndexTextFn)       \
  X(STOR, SA_GetStorageEnclosureDeviceCount, qexSaIndexKindShortFn) \
  X(STOR, SA_GetStorageEnclosureSerialNumber, qexSaIndexTextFn)    \
  X(STOR, SA_GetStorageEnclosureBackplaneInterfaceType, qexSaIndexByteFn) \
  X(STOR, SA_GetStorageEnclosurePathCount, qexSaIndexByteFn)       \
  X(STOR, SA_GetStorageEnclosurePathName, qexSaPathNameFn)         \
  X(STOR, SA_GetUBMBackplaneProductString, qexSaIndexTextFn)       \
  X(STOR, SA_GetUBMBackplaneManagerDeviceCode, qexSaIndexWordFn)   \
  X(STOR, SA_GetUBMBackplanePCIVendorID, qexSaIndexShortFn)        \
  X(STOR, SA_GetUBMBackplaneVersion, qexSaIndexTextFn)             \
  X(STOR, SA_GetUBMBackplanePartNumber, qexSaIndexTextFn)          \
  X(STOR, SA_GetStorageEnclosureStatusInfo, qexSaIndexWordFn)

#ifdef __cplusplus
}
#include <cstddef>
// The first operand makes the checks apply only where pointers have 8 bytes. With 4-byte pointers
// the fields move (dataLength would start at byte 24, not 32), so the fixed offsets would be wrong
// there. They stand in the C++ branch, so a C includer does not run them.
static_assert(sizeof(void*) != 8 || sizeof(_SCSIRequest) == 64, "pass-through request is 64 bytes");
static_assert(sizeof(void*) != 8 || offsetof(_SCSIRequest, dataLength) == 32, "data length at byte 32");
// dataLength ends at byte 36 and pad2 adds 6, giving 42. Changing the size of a pad moves the
// fields after it, and the library would then read and write the wrong bytes.
static_assert(sizeof(void*) != 8 || offsetof(_SCSIRequest, scsiStatus) == 42, "SCSI status at byte 42");
static_assert(sizeof(void*) != 8 || offsetof(_SCSIRequest, senseLength) == 56, "sense length at byte 56");
#endif

#endif
