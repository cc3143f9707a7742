/* SMBIOS structure table reader: load, walk, decode. */
#include "smbiosReader.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include "qexHostRoot.h"

#define SMBIOS_DEVICE "/vmfs/devices/char/mem/smbios"
#define SMBIOS_BUFFER_SIZE 65536
#define SMBIOS_HEADER_LENGTH 4
#define EP_LENGTH_OFFSET 0x05
#define EP_TABLE_LENGTH_OFFSET 0x16

/* Exists only while a table is loaded, so smbiosOpen has to be tested before locking. SmBiosInit()
   and SmBiosDeinit() do not take it and must not overlap a query. */
pthread_mutex_t smbiosMutex;

static int smbiosOpen;
/* Owns the memory that tableStart and dataEnd point into; the three are reset together. */
static uint8_t* tableBuffer;
static const uint8_t* tableStart;
static uint32_t tableLength;
/* First byte past the data the walk may touch: the table end as the entry
 * point gives it, but never past the bytes read from the device. */
static const uint8_t* dataEnd;

static const char undefinedText[] = "Undefined";

static void resetTable(void) {
  free(tableBuffer);
  tableBuffer = NULL;
  tableStart = NULL;
  dataEnd = NULL;
  tableLength = 0;
}

/* Finds the 2.x entry point on a 4-byte boundary and sets the table bounds.
 * 0 on success. */
static int locateTable(size_t bytesRead) {
  /* The bound keeps the 4-byte comparison inside the bytes read. */
  for (size_t off = 0; off + 4 <= bytesRead; off += 4) {
    if (memcmp(tableBuffer + off, "_SM_", 4) != 0) continue;
    /* The table length occupies offsets 16h and 17h, so 24 bytes of the entry point must be
       present. */
    if (off + EP_TABLE_LENGTH_OFFSET + 2 > bytesRead) return -1;
    const uint8_t* anchor = tableBuffer + off;
    /* The structures are taken to follow the entry point directly: an entry point at offset 0 with
       length 1Fh puts the table at offset 31. */
    size_t start = off + anchor[EP_LENGTH_OFFSET];
    tableLength = (uint32_t)anchor[EP_TABLE_LENGTH_OFFSET] | ((uint32_t)anchor[EP_TABLE_LENGTH_OFFSET + 1] << 8);
    /* Without this limit the subtraction for avail could wrap around to a huge size. */
    if (start > bytesRead) start = bytesRead;
    tableStart = tableBuffer + start;
    size_t avail = bytesRead - start;
    /* With 4096 bytes read, a start of 31 and a stated length of 5000, the walk ends after the
       4065 bytes available. */
    dataEnd = tableStart + (tableLength < avail ? tableLength : avail);
    return 0;
  }
  return -1;
}

int SmBiosInit(void) {
  /* A repeated call keeps the loaded table and does not read the device again. */
  if (smbiosOpen) return 0;
  char path[4096];
  if (qex_host_path(SMBIOS_DEVICE, path, sizeof path) == NULL) return -1;
  int fd = open(path, O_RDONLY | O_SYNC);
  if (fd < 0) return -1;
  tableBuffer = malloc(SMBIOS_BUFFER_SIZE);
  if (tableBuffer == NULL) {
    close(fd);
    return -1;
  }
  ssize_t n = read(fd, tableBuffer, SMBIOS_BUFFER_SIZE);
  /* Shrinking has to come before locateTable(): realloc() may move the block, and the table
     pointers are set into it. */
  if (n > 0 && n < SMBIOS_BUFFER_SIZE) {
    /* Keep only what was read, so nothing can look past it unnoticed. */
    uint8_t* fitted = realloc(tableBuffer, (size_t)n);
    /* When realloc() fails the old block is still valid and stays in use. */
    if (fitted != NULL) tableBuffer = fitted;
  }
  int rc = (n > 0) ? locateTable((size_t)n) : -1;
  if (rc == 0) {
    /* Set only once the table bounds are known, together with the mutex that queries rely on. */
    smbiosOpen = 1;
    pthread_mutex_init(&smbiosMutex, NULL);
  }
  close(fd);
  if (rc != 0) {
    resetTable();
    return -1;
  }
  return 0;
}

void SmBiosDeinit(void) {
  if (!smbiosOpen) return;
  resetTable();
  smbiosOpen = 0;
  pthread_mutex_destroy(&smbiosMutex);
}

/* The structure after s, or NULL when the walk ends. A structure whose header
 * or formatted area does not fit in the data, or whose length is below the
 * header's, ends the walk; so does a string set without its double NUL. */
