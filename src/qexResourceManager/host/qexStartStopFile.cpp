#include "qexStartStopFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platformCheck.h"
#include "qexHostRoot.h"
#include "qexLog.h"

namespace {
const char* const TAG = "HOST_RM";

bool writeAllBytes(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

std::string qexStartStopFile::path() {
  return qexHostRoot::path(platformCheck::getStartupFilePath() + "QEXStartStop.txt");
}

std::string qexStartStopFile::tempPath() {
  return qexHostRoot::path(platformCheck::getStartupFilePath() + "QEXStartStoptmp.txt");
}

bool qexStartStopFile::exists() {
  std::ifstream in(path());
  return in.is_open();
}

long qexStartStopFile::readValue(const std::string& key) {
  QEX_LOG_DEBUG(TAG, "content to match =%s", key.c_str());
  std::ifstream in(path());
  if (!in.is_open()) {
    QEX_LOG_ERROR(TAG, "Error occurred in opening qex startup file");
    return 0;
  }
  QEX_LOG_DEBUG(TAG, "Successful in opening qex startup file");
  std::string word;
  while (in >> word) {
    if (word != key) continue;
    std::string number;
    if (!(in >> number)) return 0;
    errno = 0;
    long value = std::strtol(number.c_str(), nullptr, 10);
    if (errno == ERANGE) value = 0;
    QEX_LOG_DEBUG(TAG, "Found a match %ld", value);
    return value;
  }
  return 0;
}

bool qexStartStopFile::readLines(std::vector<std::string>& lines) {
  std::ifstream in(path());
  if (!in.is_open()) return false;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return !in.bad();
}

bool qexStartStopFile::replaceLines(const std::string& key, long value) {
  std::vector<std::string> lines;
  if (!readLines(lines)) {
    QEX_LOG_ERROR(TAG, "Error occurred in opening qex startup file");
    return false;
  }
  for (std::string& line : lines) {
    if (line.find(key) != std::string::npos) line = key + " " + std::to_string(value);
  }
  return writeLines(lines);
}

bool qexStartStopFile::writeLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const std::string tmp = tempPath();
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    QEX_LOG_ERROR(TAG, "Error opening the qex startup file %s: %s", tmp.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = writeAllBytes(fd, text) && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), path().c_str()) == 0) return true;
  if (ok) err = errno;
  QEX_LOG_ERROR(TAG, "Unable to update the qex startup file: %s", std::strerror(err));
  std::remove(tmp.c_str());
  return false;
}
