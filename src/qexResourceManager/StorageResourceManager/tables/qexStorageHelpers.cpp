/*
 * Searches the storage tables in row order and converts small texts and numbers. The part number
 * look-ups copy into the caller's buffer without knowing its size, so it must have room for the
 * text and its NUL. They leave the buffer untouched when they find nothing.
 */
#include "qexStorageHelpers.h"

#include "qexStorageTables.h"
#include "qexTrimWhitespace.h"
#include "qexUtils.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A 0 in the row is a wildcard, so a specific row must stand before a wildcard row that also
// covers it, or it is never reached.
bool idMatches(uint32_t rowID, uint64_t id) { return rowID == 0 || rowID == id; }

void copyOut(char* out, const char* text) {
  if (out) std::memcpy(out, text, std::strlen(text) + 1);
}

const char* partNumberColumn(const qexStorageDriveEntry& row) {
  std::string family = qexUtils::getPlatformFamily();
  if (family == "PLATFORMID00001") return row.partNumberFamily1;
  if (family == "PLATFORMID00002") return row.partNumberFamily2;
  if (family == "PLATFORMID00003") return row.partNumberFamily3;
  // On another platform family getDiskPartNumber returns an empty string even though the drive's
  // row was found.
  return nullptr;
}

}  // namespace

const char* getStorageControllerModel(uint64_t chipsetID, uint64_t boardID, uint8_t familyMask, uint8_t* familyFlags) {
  if (familyFlags) *familyFlags = 0;
  for (const qexStorageHbaEntry& row : gStorageHbaList) {
    // One shared bit is enough: mask 6 accepts rows with flag 2 or 4 and skips a row that has only
    // flag 1.
    if (familyMask != 0 && (row.familyFlags & familyMask) == 0) continue;
    if (!idMatches(row.chipsetID, chipsetID) || !idMatches(row.boardID, boardID)) continue;
    if (familyFlags) *familyFlags = row.familyFlags;
    return row.model;
  }
  return nullptr;
}

std::string getHBAPartNumber(uint32_t chipsetID, uint32_t boardID, char* out) {
  for (const qexStorageHbaEntry& row : gStorageHbaList) {
    if (row.chipsetID != chipsetID || row.boardID != boardID) continue;
    copyOut(out, row.partNumber);
    return row.partNumber;
  }
  return "";
}

std::string getDiskPartNumber(char* model, char* out) {
  if (!model) return "";
  const char* trimmed = trim_surrounding_whitespace(model);
  if (*trimmed == '\0') return "";
  for (const qexStorageDriveEntry& row : gStorageDriveList) {
    if (std::strcmp(row.model, trimmed) != 0 && std::strcmp(row.alternativeModel, trimmed) != 0) continue;
    const char* part = partNumberColumn(row);
    if (!part) return "";
    copyOut(out, part);
    return part;
  }
  return "";
}

void getControllerVendorID(uint32_t chipsetID, std::string& out) {
  // The mask leaves at most four digits, so eight bytes suffice. Chipset ID 0x00121000 gives
  // "1000".
  char text[8];
  std::snprintf(text, sizeof text, "%x", chipsetID & 0xFFFFu);
  out = text;
}

char* strstr_pcilocation(char* text) {
  if (!text) return nullptr;
  for (char* p = std::strchr(text, '/'); p; p = std::strchr(p + 1, '/')) {
    bool hex = true;
    // Stops at the first character that is not a hexadecimal digit, the NUL included, so it does
    // not read past the end of the text. In "/sys/devices/pci0000:00/0000:00:1f.2" the match is
    // the slash before "0000:00:1f.2".
    for (int i = 1; i <= 4 && hex; ++i) hex = std::isxdigit(static_cast<unsigned char>(p[i])) != 0;
    if (hex && p[5] == ':') return p;
  }
  return nullptr;
}

int get_ata_string(char* dst, const uint8_t* data, uint64_t first, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) {
    // Offsets count in 16-bit words: first 10 and count 10 read bytes 20 to 39 and write 20
    // characters, which dst must hold.
    const uint8_t* word = data + 2 * (first + i);
    dst[2 * i] = static_cast<char>(word[1]);
    dst[2 * i + 1] = static_cast<char>(word[0]);
  }
  return 0;
}

int64_t compute_gcd(int64_t a, int64_t b) {
  while (b != 0) {
    int64_t r = b == -1 ? 0 : a % b;  // INT64_MIN % -1 overflows
    a = b;
    b = r;
  }
  // The result can be negative: 12 and 18 give 6, but 4 and -2 give -2. Two zeros give 0.
  return a;
}

int32_t string_to_int(const char* text, int& out) {
  if (!text || *text == '\0') return -6;
  char* end = nullptr;
  errno = 0;
  // Base 0 lets the prefix choose: "0x10" is 16 and "010" is 8. errno is cleared first because
  // strtol does not reset it on success.
  long value = std::strtol(text, &end, 0);
  if (errno == ERANGE) return value == LONG_MIN ? -1 : -2;
  if (errno == EINVAL) return -3;
  if (end == text || *end != '\0') return -7;
  // These tests matter where long is wider than int: there 3000000000 passes strtol and ends as
  // -5. On every failure out keeps its old value.
  if (value < INT_MIN) return -4;
  if (value > INT_MAX) return -5;
  out = static_cast<int>(value);
  return 0;
}
