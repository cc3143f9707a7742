// Events given to the client as JSON (a text on the command line or a file):
// checked for the members the RMC needs, then forwarded unchanged.
#ifndef QEX_CLI_JSON_H
#define QEX_CLI_JSON_H

#include <string>

// The longest JSON text that fits a request record with its terminator.
constexpr size_t QEX_CLI_MAX_JSON = 4078;

// Kinds of sendJsonTestEvent.
constexpr int QEX_CLI_JSON_FROM_FILE = 0;
constexpr int QEX_CLI_JSON_FROM_TEXT = 1;

// True when the text is a JSON object with the members of an event; prints
// the reason otherwise.
bool validateJsonEventPacket(const std::string& text);

// Validates the JSON text (kind 1) or the content of the named file (kind 0)
// and sends it (code 256 or 257); QEX_CLI_FAILED when refused, else the
// exchange's result.
int sendJsonTestEvent(int kind, const std::string& argument);

#endif
