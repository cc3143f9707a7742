// Whether a UBM backplane's firmware supports UBM: returns when it does,
// throws a qexStorageBackplane::Exception saying why when it does not.
#ifndef QEX_STORAGE_BACKPLANE_UTILS_H
#define QEX_STORAGE_BACKPLANE_UTILS_H

#include "qexStorageBackplaneExceptions.h"

#include <cstdint>
#include <string>

namespace qexStorageBackplane {

void verifyUBMBackplaneFirmwareVersionSupported(uint16_t vendorID, uint32_t deviceCode, std::string firmwareVersion);

}  // namespace qexStorageBackplane

#endif
