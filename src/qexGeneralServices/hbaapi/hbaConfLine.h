// One line of the HBA API library list (hba.conf): a library name, blanks or
// TABs, the path of the shared library.
#ifndef QEX_HBA_CONF_LINE_H
#define QEX_HBA_CONF_LINE_H

#include <cstddef>

enum class hbaConfLineResult {
  ok,             // name and path filled
  ignored,        // comment or empty line
  noSeparator,    // neither TAB nor blank after the name
  nameTooLong,    // the name does not fit its 64-byte field
  pathTooLong,    // the path does not fit its 256-byte field
  emptyField,     // name or path empty (after cleaning the path)
};

struct hbaConfLine {
  char name[64];
  char path[256];
};

// Parses the line's first `length` bytes (up to its first newline, if any).
// The path ends before its first character outside "-./0-9_A-Za-z". Both
// fields are NUL-terminated on ok and never written beyond their size.
hbaConfLineResult hbaParseConfLine(const char* text, size_t length, hbaConfLine& out);

// The reason of a refusal, for the log.
const char* hbaConfLineReason(hbaConfLineResult result);

#endif
