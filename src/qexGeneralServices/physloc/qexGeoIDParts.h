// Turning the decimal texts of a GeoID (and the extra value of an encode
// step) into the one-byte fields of a physical-location record.
#ifndef QEX_GEO_ID_PARTS_H
#define QEX_GEO_ID_PARTS_H

#include <cstdint>
#include <string>
#include <vector>

namespace qexGeoIDParts {

// True and the value in out when text is decimal digits worth at most 255
// (the empty text is 0). A larger value does not fit the record: a rack
// number of 256 or more has no location, rather than one of another rack.
bool toRecordByte(const std::string& text, uint8_t& out);

// The parts joined by single blanks, for log lines.
std::string join(const std::vector<std::string>& parts);

}  // namespace qexGeoIDParts

#endif
