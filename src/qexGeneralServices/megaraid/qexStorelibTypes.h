// The command block of storelib's one entry point and the vendor records it
// fills, laid out byte for byte as the library reads and writes them. Every
// record is packed and its size checked at compile time; fields the product
// does not use are kept as reserved bytes.
#ifndef QEX_STORELIB_TYPES_H
#define QEX_STORELIB_TYPES_H

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// Parameter block of ProcessLibCommand.
struct _SL_LIB_CMD_PARAM_T {
  // Command numbers repeat between types: 0 means controller information under type 1 and drive
  // information under type 2. Both bytes are needed to select a command.
  uint8_t cmdType;
  uint8_t cmd;
  uint8_t cmdArg;
  uint8_t reserved0;
  uint32_t ctrlId;
  uint16_t pdDeviceId;
  uint8_t ldTargetId;
  uint8_t reserved1[5];
  // Three views of the same eight bytes at offset 16. raw fixes the size at eight whatever the
  // pointer width, which keeps dataSize at 28; registrationId covers only the first four bytes.
  union {
    void* registrationInput;
    uint32_t registrationId;
    uint8_t raw[8];
  } event;
  uint8_t reserved2[4];
  // Size in bytes of the buffer at pData; it has to match the record the command fills.
  uint32_t dataSize;
  void* pData;
};

// DCMD pass-through frame (command type 6, command 3).
struct _SL_DCMD_INPUT_T {
  // This frame is itself a data buffer: the opcode selects the firmware command, and the frame
  // carries its own length and pointer for that command's data.
  uint32_t dataTransferLength;
  uint32_t opCode;
  uint8_t reserved0[4];
  uint8_t flags;  // 2 in every command
  uint8_t reserved1[3];
  uint8_t mbox0;  // first mailbox byte
  uint8_t reserved2[11];
  // Sits at offset 28, which is not a multiple of eight. Without the packing the compiler would
  // move it to 32 and the frame would grow from 36 to 40 bytes.
  void* pData;
};

// Controller list of the initialise and list commands.
constexpr size_t QEX_SL_MAX_CONTROLLERS = 64;
// count is 16 bits wide and can express more than the 64 IDs there is room for, so it must be
// bounded before it indexes ctrlId.
struct _SL_CTRL_LIST_T {
  uint16_t count;
  uint8_t simulation;
  uint8_t reserved;
  uint32_t ctrlId[QEX_SL_MAX_CONTROLLERS];
};

// Controller information (command type 1, command 0).
struct _MR_CTRL_INFO {
  // The four IDs are 16 bits each; buildControllerInfo joins them in pairs into the 32-bit chipset
  // and board IDs.
  uint16_t vendorId;
  uint16_t deviceId;
  uint16_t subVendorId;
  uint16_t subDeviceId;
  uint8_t reserved0[1498];
  // The number in the name is the byte offset: 8 bytes of IDs plus 1498 reserved. Bit 2 is mask
  // 0x04.
  uint8_t adapterOperations1506;  // bit 2: more than 8 PHYs
  uint8_t reserved1[93];
  char firmwareVersion[32];  // NUL-terminated within the field
  uint8_t reserved2[395];
  uint8_t adapterOperations2027;  // bit 2: more than 16 PHYs
  uint8_t reserved3[452];
};

// Manufacturing record (DCMD 0x010E0301).
struct _MR_MFC_MFG {
  uint8_t reserved0[2];
  // Can fill all 30 bytes without a NUL, so it must be read with its width, as readSerial does.
  char serialNumber[30];
};

// Controller PCI address (command type 1, command 11).
struct _MR_CTRL_PCI_INFO {
  // The bus takes 32 bits, while device and function take one byte each. The domain lies apart
  // from them: 4 + 1 + 1 + 74 puts it at offset 80.
  uint32_t bus;
  uint8_t device;
  uint8_t function;
  uint8_t reserved0[74];
  uint32_t domain;
  uint8_t reserved1[28];
};

// Logical-drive list (command type 1, command 13).
constexpr size_t QEX_MR_MAX_LD = 256;
// Each entry takes 16 bytes, so the list is 8 + 256 * 16 = 4104 bytes. The target ID is what the
// type 3 commands take to address the volume.
struct _MR_LD_LIST_ENTRY {
  uint8_t targetId;
  uint8_t reserved[15];
};
struct _MR_LD_LIST {
  // Can exceed the array; buildLDInfo cuts it to QEX_MR_MAX_LD before the loop.
  uint32_t count;
  uint8_t reserved[4];
  _MR_LD_LIST_ENTRY ld[QEX_MR_MAX_LD];
};

