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

// True when the bytes are valid UTF-8 throughout (validUtf8 would keep them
// as they are).
bool isValidUtf8(const char* begin, const char* end);

// The document as the RMC gets it: one line of ASCII JSON (no indentation,
// no line break at the end, every character above 0x7f as its \u escape) in
// which every text and member name is valid UTF-8 whichever field it came
// from: the line holds what the writer gives for the document after
// validUtf8, at the cost of one read of the written line.
std::string documentLine(const Json::Value& document);

// How many bytes of device text a log line shows.
const size_t kLogBound = 80;

// The text for a log line: its first kLogBound bytes, each byte outside
// printable ASCII (controls, DEL, bytes above 0x7f) and the backslash
// written as \xNN, and "..." after it when it was longer.
std::string forLog(const std::string& text);

// Makes a log message one line of valid UTF-8, whatever bytes it holds: line
// ends at its end are dropped, every other control byte (C0, DEL, and the C1
// controls U+0080 to U+009F byte by byte) is written as \xNN, and each
// invalid UTF-8 sequence becomes U+FFFD, cut as validUtf8 cuts it. Printable
// text is left alone (the backslash too, so that forLog's output passes
// unchanged), and a message with nothing to mend is neither copied nor
// reallocated.
void makeLogLine(std::string& message);

}  // namespace qexDeviceText

#endif