static const uint8_t* nextStructure(const uint8_t* s) {
  /* The strings start after the formatted area and end with two NULs. For a length of 27 followed
     by "A", NUL, "B", NUL, NUL, the scan stops at offset 30 and the next structure is at 32. A
     structure without strings has just the two NULs. The caller must have checked s with
     structureFits(). */
  const uint8_t* p = s + s[1];
  while (dataEnd - p >= 2 && !(p[0] == 0 && p[1] == 0)) p++;
  if (dataEnd - p < 2) return NULL;
  return p + 2;
}

/* s is a structure whose formatted area lies wholly in the data. */
static int structureFits(const uint8_t* s) {
  /* The header must fit before s[1] may be read. The NULL from nextStructure() is refused here,
     which ends the walk. */
  if (s == NULL || dataEnd - s < SMBIOS_HEADER_LENGTH) return 0;
  if (s[1] < SMBIOS_HEADER_LENGTH) return 0;
  return (size_t)(dataEnd - s) >= s[1];
}

static int inTable(const uint8_t* s) { return s != NULL && s >= tableStart && s < dataEnd; }

/* The bound is the end of the data, not the structure's own length, so telling an optional field
   from the string bytes behind it takes a test of s[1]. */
static uint8_t byteAt(const uint8_t* s, int offset) {
  return (offset < dataEnd - s) ? s[offset] : 0;
}

/* Little-endian: 34h 12h gives 1234h. A byte past the end of the data counts as 0. */
static uint16_t wordAt(const uint8_t* s, int offset) {
  return (uint16_t)(byteAt(s, offset) | (byteAt(s, offset + 1) << 8));
}

/* Strings are found by counting from 1. In the set "ACME", "X1", number 2 skips "ACME" and its NUL
   and returns "X1"; number 3 lands on the closing NUL and gives "Undefined". The result points
   into the table, so it is valid only until SmBiosDeinit(). */
const char* _toString(const uint8_t* structure, int formattedLength, uint8_t n) {
  if (n == 0 || !inTable(structure) || formattedLength < 0) return undefinedText;
  if ((size_t)(dataEnd - structure) <= (size_t)formattedLength) return undefinedText;
  const uint8_t* p = structure + formattedLength;
  for (uint8_t i = 1; i < n; i++) {
    /* An empty string marks the end of the set, so a larger number must not run on into the next
       structure. */
    if (*p == 0) return undefinedText;
    while (p < dataEnd && *p != 0) p++;
    if (dataEnd - p < 2) return undefinedText; /* no NUL, or nothing after it */
    p++;
  }
  if (*p == 0) return undefinedText;
  const uint8_t* end = memchr(p, 0, (size_t)(dataEnd - p));
  if (end == NULL) return undefinedText; /* the string runs past the table */
  /* NULs are left alone and the length does not change, so later walks still find the same
     boundaries. Because this writes to shared memory, queries do it under smbiosMutex. */
  for (uint8_t* q = (uint8_t*)p; q < end; q++) {
    if (*q < 0x20 || *q > 0x7E) *q = '.';
  }
  return (const char*)p;
}

/* Copies a structure's string into a field of the given width, truncated to
 * fit and always NUL-terminated. */
static void copyString(char* field, size_t width, const uint8_t* s, uint8_t n) {
  /* The text goes through "%s" so that a percent sign in it is not taken as a format. */
  snprintf(field, width, "%s", _toString(s, s[1], n));
}

