// Checks and quoting for text that goes into a shell command line.
//
// Text from outside (a PCI address, an adapter name) enters a command line
// only after its form has been checked here; paths are quoted when they hold
// anything beyond the characters a shell passes through unchanged.
#ifndef QEX_COMMAND_TEXT_H
#define QEX_COMMAND_TEXT_H

#include <string>

namespace qexCommandText {

// True for exactly "%04x:%02x:%02x.%x": 4, 2 and 2 hexadecimal digits with
// ':' between them, '.', then one hexadecimal digit (either case).
bool isPciAddress(const std::string& text);

// True for a plain identifier such as "vmhba2": 1 to 64 characters of
// letters, digits, '_', '.' and '-', not starting with '-' or '.'.
bool isPlainIdentifier(const std::string& text);

// The path as one shell word: unchanged when it holds only letters, digits
// and "/._-+:,@", otherwise in single quotes (an embedded quote as '\'').
std::string shellWord(const std::string& path);

}  // namespace qexCommandText

#endif
