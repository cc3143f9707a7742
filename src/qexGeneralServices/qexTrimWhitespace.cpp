/*
 * Trims in place: trailing white space is overwritten with NULs, leading white space skipped by
 * advancing the returned pointer.
 */
#include "qexTrimWhitespace.h"

#include <cstring>

char* trim_surrounding_whitespace(char* text) {
  if (!text || *text == '\0') return text;
  const size_t length = std::strlen(text);
  const size_t kept = trim_trailing_length(text, length);
  std::memset(text + kept, '\0', length - kept);
  while (is_trim_whitespace(*text)) ++text;
  return text;
}
