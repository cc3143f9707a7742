/*
 * Copies the runs between NUL bytes, and cuts text into pieces that, joined again, give the same
 * text.
 */
#include "qexStreamReader.h"

#include <algorithm>

void qexAppendWithoutNul(std::string& text, const char* bytes, size_t count) {
  for (const char* end = bytes + count; bytes < end;) {
    const char* nul = std::find(bytes, end, '\0');
    text.append(bytes, static_cast<size_t>(nul - bytes));
    bytes = nul == end ? end : nul + 1;
  }
}

std::vector<std::string> qexSplitLines(const std::string& text, size_t maxPiece) {
  std::vector<std::string> lines;
  // With 0 the loop would never advance.
  if (maxPiece == 0) maxPiece = 1;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    // With maxPiece 4, "abcdef\n" gives "abcd" and "ef\n".
    if (end - start > maxPiece) end = start + maxPiece;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}
