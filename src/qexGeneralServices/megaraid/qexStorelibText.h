// Texts out of storelib records: fixed-width fields that may lack their NUL.
#ifndef QEX_STORELIB_TEXT_H
#define QEX_STORELIB_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace qexStorelibText {
// The field up to its first NUL, never past its width.
std::string field(const char* data, size_t width);
// The same with every white-space character removed.
std::string compact(const char* data, size_t width);
// Sixteen bytes as 32 lower-case hex digits.
std::string hex(const uint8_t* data, size_t length);
}  // namespace qexStorelibText

#endif
