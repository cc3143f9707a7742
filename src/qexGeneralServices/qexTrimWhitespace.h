// Trimming of a C text in place, for the fixed-width fields that vendor
// records and drive answers carry, and the trailing white-space rule that
// qexUtils::trimLeadingTrailingSpaces shares with it.
#ifndef QEX_TRIM_WHITESPACE_H
#define QEX_TRIM_WHITESPACE_H

#include <cstddef>

// Blank, tab, newline, vertical tab, form feed, carriage return (isspace in
// the "C" locale, whatever locale the process runs in).
inline bool is_trim_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The length of the first `length` characters of text without their
// trailing white space.
inline size_t trim_trailing_length(const char* text, size_t length) {
  while (length > 0 && is_trim_whitespace(text[length - 1])) --length;
  return length;
}

// Trailing white space becomes NULs; returns the first character that is
// not white space.
char* trim_surrounding_whitespace(char* text);

#endif