// Logical-drive information (command type 3, command 0).
struct _MR_LD_INFO {
  uint8_t targetId;
  uint8_t reserved0[31];
  uint8_t primaryRaidLevel;
  uint8_t raidLevelQualifier;
  uint8_t secondaryRaidLevel;
  uint8_t reserved1[2];
  // Values 0 and 1 both mean a plain level; from 2 on getRAIDLevelString uses the hybrid names.
  uint8_t spanDepth;
  uint8_t state;
  uint8_t reserved2[217];
  // Has to be multiplied by the block size of a member drive to give bytes, as this record offers
  // no block size among its named fields.
  uint64_t size;  // blocks
  uint8_t reserved3[48];
  // Binary, not text: it can contain zero bytes, so it is shown as 32 hex digits.
  uint8_t durableName[16];
  uint8_t reserved4[56];
};

// Member drives of a logical drive (command type 3, command 11).
struct _MR_LD_PD_LIST {
  // Volume and member arrays share the limit of 256, so getPDInLD bounds this count with
  // QEX_MR_MAX_LD as well.
  uint32_t count;
  uint16_t deviceId[QEX_MR_MAX_LD];
};

// Physical-drive list (command type 1, command 4).
constexpr size_t QEX_MR_MAX_PD = 256;
// 24 bytes for each drive, which makes the list 8 + 256 * 24 = 6152 bytes.
struct _MR_PD_ADDRESS {
  uint16_t deviceId;
  uint8_t reserved[22];
};
struct _MR_PD_LIST {
  uint32_t size;
  uint32_t count;
  _MR_PD_ADDRESS addr[QEX_MR_MAX_PD];
};

// Physical-drive information (command type 2, command 0).
struct _MR_PD_INFO {
  uint8_t reserved0[4];
  // The 96 INQUIRY bytes start at offset 4, so a field's offset here is its INQUIRY position plus
  // four: the vendor, at INQUIRY byte 8, lies at 12.
  uint8_t inquiry0[8];                // INQUIRY bytes 0-7
  // As usual for INQUIRY data, the text is padded with spaces and has no NUL, so it must be read
  // with its width.
  char vendorId[8];                   // INQUIRY bytes 8-15
  char productId[16];                 // INQUIRY bytes 16-31
  char revision[4];                   // INQUIRY bytes 32-35
  char vendorSpecific[32];            // INQUIRY bytes 36-67
  uint8_t inquiryRest[28];            // INQUIRY bytes 68-95
  uint8_t reserved1[65];
  uint8_t scsiDevType;                // 165
  uint8_t connectedPortBitmap;        // 166
  uint8_t reserved2[17];
  uint16_t fwState;                   // 184
  uint8_t reserved3[3];
  uint8_t driveType;                  // 189
  uint8_t reserved4[6];
  uint8_t connectedPortNumbers[2];    // 196
  uint8_t reserved5[2];
  uint64_t sasAddr[2];                // 200
  uint8_t reserved6[16];
  uint64_t rawSize;                   // 232
  uint8_t reserved7[16];
  uint16_t enclDeviceId;              // 256
  uint8_t reserved8;
  uint8_t slotNumber;                 // 259
  uint8_t reserved9[110];
  uint8_t mediaType;                  // 370
  uint8_t reserved10[30];
  uint8_t interfaceType;              // 401
  uint8_t reserved11[2];
  // Can be zero; GetUserDataBlockSizeOfPdInLD then uses 512.
  uint16_t userDataBlockSize;         // 404
  uint8_t reserved12[106];
};

// SCSI pass-through frame (command type 6, command 0); data follow it.
struct _SL_SCSI_PASSTHRU_T {
  // The header is 64 bytes, so the data start at offset 64 of the same buffer, which must have
  // room for both.
  uint16_t deviceId;
  uint16_t one;  // 1
  uint8_t two;   // 2
  uint8_t reserved0[3];
  uint16_t timeout;
  uint8_t scsiStatus;
  // Number of bytes of cdb in use; an INQUIRY, for example, takes 6 of the 16.
  uint8_t cdbLength;
  uint8_t cdb[16];
  uint8_t reserved1[32];
  uint32_t dataLength;
};

// Controller connectors (DCMD 0x07030000).
constexpr size_t QEX_MR_MAX_CONNECTORS = 8;
struct _MR_SAS_CONNECTOR {
  uint8_t reserved0[4];
  char name[16];
};
struct _MR_SAS_CONNECTORS {
  // One byte can count to 255 but the table holds 8, so a reader must bound it.
  uint8_t count;
  uint8_t reserved[7];
  _MR_SAS_CONNECTOR connectors[QEX_MR_MAX_CONNECTORS];
};

