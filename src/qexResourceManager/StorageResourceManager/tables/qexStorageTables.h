// The platform maker's storage product data: supported controller models with
// their part numbers, and drive models with their part numbers per platform
// family. Searched in table order; the first match wins.
#ifndef QEX_STORAGE_TABLES_H
#define QEX_STORAGE_TABLES_H

#include <cstdint>

// Family bits of a controller row.
constexpr uint8_t QEX_FAMILY_SATA_RAID = 1;
constexpr uint8_t QEX_FAMILY_MEGARAID = 2;  // also plain host bus adapters
constexpr uint8_t QEX_FAMILY_SMARTRAID = 4;

struct qexStorageHbaEntry {
  uint32_t chipsetID;  // PCI vendor ID | device ID << 16; 0 matches any
  uint32_t boardID;    // subsystem vendor ID | subsystem device ID << 16; 0 matches any
  const char* partNumber;
  uint8_t familyFlags;
  const char* model;
};

struct qexStorageDriveEntry {
  char model[41];
  char alternativeModel[41];
  char partNumberFamily3[33];
  char partNumberFamily2[33];
  char partNumberFamily1[33];
};

constexpr uint64_t MAX_STORAGE_HBA_LIST = 13;
constexpr uint64_t MAX_STORAGE_DRIVE_LIST = 176;

extern const qexStorageHbaEntry gStorageHbaList[MAX_STORAGE_HBA_LIST];
extern const qexStorageDriveEntry gStorageDriveList[MAX_STORAGE_DRIVE_LIST];

#endif