static void formatUuid(char* out, size_t width, const uint8_t* u) {
  /* The first three fields are read as little-endian: bytes 33 22 11 00 print as 00112233. The
     last eight bytes are printed in stored order. */
  uint32_t timeLow = (uint32_t)u[0] | ((uint32_t)u[1] << 8) | ((uint32_t)u[2] << 16) | ((uint32_t)u[3] << 24);
  uint16_t timeMid = (uint16_t)(u[4] | (u[5] << 8));
  uint16_t timeHi = (uint16_t)(u[6] | (u[7] << 8));
  /* Decides from timeHi whether the three fields are byte-swapped again. D011h passes both masks
     and becomes 11D0h, while 11D0h fails the first mask and is kept. */
  if (timeHi != 0 && (timeHi & 0x11D0) != 0x11D0 && (timeHi & 0xD011) == 0xD011) {
    timeLow = ((timeLow & 0xFF) << 24) | ((timeLow & 0xFF00) << 8) | ((timeLow >> 8) & 0xFF00) | (timeLow >> 24);
    timeMid = (uint16_t)((timeMid << 8) | (timeMid >> 8));
    timeHi = (uint16_t)((timeHi << 8) | (timeHi >> 8));
  }
  snprintf(out, width, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", (unsigned)timeLow, (unsigned)timeMid,
           (unsigned)timeHi, u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
}

static void copyHeader(uint8_t* type, uint8_t* length, uint16_t* handle, const uint8_t* s) {
  *type = s[0];
  *length = s[1];
  *handle = wordAt(s, 2);
}

int DmiSystemInfo_decode(void* records, const uint8_t* structure, int index) {
  if (records == NULL || structure == NULL) return -1;
  /* index counts records, not bytes, so the array must really hold DmiSystemInfo elements. Fields
     skipped below keep the zeros from allocMemForRecords(). */
  DmiSystemInfo* r = (DmiSystemInfo*)records + index;
  const uint8_t* s = structure;
  copyHeader(&r->type, &r->length, &r->handle, s);
  uint8_t len = s[1];
  /* Each length test covers the highest offset read in its block: 07h needs at least 8 bytes. */
  if (len > 7) {
    copyString(r->manufacturer, sizeof r->manufacturer, s, s[0x04]);
    copyString(r->productName, sizeof r->productName, s, s[0x05]);
    copyString(r->version, sizeof r->version, s, s[0x06]);
    copyString(r->serialNumber, sizeof r->serialNumber, s, s[0x07]);
  }
  /* The UUID fills offsets 08h to 17h and the wake-up type is at 18h, so 25 bytes are needed. */
  if (len > 24) {
    formatUuid(r->uuid, sizeof r->uuid, s + 0x08);
    r->wakeUpType = s[0x18];
  }
  if (len > 26) {
    copyString(r->skuNumber, sizeof r->skuNumber, s, s[0x19]);
    copyString(r->family, sizeof r->family, s, s[0x1A]);
  } else if (len > 24) {
    /* Lengths 25 and 26 do not hold both string numbers, so the SKU gets a placeholder and the
       family stays empty. */
    snprintf(r->skuNumber, sizeof r->skuNumber, ".");
  }
  return 0;
}

int DmiSystemSlot_Decode(void* records, const uint8_t* structure, int index) {
  if (records == NULL || structure == NULL) return -1;
  DmiSystemSlot* r = (DmiSystemSlot*)records + index;
  const uint8_t* s = structure;
  copyHeader(&r->type, &r->length, &r->handle, s);
  copyString(r->designation, sizeof r->designation, s, byteAt(s, 0x04));
  r->slotType = byteAt(s, 0x05);
  r->busDataWidth = byteAt(s, 0x06);
  r->currentUsage = byteAt(s, 0x07);
  r->slotLength = byteAt(s, 0x08);
  r->id = wordAt(s, 0x09);
  r->characteristics1 = byteAt(s, 0x0B);
  r->characteristics2 = byteAt(s, 0x0C);
  /* A 13-byte structure ends at offset 0Ch; from 0Dh on its strings begin, which must not be read
     as a bus address. */
  if (s[1] > 13) {
    r->segmentGroupNum = wordAt(s, 0x0D);
    r->busNum = byteAt(s, 0x0F);
    r->devFuncNum = byteAt(s, 0x10);
  }
  return 0;
}

int DmiOnboardDevicesEx_decode(void* records, const uint8_t* structure, int index) {
  if (records == NULL || structure == NULL) return -1;
  DmiOnboardDevicesEx* r = (DmiOnboardDevicesEx*)records + index;
  const uint8_t* s = structure;
  copyHeader(&r->type, &r->length, &r->handle, s);
  copyString(r->designation, sizeof r->designation, s, byteAt(s, 0x04));
  /* A stored 85h becomes type 5. */
  r->deviceType = (uint8_t)(byteAt(s, 0x05) & 0x7F);
  r->deviceTypeInstance = byteAt(s, 0x06);
  r->segmentGroupNum = wordAt(s, 0x07);
  r->busNum = byteAt(s, 0x09);
  /* Also sets the two bit fields of the union: 1Ah reads as device 3, function 2. */
  r->devFuncNum = byteAt(s, 0x0A);
  return 0;
}

static void logAllocFailure(int type) {
  openlog("qex", 0, LOG_USER);
  switch (type) {
    case SMBIOS_TYPE_SYSTEM_SLOTS:
      syslog(LOG_WARNING, "Malloc failed for SystemSlots table with pSlotTbl : 0x%x ", 0);
      break;
    case SMBIOS_TYPE_ONBOARD_DEVICES_EX:
      syslog(LOG_WARNING, "Malloc failed for Onboard Devices Extended Info table with pDevice : 0x%x", 0);
      break;
    default:
      syslog(LOG_WARNING, "Malloc failed for SystemInfo table with SystemInfo : 0x%x ", 0);
      break;
  }
  closelog();
}

int allocMemForRecords(int type, void** records, int count) {
  size_t size;
  /* These sizes must match the record types the decoders cast to, or a decoder would write outside
     its element. */
  switch (type) {
    case SMBIOS_TYPE_SYSTEM_INFO: size = sizeof(DmiSystemInfo); break;
    case SMBIOS_TYPE_SYSTEM_SLOTS: size = sizeof(DmiSystemSlot); break;
    case SMBIOS_TYPE_ONBOARD_DEVICES_EX: size = sizeof(DmiOnboardDevicesEx); break;
    default: return -1;
  }
  if (records == NULL || count <= 0) return -1;
  *records = calloc((size_t)count, size);
  /* calloc() also fails when count times size overflows. Its zeroing is what leaves undecoded
     fields empty. */
  if (*records == NULL) {
    logAllocFailure(type);
    return -1;
  }
  return 0;
}

typedef int (*decoderFn)(void*, const uint8_t*, int);

static decoderFn decoderFor(unsigned int type) {
  switch (type) {
    case SMBIOS_TYPE_SYSTEM_INFO: return DmiSystemInfo_decode;
    case SMBIOS_TYPE_SYSTEM_SLOTS: return DmiSystemSlot_Decode;
    case SMBIOS_TYPE_ONBOARD_DEVICES_EX: return DmiOnboardDevicesEx_decode;
    default: return NULL;
  }
}

/* Walks the table; decodes each structure of the type when records is given,
 * and returns how many there are. The end-of-table structure does not stop
 * the walk: only the table end does. */
static int walkTable(unsigned int type, void* records, decoderFn decode) {
  int n = 0;
  for (const uint8_t* s = tableStart; structureFits(s); s = nextStructure(s)) {
    if (s[0] != type) continue;
    if (records != NULL) decode(records, s, n);
    n++;
  }
  return n;
}

int getSmbiosRecordsByType(unsigned int type, void** records, uint32_t* count) {
  if (records == NULL) return -1;
  *records = NULL;
  /* Both outputs are cleared before the first check that can fail, so a failed query leaves no
     stale pointer or count. */
  if (count != NULL) *count = 0;
  if (!smbiosOpen) return -1;
  decoderFn decode = decoderFor(type);
  /* Held over both walks, since decoding rewrites string bytes in the shared table. */
  pthread_mutex_lock(&smbiosMutex);
  int n = walkTable(type, NULL, NULL);
  /* The tests run in this order so that nothing is allocated when there is no match or no decoder. */
  if (n == 0 || decode == NULL || allocMemForRecords((int)type, records, n) != 0) {
    *records = NULL;
    pthread_mutex_unlock(&smbiosMutex);
    return -1;
  }
  if (count != NULL) *count = (uint32_t)n;
  /* Finds the same n structures as the counting walk, so three slots fill indexes 0 to 2. */
  walkTable(type, *records, decode);
  pthread_mutex_unlock(&smbiosMutex);
  return 0;
}

void DmiSystemSlot_Print(const DmiSystemSlot* slots, int count) {
  if (slots == NULL) return;
  /* Records are numbered from 1 in the output; a count of 0 or less prints nothing. */
  for (int k = 1; k <= count; k++) {
    const DmiSystemSlot* r = &slots[k - 1];
    printf("System Slot record #%d  (Type %d)\n", k, 9);
    printf("   Handle              : 0x%04X\n", r->handle);
    printf("   Length              : %u\n", r->length);
    printf("   designation         : %s\n", r->designation);
    printf("   type                : %u\n", r->slotType);
    printf("   busDataWidth        : %u\n", r->busDataWidth);
    printf("   currentUsage        : %u\n", r->currentUsage);
    printf("   length              : %u\n", r->slotLength);
    printf("   id                  : %u\n", r->id);
    printf("   characteristics1    : 0x%x\n", r->characteristics1);
    printf("   characteristics2    : 0x%x\n", r->characteristics2);
    printf("   segmentGroupNum     : 0x%x\n", r->segmentGroupNum);
    printf("   busNum              : 0x%x\n", r->busNum);
    printf("   devFuncNum          : 0x%x\n", r->devFuncNum);
    printf("\n");
  }
}
