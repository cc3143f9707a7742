// sysfs attributes of SCSI devices for the drive query library.
#include <dirent.h>
#include <limits.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host_utils.h"
#include "nicmgmtStr.h"
#include "qexHostRoot.h"
#include "qexLog.h"
#include "scsi_info.h"
#include "scsi_request.h"

namespace {

// Paths are built with snprintf, so a longer one is cut to 255 characters and its NUL.
constexpr size_t kPathLen = 256;

// Accepts both sysfs layouts: a link such as "block:sda" in the device directory, and a plain
// "sda" inside a block directory.
int block_select(const struct dirent* entry) {
  return std::strncmp(entry->d_name, "block:", 6) == 0 || std::strncmp(entry->d_name, "sd", 2) == 0;
}

int scsi_generic_select(const struct dirent* entry) {
  return std::strncmp(entry->d_name, "sg", 2) == 0 ||
         std::strncmp(entry->d_name, "scsi_generic:", 13) == 0;
}

// The first name (alphabetical) of dir accepted by filter, or "" when none.
bool firstEntry(const char* dir, int (*filter)(const struct dirent*), char* out, size_t outLen) {
  // Stays null when scandir() fails, which makes the free() on the error path harmless. out is
  // written only when a name is found, so callers must test the result before using it.
  struct dirent** list = nullptr;
  std::string hp = qexHostRoot::path(dir);
  // The order is by text, not by number: "sg10" comes before "sg2".
  int n = scandir(hp.c_str(), &list, filter, alphasort);
  if (n <= 0) {
    free(list);
    return false;
  }
  std::snprintf(out, outLen, "%s", list[0]->d_name);
  // scandir() allocates each entry separately from the array, so both have to be released.
  for (int i = 0; i < n; i++) free(list[i]);
  free(list);
  return true;
}

// out must hold kPathLen bytes, because the size is not passed in.
void devicePath(char* out, const char* device, const char* attribute) {
  std::snprintf(out, kPathLen, "/sys/class/scsi_device/%s/device/%s", device, attribute);
}

char* deviceText(const char* device, const char* attribute) {
  char path[kPathLen];
  devicePath(path, device, attribute);
  return get_sysfs_str(path);
}

// The raw bytes of a device attribute (a heap block of *len bytes), or null
// after the message naming what could not be read.
unsigned char* deviceBytes(const char* device, const char* attribute, const char* what, size_t* len) {
  char path[kPathLen];
  devicePath(path, device, attribute);
  unsigned char* bytes = reinterpret_cast<unsigned char*>(get_sysfs_buf(path, len));
  if (bytes == nullptr) SCSI_DEBUG("Unable to retrieve sysfs %s.", what);
  return bytes;
}

}  // namespace

// Returns the entry name as found, so a "scsi_generic:sg3" entry keeps its prefix. Null means no
// entry or no memory.
char* get_ScsiGeneric(const char* device) {
  char path[kPathLen], name[NAME_MAX + 1];
  devicePath(path, device, "scsi_generic");
  if (!firstEntry(path, scsi_generic_select, name, sizeof name)) return nullptr;
  size_t len = std::strlen(name);
  // The extra zeroed byte becomes the terminator, since only len characters are copied.
  char* copy = static_cast<char*>(calloc(1, len + 1));
  if (copy != nullptr) std::memcpy(copy, name, len);
  return copy;
}

unsigned long long get_BlockSize(const char* device) {
  char path[kPathLen], name[NAME_MAX + 1];
  std::snprintf(path, sizeof path, "/sys/class/scsi_device/%s/device/block/", device);
  if (!firstEntry(path, block_select, name, sizeof name)) {
    Str_Strncat(path, sizeof path, "/block/", 7);
    if (!firstEntry(path, block_select, name, sizeof name)) return 0;
  }
  // path holds the directory that matched and ends in a slash, so the name can follow directly, as
  // in "block/" + "sda" + "/size".
  Str_Strncat(path, sizeof path, name, std::strlen(name));
  Str_Strncat(path, sizeof path, "/size", 5);
  // Linux gives this attribute in 512-byte sectors, whatever the drive's logical block size. It is
  // returned without conversion to bytes.
  return get_sysfs_ullong(path);
}

unsigned long long get_BlockSizeOfNode(const char* device, const char* blockName) {
  char path[kPathLen];
  std::snprintf(path, sizeof path, "/sys/class/scsi_device/%s/device/block/%s/size", device, blockName);
  return get_sysfs_ullong(path);
}