// SAS PHY connections (DCMD 0x07010000) and PCIe lane connections (DCMD 0x0C010000).
constexpr size_t QEX_MR_MAX_PHYS = 24;
struct _MR_SAS_PHY_CONNECTION {
  uint8_t reserved0[11];
  uint8_t connectorIndex;
  // The port is (portBits >> 11) & 0x3F and the valid flag is mask 0x20000: 0x22800 is valid with
  // port 5.
  uint32_t portBits;  // bits 11-16 port number, bit 17 valid
};
struct _MR_SAS_PHY_CONNECTIONS {
  uint32_t count;
  uint8_t reserved[4];
  _MR_SAS_PHY_CONNECTION phy[QEX_MR_MAX_PHYS];
};
// Same 16-byte size and same connectorIndex offset as a PHY entry, but the link bits are a single
// byte at 13 rather than a word at 12.
struct _MR_PCIE_LANE_CONNECTION {
  uint64_t attached;
  uint8_t reserved0[3];
  uint8_t connectorIndex;
  uint8_t reserved1;
  // The link is (linkBits >> 1) & 0x3F: 0x86 is valid with link 3.
  uint8_t linkBits;  // bits 1-6 link number, bit 7 valid
  uint8_t reserved2[2];
};
struct _MR_PCIE_LANE_CONNECTIONS {
  uint32_t count;
  uint8_t reserved[4];
  _MR_PCIE_LANE_CONNECTION lane[QEX_MR_MAX_PHYS];
};

#pragma pack(pop)

// Holds only with 8-byte pointers; a 32-bit build would get 36 and stop here.
static_assert(sizeof(_SL_LIB_CMD_PARAM_T) == 40, "storelib parameter block");
static_assert(offsetof(_SL_LIB_CMD_PARAM_T, ctrlId) == 4 && offsetof(_SL_LIB_CMD_PARAM_T, pdDeviceId) == 8 &&
                  offsetof(_SL_LIB_CMD_PARAM_T, ldTargetId) == 10 && offsetof(_SL_LIB_CMD_PARAM_T, event) == 16 &&
                  offsetof(_SL_LIB_CMD_PARAM_T, dataSize) == 28 && offsetof(_SL_LIB_CMD_PARAM_T, pData) == 32,
              "storelib parameter block fields");
static_assert(sizeof(_SL_DCMD_INPUT_T) == 36 && offsetof(_SL_DCMD_INPUT_T, flags) == 12 &&
                  offsetof(_SL_DCMD_INPUT_T, mbox0) == 16 && offsetof(_SL_DCMD_INPUT_T, pData) == 28,
              "DCMD frame");
static_assert(sizeof(_SL_CTRL_LIST_T) == 260, "controller list");
// Offsets are checked besides the size, because bytes moved from one reserved block to another
// leave the total unchanged while shifting the fields between them.
static_assert(sizeof(_MR_CTRL_INFO) == 2480 && offsetof(_MR_CTRL_INFO, adapterOperations1506) == 1506 &&
                  offsetof(_MR_CTRL_INFO, firmwareVersion) == 1600 &&
                  offsetof(_MR_CTRL_INFO, adapterOperations2027) == 2027,
              "controller information");
static_assert(sizeof(_MR_MFC_MFG) == 32, "manufacturing record");
static_assert(sizeof(_MR_CTRL_PCI_INFO) == 112 && offsetof(_MR_CTRL_PCI_INFO, domain) == 80, "PCI record");
static_assert(sizeof(_MR_LD_LIST) == 4104, "logical-drive list");
static_assert(sizeof(_MR_LD_INFO) == 384 && offsetof(_MR_LD_INFO, primaryRaidLevel) == 32 &&
                  offsetof(_MR_LD_INFO, spanDepth) == 37 && offsetof(_MR_LD_INFO, state) == 38 &&
                  offsetof(_MR_LD_INFO, size) == 256 && offsetof(_MR_LD_INFO, durableName) == 312,
              "logical-drive information");
