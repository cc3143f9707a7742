// The GeoID that an SMBIOS slot (type 9) or on-board device (type 41)
// designation carries, by platform family.
//
// PLATFORMID00002 and PLATFORMID00003 write the GeoID after the first blank
// of the designation (r001i01s02); every other family is read with the
// r001u01p0i00 word pattern of qexUtils::getGeoIDFromDesignation.
#ifndef QEX_GEOID_DESIGNATION_H
#define QEX_GEOID_DESIGNATION_H

#include <string>

namespace qexGeoIDDesignation {

// Type 9: second layout, the text after the first blank (the whole text
// when there is none).
std::string fromSlot(const std::string& platformFamily, const std::string& designation);

// Type 41: second layout, the 10 characters after the first blank (fewer
// at the end of the text; the first 10 when there is no blank).
std::string fromOnboardDevice(const std::string& platformFamily, const std::string& designation);

}  // namespace qexGeoIDDesignation

#endif
