#include "qexStartStopFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platformCheck.h"
#include "qexFileDescriptor.h"
#include "qexHostRoot.h"
#include "qexLog.h"
#include "qexOwnFile.h"

namespace {
const char* const TAG = "HOST_RM";

// The record is three short lines; a file beyond this is not the record.
constexpr size_t kRecordBound = 4096;
}  // namespace

std::string qexStartStopFile::path() {
  return qexHostRoot::path(platformCheck::getStartupFilePath() + "QEXStartStop.txt");
}

std::string qexStartStopFile::tempPath() {
  return qexHostRoot::path(platformCheck::getStartupFilePath() + "QEXStartStoptmp.txt");
}

// Only a regular file within the bound is the record: a FIFO, a folder or a
// device at its path is never opened in a way that could block the caller,
// and counts as a record that cannot be opened.
int qexStartStopFile::readText(std::string& text) { return qexOwnFile::read(path(), kRecordBound, text); }

bool qexStartStopFile::exists() {
  std::string text;
  const int reason = readText(text);
  if (reason != 0 && reason != ENOENT) {
    QEX_LOG_ERROR(TAG, "The qex startup file %s cannot be read: %s", path().c_str(),
                  qexOwnFile::reasonText(reason, kRecordBound).c_str());
  }
  return reason == 0;
}

long qexStartStopFile::readValue(const std::string& key) {
  QEX_LOG_DEBUG(TAG, "content to match =%s", key.c_str());
  std::string text;
  const int reason = readText(text);
  if (reason != 0) {
    QEX_LOG_ERROR(TAG, "Error occurred in opening qex startup file (%s)",
                  qexOwnFile::reasonText(reason, kRecordBound).c_str());
    return 0;
  }
  QEX_LOG_DEBUG(TAG, "Successful in opening qex startup file");
  std::istringstream in(text);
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
  std::string text;
  if (readText(text) != 0) return false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return true;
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
  // Made new: a link planted at the temporary path is removed, never
  // written through.
  qexFileDescriptor fd(qexOwnFile::createNew(tmp, 0644));
  if (fd.get() < 0) {
    QEX_LOG_ERROR(TAG, "Error opening the qex startup file %s: %s", tmp.c_str(), std::strerror(errno));
    return false;
  }
  int err = qexOwnFile::writeAll(fd.get(), text);
  if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
  if (::close(fd.release()) != 0 && err == 0) err = errno;
  if (err == 0 && std::rename(tmp.c_str(), path().c_str()) == 0) return true;
  if (err == 0) err = errno;
  QEX_LOG_ERROR(TAG, "Unable to update the qex startup file: %s", std::strerror(err));
  std::remove(tmp.c_str());
  return false;
}