unsigned long long get_PciBlockSize(const char* devicePath) {
  char path[kPathLen];
  // Both branches lead to a path relative to the parent of /sys/devices: "../a" and "a" each
  // become /sys/devices/../a/size.
  if (std::strncmp(devicePath, "../", 3) == 0)
    std::snprintf(path, sizeof path, "/sys/devices/%s/size", devicePath);
  else
    std::snprintf(path, sizeof path, "/sys/devices/../%s/size", devicePath);
  return get_sysfs_ullong(path);
}

unsigned int get_DiskType(const char* device) {
  char path[kPathLen];
  devicePath(path, device, "type");
  return get_sysfs_uint(path);
}

bool is_direct_access_block_device(const char* device) {
  char path[kPathLen];
  devicePath(path, device, "type");
  // SCSI peripheral device type 0 is a direct access device. Only the low 16 bits take part in the
  // comparison.
  return (get_sysfs_shex(path) & 0xFFFF) == 0;
}

char* get_DiskModel(const char* device) { return deviceText(device, "model"); }
char* get_sas_DiskRev(const char* device) { return deviceText(device, "rev"); }
char* get_DiskVendor(const char* device) { return deviceText(device, "vendor"); }
char* get_DiskState(const char* device) { return deviceText(device, "state"); }

char* get_unit_sn_from_sysfs_vpd_pg80(const char* device) {
  size_t len = 0;
  unsigned char* page = deviceBytes(device, "vpd_pg80", "VPD page 80", &len);
  if (page == nullptr) return nullptr;
  // The length test comes first, so page[1] is read only when the 4-byte header and at least one
  // more byte are present.
  if (len <= 4 || page[1] != 0x80) {
    SCSI_DEBUG("Unable to extract disk serial number from sysfs VPD page 80. (%zd, %u)",
               static_cast<ssize_t>(len), len >= 5 ? page[4] : 0u);
    free(page);
    return nullptr;
  }
  // The page length is big-endian: 00h 14h gives 20.
  size_t pageLen = (size_t(page[2]) << 8) | page[3];
  // The copy is limited to what was read, in case the header claims more than the attribute held.
  size_t n = pageLen < len - 4 ? pageLen : len - 4;
  // Room for everything after the header plus a NUL: 24 bytes read give 21 here, of which at most
  // 20 are copied. Padding in the serial number is not trimmed.
  char* serial = static_cast<char*>(calloc(1, len - 3));
  if (serial != nullptr) std::memcpy(serial, page + 4, n);
  free(page);
  return serial;
}

char* get_unit_sn_from_sysfs_inquiry(const char* device) {
  size_t len = 0;
  unsigned char* inq = deviceBytes(device, "inquiry", "inquiry", &len);
  if (inq == nullptr) return nullptr;
  char* serial = nullptr;
  // The serial number is taken from bytes 36 to 55, hence 56 bytes. Byte 4 counts the bytes that
  // follow it, so 52 there announces 57 in total.
  if (len >= 56 && inq[4] >= 52) {
    serial = static_cast<char*>(calloc(1, 21));
    if (serial != nullptr) std::memcpy(serial, inq + 36, 20);
  } else {
    SCSI_DEBUG("Unable to extract disk serial number from sysfs inquiry. (%zd, %u)",
               static_cast<ssize_t>(len), len >= 5 ? inq[4] : 0u);
  }
  free(inq);
  return serial;
}

char* get_durableName_from_block_vpd_pg83(const char* blockName) {
  char path[kPathLen], text[33] = "";
  std::snprintf(path, sizeof path, "/sys/block/%s/device/vpd_pg83", blockName);
  size_t len = 0;
  unsigned char* page = reinterpret_cast<unsigned char*>(get_sysfs_buf(path, &len));
  // 24 bytes cover the 4-byte page header, the 4-byte header of the first descriptor and 16 bytes
  // of its identifier.
  if (page != nullptr && len >= 24 && page[1] == 0x83) {
    // Each pass writes two digits and a NUL that the next pass overwrites: 0Ah becomes "0A".
    // Sixteen bytes fill 32 characters, and the last NUL takes the 33rd.
    for (int i = 0; i < 16; i++) std::snprintf(text + 2 * i, 3, "%02X", page[8 + i]);
  }
  free(page);
  // Reached without a usable page too: the caller then gets a copy of the initial text, and null
  // means only that the allocation failed.
  char* copy = static_cast<char*>(malloc(sizeof text));
  if (copy != nullptr) std::memcpy(copy, text, sizeof text);
  return copy;
}
