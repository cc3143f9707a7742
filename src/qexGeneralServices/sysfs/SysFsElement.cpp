/*
 * Captures one file system entry at construction: the lstat data in the base class, plus the text
 * of an attribute or the target of a link. The getters return these copies, and loadStatData
 * renews only the stat part. A failed read shows as an empty value or zeroed stat data. Paths are
 * kept as given and mapped through qexHostRoot only at the system call.
 */
#include "SysFsElement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "qexHostRoot.h"

namespace {

constexpr size_t kValueMax = 4096;
constexpr size_t kLinkMax = 254;

std::string readAttribute(const std::string& path) {
  if (path.find("/kernel/debug") != std::string::npos) return "";
  // O_NONBLOCK asks the file not to make the reader wait for data; a read refused for that reason
  // ends as an empty value.
  int fd = open(qexHostRoot::path(path).c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return "";
  char buf[kValueMax];
  // A single read, so at most kValueMax bytes of the file are kept.
  ssize_t got = read(fd, buf, sizeof buf);
  close(fd);
  if (got <= 0) return "";
  return SysFsAttrib::prettify(std::string(buf, static_cast<size_t>(got)));
}

std::string readLinkTarget(const std::string& path) {
  char buf[kLinkMax + 1];
  ssize_t got = readlink(qexHostRoot::path(path).c_str(), buf, kLinkMax);
  if (got <= 0) return "";
  // readlink writes no terminating null, so the length must come from its result.
  return std::string(buf, static_cast<size_t>(got));
}

}  // namespace

SysFsElement::SysFsElement() { std::memset(&m_stat, 0, sizeof m_stat); }

SysFsElement::SysFsElement(const std::string& name, const std::string& path)
    : m_name(name), m_path(path) {
  loadStatData(path);
}

// Runs lstat again instead of copying m_stat, while the derived classes copy their value: a copy
// can pair fresh stat data with the older text.
SysFsElement::SysFsElement(const SysFsElement& other) : SysFsElement(other.m_name, other.m_path) {}

SysFsElement::~SysFsElement() = default;

std::string SysFsElement::getName() const { return m_name; }
std::string SysFsElement::getPath() const { return m_path; }
std::string SysFsElement::getValueSeparator() const { return ""; }
std::string SysFsElement::getValue() const { return ""; }
struct stat SysFsElement::getStat() const { return m_stat; }

bool SysFsElement::loadStatData(const std::string& path) {
  if (lstat(qexHostRoot::path(path).c_str(), &m_stat) == 0) return true;
  // Clears what an earlier successful call left; getPermissions then shows "[----------]".
  std::memset(&m_stat, 0, sizeof m_stat);
  return false;
}

std::string SysFsElement::getPermissions() const {
  std::string p = "[";
  p += S_ISDIR(m_stat.st_mode) ? 'd' : S_ISLNK(m_stat.st_mode) ? 'l' : '-';
  static const mode_t bits[9] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP,
                                 S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
  static const char marks[3] = {'r', 'w', 'x'};
  // The bits are ordered read, write, execute per class, so i % 3 picks the letter: a regular file
  // of mode 0644 gives "[-rw-r--r--]".
  for (int i = 0; i < 9; i++) p += (m_stat.st_mode & bits[i]) ? marks[i % 3] : '-';
  return p + "]";
}

SysFsAttrib::SysFsAttrib() = default;
SysFsAttrib::SysFsAttrib(const std::string& name, const std::string& path)
    : SysFsElement(name, path), m_value(readAttribute(path)) {}
SysFsAttrib::SysFsAttrib(const SysFsAttrib& other) : SysFsElement(other), m_value(other.m_value) {}
std::string SysFsAttrib::getValueSeparator() const { return " = "; }
std::string SysFsAttrib::getValue() const { return m_value; }

std::string SysFsAttrib::prettify(const std::string& raw) {
  auto space = [](char c) { return c == ' ' || c == '\n'; };
  std::string out;
  for (size_t i = 0; i < raw.size(); i++) {
    if (!space(raw[i])) {
      out += raw[i];
    } else if (i + 1 < raw.size() && !space(raw[i + 1])) {
      out += ' ';
    }
  }
  return out;
}

SysFsDirectory::SysFsDirectory() = default;
SysFsDirectory::SysFsDirectory(const std::string& name, const std::string& path)
    : SysFsElement(name, path) {}
SysFsDirectory::SysFsDirectory(const SysFsDirectory& other) : SysFsElement(other) {}

SysFsLink::SysFsLink() = default;
SysFsLink::SysFsLink(const std::string& name, const std::string& path)
    : SysFsElement(name, path), m_target(readLinkTarget(path)) {}
SysFsLink::SysFsLink(const SysFsLink& other) : SysFsElement(other), m_target(other.m_target) {}
std::string SysFsLink::getValueSeparator() const { return " -> "; }
std::string SysFsLink::getValue() const { return m_target; }
