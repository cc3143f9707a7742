// Values read from the texts of one port: the firmware version in the
// output of "localcli network nic get" and the link speed column of the NIC
// list.
#ifndef QEX_NIC_DETAILS_TEXT_H
#define QEX_NIC_DETAILS_TEXT_H

#include <cstdint>
#include <string>

namespace qexNICDetailsText {

// The lines of the details output that hold "Firmware Version", each with
// a newline, as grep "Firmware Version" gave them.
std::string firmwareLines(const std::string& details);

// The version in a "   Firmware Version: 1.2.3" grep output: the text two
// characters past the first colon, up to the line's end. False (version
// empty) when there is no colon; an output ending at its colon, or one
// character after it, gives true with an empty version.
bool firmwareVersion(const std::string& grepOutput, std::string& version);

// The speed column as a base-10 number within the signed 32-bit range,
// leading blanks and a sign allowed, digits up to the first other
// character. False (speed 0) when it starts with no number or is out of
// range.
bool speedMbps(const std::string& text, int64_t& speed);

}  // namespace qexNICDetailsText

#endif
