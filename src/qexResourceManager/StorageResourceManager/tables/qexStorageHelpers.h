// Look-ups in the storage tables and small helpers of the storage code.
// None keeps state.
#ifndef QEX_STORAGE_HELPERS_H
#define QEX_STORAGE_HELPERS_H

#include <cstdint>
#include <string>

// The model of the first controller row whose family meets the mask (0: any)
// and whose IDs match (0 in a row matches anything); null when none.
const char* getStorageControllerModel(uint64_t chipsetID, uint64_t boardID, uint8_t familyMask,
                                      uint8_t* familyFlags = nullptr);
// The part number of the row with exactly these IDs; empty when none. `out`,
// when given, receives a copy with its NUL.
std::string getHBAPartNumber(uint32_t chipsetID, uint32_t boardID, char* out = nullptr);
// The drive part number of the running platform family; `model` is trimmed in place.
std::string getDiskPartNumber(char* model, char* out = nullptr);
// The PCI vendor half of a chipset ID in lower-case hexadecimal, no leading zeros.
void getControllerVendorID(uint32_t chipsetID, std::string& out);
// The "/" before the first PCI address directory of a sysfs path, or null.
char* strstr_pcilocation(char* text);
// ATA text of `count` words from word `first` (bytes of each word swapped);
// writes no terminator.
int get_ata_string(char* dst, const uint8_t* data, uint64_t first, uint64_t count);
int64_t compute_gcd(int64_t a, int64_t b);
// 0 with the value, or a negative status (see the definition).
int32_t string_to_int(const char* text, int& out);

#endif
