/* SMBIOS structure table reader.
 *
 * Loads the host's SMBIOS structure table from the ESXi SMBIOS device
 * (/vmfs/devices/char/mem/smbios) and decodes System Information (type 1),
 * System Slots (type 9) and Onboard Devices Extended Information (type 41)
 * structures into fixed-width records. Records hold copies, never pointers
 * into the table, and outlive it.
 *
 * Calling order: SmBiosInit() once, any number of getSmbiosRecordsByType(),
 * then SmBiosDeinit(). A record array returned by getSmbiosRecordsByType() is
 * owned by the caller and released with free().
 */
#ifndef QEX_SMBIOS_READER_H
#define QEX_SMBIOS_READER_H

#include <pthread.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SMBIOS_TYPE_SYSTEM_INFO 1
#define SMBIOS_TYPE_SYSTEM_SLOTS 9
#define SMBIOS_TYPE_ONBOARD_DEVICES_EX 41

/* Type 1: System Information. Text fields are NUL-terminated; a field whose
 * source lies beyond the structure's formatted length stays empty. */
typedef struct DmiSystemInfo {
  uint8_t type;
  uint8_t length;
  uint16_t handle;
  char manufacturer[64];
  char productName[128];
  char version[128];
  char serialNumber[128];
  char uuid[255];
  uint8_t wakeUpType;
  char skuNumber[128];
  char family[64];
} DmiSystemInfo;

/* Type 9: System Slots. segmentGroupNum, busNum and devFuncNum are 0 for a
 * structure of the pre-2.6 length (13 bytes or less). */
typedef struct DmiSystemSlot {
  uint8_t type;
  uint8_t length;
  uint16_t handle;
  char designation[128];
  uint8_t slotType;
  uint8_t busDataWidth;
  uint8_t currentUsage;
  uint8_t slotLength;
  uint16_t id;
  uint8_t characteristics1;
  uint8_t characteristics2;
  uint16_t segmentGroupNum;
  uint8_t busNum;
  uint8_t devFuncNum; /* device number in bits 3-7, function in bits 0-2 */
} DmiSystemSlot;

/* Type 41: Onboard Devices Extended Information. */
typedef struct DmiOnboardDevicesEx {
  uint8_t type;
  uint8_t length;
  uint16_t handle;
  char designation[128];
  uint8_t deviceType; /* bit 7 (device enabled) cleared */
  uint8_t deviceTypeInstance;
  uint16_t segmentGroupNum;
  uint8_t busNum;
  union {
    uint8_t devFuncNum; /* the whole byte */
    struct {
      uint8_t functionNum : 3; /* bits 0-2 */
      uint8_t deviceNum : 5;   /* bits 3-7 */
    };
  };
} DmiOnboardDevicesEx;

/* Serialises record queries (walk, decode and the in-place rewriting of
 * strings). Initialised when a table is loaded, destroyed by SmBiosDeinit. */
extern pthread_mutex_t smbiosMutex;

/* 0 when a table was loaded now or is already loaded; -1 on failure (errno of
 * a failed open is left for the caller). */
int SmBiosInit(void);

/* Releases the table if one is loaded. */
void SmBiosDeinit(void);

/* Decodes every structure of the given type (1, 9 or 41) into a zeroed,
 * caller-owned array. On entry *records is set to NULL and *count (when given)
 * to 0. 0 on success, -1 when no table is loaded, no structure matches, the
 * type is not supported or allocation fails. */
int getSmbiosRecordsByType(unsigned int type, void** records, uint32_t* count);

/* A zeroed array of count records of the type's record kind in *records.
 * 0, or -1 when count is 0, the type is not 1, 9 or 41, or allocation fails. */
int allocMemForRecords(int type, void** records, int count);

/* Decoders: fill the record at index from the structure in the table.
 * 0, or -1 when the array or the structure is NULL. The structure must lie in
 * the loaded table; fields outside it stay zero. */
int DmiSystemInfo_decode(void* records, const uint8_t* structure, int index);
int DmiSystemSlot_Decode(void* records, const uint8_t* structure, int index);
int DmiOnboardDevicesEx_decode(void* records, const uint8_t* structure, int index);

/* The string numbered n (from 1) of the structure whose formatted area is
 * formattedLength bytes, or the constant "Undefined" when n is 0 or beyond the
 * string set. Bytes of the string outside 0x20-0x7E are replaced by '.' in the
 * table itself. The structure must lie in the loaded table. */
const char* _toString(const uint8_t* structure, int formattedLength, uint8_t n);

/* Diagnostic dump of slot records to standard output. */
void DmiSystemSlot_Print(const DmiSystemSlot* slots, int count);

#ifdef __cplusplus
}
#endif

#endif
