// Text that came from a device or a tool, made safe for where it goes: the
// inventory and event documents take valid UTF-8 only, the log takes a
// short printable line.
#ifndef QEX_DEVICE_TEXT_H
#define QEX_DEVICE_TEXT_H

#include <json/json.h>

#include <cstddef>
#include <string>

namespace qexDeviceText {

// The text with each invalid UTF-8 sequence replaced by U+FFFD and every
// other byte kept. A broken sequence is cut at the first byte that cannot
// continue it, so that byte starts afresh ("\xc3(" becomes U+FFFD then "(");
// overlong forms, surrogates and code points above U+10FFFF are invalid.
std::string validUtf8(const std::string& text);

// Every string inside the value (members and elements, at any depth) passed
// through validUtf8.
void validUtf8(Json::Value& value);

// How many bytes of device text a log line shows.
const size_t kLogBound = 80;

// The text for a log line: its first kLogBound bytes, each byte outside
// printable ASCII (controls, DEL, bytes above 0x7f) and the backslash
// written as \xNN, and "..." after it when it was longer.
std::string forLog(const std::string& text);

}  // namespace qexDeviceText

#endif
