// Hexadecimal rendering of a firmware event code for the event texts of a
// MegaRAID controller.
#ifndef QEX_MEGARAID_EVENT_INFO_H
#define QEX_MEGARAID_EVENT_INFO_H

#include <string>

// "0x" and the value in lower-case hexadecimal, at least four digits; a
// negative value as its 32-bit pattern.
std::string int_to_hex(int value);

#endif
