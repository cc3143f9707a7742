#include "qexStreamReader.h"

#include <algorithm>
#include <cerrno>

bool qexReadStreamText(FILE* stream, std::string& text, size_t maxBytes) {
  char buffer[4096];
  size_t read = 0;  // bytes taken from the stream, NULs included
  while (read < maxBytes) {
    const size_t want = std::min(sizeof buffer, maxBytes - read);
    errno = 0;
    const size_t got = std::fread(buffer, 1, want, stream);
    read += got;
    text.append(buffer, static_cast<size_t>(std::remove(buffer, buffer + got, '\0') - buffer));
    if (got == want) continue;
    if (std::feof(stream)) return true;
    if (!std::ferror(stream)) continue;
    if (errno != EINTR) return false;
    std::clearerr(stream);
  }
  return true;
}

bool qexReadFileText(const std::string& path, std::string& text, size_t maxBytes) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  const bool read = qexReadStreamText(file, text, maxBytes);
  const int error = errno;
  std::fclose(file);
  errno = error;  // the reason of a failed read is what the caller logs
  return read;
}

std::vector<std::string> qexSplitLines(const std::string& text, size_t maxPiece) {
  std::vector<std::string> lines;
  if (maxPiece == 0) maxPiece = 1;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    if (end - start > maxPiece) end = start + maxPiece;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}