static_assert(sizeof(_MR_LD_PD_LIST) == 516, "member list");
static_assert(sizeof(_MR_PD_LIST) == 6152, "physical-drive list");
static_assert(sizeof(_MR_PD_INFO) == 512 && offsetof(_MR_PD_INFO, vendorId) == 12 &&
                  offsetof(_MR_PD_INFO, productId) == 20 && offsetof(_MR_PD_INFO, revision) == 36 &&
                  offsetof(_MR_PD_INFO, vendorSpecific) == 40 && offsetof(_MR_PD_INFO, scsiDevType) == 165 &&
                  offsetof(_MR_PD_INFO, connectedPortBitmap) == 166 && offsetof(_MR_PD_INFO, fwState) == 184 &&
                  offsetof(_MR_PD_INFO, driveType) == 189 && offsetof(_MR_PD_INFO, connectedPortNumbers) == 196 &&
                  offsetof(_MR_PD_INFO, sasAddr) == 200 && offsetof(_MR_PD_INFO, rawSize) == 232 &&
                  offsetof(_MR_PD_INFO, enclDeviceId) == 256 && offsetof(_MR_PD_INFO, slotNumber) == 259 &&
                  offsetof(_MR_PD_INFO, mediaType) == 370 && offsetof(_MR_PD_INFO, interfaceType) == 401 &&
                  offsetof(_MR_PD_INFO, userDataBlockSize) == 404,
              "physical-drive information");
static_assert(sizeof(_SL_SCSI_PASSTHRU_T) == 64 && offsetof(_SL_SCSI_PASSTHRU_T, timeout) == 8 &&
                  offsetof(_SL_SCSI_PASSTHRU_T, scsiStatus) == 10 && offsetof(_SL_SCSI_PASSTHRU_T, cdb) == 12 &&
                  offsetof(_SL_SCSI_PASSTHRU_T, dataLength) == 60,
              "SCSI pass-through frame");
static_assert(sizeof(_MR_SAS_CONNECTORS) == 168 && offsetof(_MR_SAS_CONNECTORS, connectors) == 8 &&
                  offsetof(_MR_SAS_CONNECTOR, name) == 4,
              "connector table");
static_assert(sizeof(_MR_SAS_PHY_CONNECTIONS) == 392 && sizeof(_MR_SAS_PHY_CONNECTION) == 16 &&
                  offsetof(_MR_SAS_PHY_CONNECTION, connectorIndex) == 11 &&
                  offsetof(_MR_SAS_PHY_CONNECTION, portBits) == 12,
              "PHY table");
static_assert(sizeof(_MR_PCIE_LANE_CONNECTIONS) == 392 && sizeof(_MR_PCIE_LANE_CONNECTION) == 16 &&
                  offsetof(_MR_PCIE_LANE_CONNECTION, connectorIndex) == 11 &&
                  offsetof(_MR_PCIE_LANE_CONNECTION, linkBits) == 13,
              "lane table");

// Command codes (type, command) and data sizes.
namespace qexStorelib {
constexpr uint8_t TYPE_LIB = 0, TYPE_CTRL = 1, TYPE_PD = 2, TYPE_LD = 3, TYPE_PASSTHRU = 6;
constexpr uint8_t LIB_INIT = 0, LIB_REGISTER_AEN = 1, LIB_UNREGISTER_AEN = 2, LIB_CTRL_LIST = 3, LIB_EXIT = 9;
// The namespace keeps CTRL_INFO, PD_INFO and LD_INFO apart from the record types of the same names
// in qexStoreLibInterface.
constexpr uint8_t CTRL_INFO = 0, CTRL_PD_LIST = 4, CTRL_ENCL_LIST = 5, CTRL_PCI_INFO = 11, CTRL_LD_LIST = 13;
constexpr uint8_t PD_INFO = 0, LD_INFO = 0, LD_PD_LIST = 11;
constexpr uint8_t PASSTHRU_SCSI = 0, PASSTHRU_DCMD = 3;
constexpr uint32_t ENCL_LIST_SIZE = 4616;
// These values go into opCode of the DCMD frame, not into cmd of the parameter block.
constexpr uint32_t OPCODE_MFC_MFG = 0x010E0301, OPCODE_SAFE_ID = 0x01160300, OPCODE_SAS_CONNECTORS = 0x07030000,
                   OPCODE_PHY_CONNECTIONS = 0x07010000, OPCODE_LANE_CONNECTIONS = 0x0C010000;
constexpr uint32_t SAFE_ID_SIZE = 41;
constexpr uint32_t STATUS_INVALID_CTRL = 0x800A, STATUS_DATA_OVERRUN = 0x4044, STATUS_DATA_UNDERRUN = 0x4045;
// buildControllerInfo keeps only these two chipsets, so supporting another takes a constant here
// and a change to its test.
constexpr uint32_t CHIPSET_AERO = 0x10E21000, CHIPSET_INVADER = 0x005D1000;
}  // namespace qexStorelib

extern "C" {
typedef uint32_t (*qexProcessLibCommandFn)(_SL_LIB_CMD_PARAM_T*);
}

#endif
