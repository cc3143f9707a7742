/*
 * Parses one configuration line into a library name and path, working on pointers into the
 * caller's text, which needs no terminating NUL. Both fields are measured and checked before
 * either is copied, so any result but ok leaves the output zeroed.
 */
#include "hbaConfLine.h"

#include <cstring>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isPathCharacter(char c) {
  return c == '-' || c == '.' || c == '/' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

// Position of the name's end: the first TAB, else the first blank.
const char* separatorOf(const char* begin, const char* end) {
  // A TAB wins even over an earlier blank, so a name may hold blanks when a TAB follows it.
  const char* tab = static_cast<const char*>(std::memchr(begin, '\t', end - begin));
  if (tab != nullptr) return tab;
  return static_cast<const char*>(std::memchr(begin, ' ', end - begin));
}

}  // namespace

hbaConfLineResult hbaParseConfLine(const char* text, size_t length, hbaConfLine& out) {
  // Also supplies the terminating NULs, which the copies below leave out.
  std::memset(&out, 0, sizeof out);
  const char* newline = static_cast<const char*>(std::memchr(text, '\n', length));
  const char* end = newline != nullptr ? newline : text + length;
  if (end == text || text[0] == '#') return hbaConfLineResult::ignored;
  const char* separator = separatorOf(text, end);
  if (separator == nullptr) return hbaConfLineResult::noSeparator;
  const char* path = separator;
  while (path < end && isBlank(*path)) ++path;
  // The path stops at the first character outside the set, so a trailing carriage return or blank
  // is dropped with all that follows it.
  const char* pathEnd = path;
  while (pathEnd < end && isPathCharacter(*pathEnd)) ++pathEnd;
  size_t nameLength = static_cast<size_t>(separator - text);
  size_t pathLength = static_cast<size_t>(pathEnd - path);
  // Equality is refused too: the last byte is kept for the NUL.
  if (nameLength >= sizeof out.name) return hbaConfLineResult::nameTooLong;
  if (pathLength >= sizeof out.path) return hbaConfLineResult::pathTooLong;
  // A line that starts with its separator has an empty name and ends here.
  if (nameLength == 0 || pathLength == 0) return hbaConfLineResult::emptyField;
  std::memcpy(out.name, text, nameLength);
  std::memcpy(out.path, path, pathLength);
  return hbaConfLineResult::ok;
}

const char* hbaConfLineReason(hbaConfLineResult result) {
  switch (result) {
    case hbaConfLineResult::ok: return "accepted";
    case hbaConfLineResult::ignored: return "comment or empty";
    case hbaConfLineResult::noSeparator: return "no blank or TAB after the library name";
    // This limit and the path's are written out as numbers, while the parser uses sizeof: change
    // them together with the arrays.
    case hbaConfLineResult::nameTooLong: return "library name longer than 63 characters";
    case hbaConfLineResult::pathTooLong: return "library path longer than 255 characters";
    case hbaConfLineResult::emptyField: return "empty library name or path";
  }
  return "unknown";
}
