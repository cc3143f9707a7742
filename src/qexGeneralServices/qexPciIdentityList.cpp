#include "qexPciIdentityList.h"

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "qexHardwareList.h"

namespace {

// The records awk reads: the text cut at each newline; a last piece without
// one is a record too.
std::vector<std::string> records(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Whether the line holds the pattern somewhere, a '.' of the pattern
// standing for any one character.
bool holds(const std::string& line, const std::string& pattern) {
  if (pattern.empty()) return true;
  const std::string lead = pattern.substr(0, pattern.find('.'));
  size_t at = line.find(lead);
  while (at != std::string::npos && at + pattern.size() <= line.size()) {
    size_t i = lead.size();
    while (i < pattern.size() && (pattern[i] == '.' || pattern[i] == line[at + i])) ++i;
    if (i == pattern.size()) return true;
    at = line.find(lead, at + 1);
  }
  return false;
}

bool wordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// grep -w: the key with no word character right before or after it.
bool holdsWord(const std::string& line, const char* key) {
  const std::string word = key;
  for (size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
    bool before = at == 0 || !wordCharacter(line[at - 1]);
    size_t end = at + word.size();
    bool after = end == line.size() || !wordCharacter(line[end]);
    if (before && after) return true;
  }
  return false;
}

// awk's $3 with the default field separator (runs of blanks and tabs,
// leading ones skipped).
std::string thirdField(const std::string& line) {
  size_t at = 0;
  for (int field = 1;; ++field) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos) return std::string();
    size_t end = line.find_first_of(" \t", at);
    if (field == 3) return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (end == std::string::npos) return std::string();
    at = end;
  }
}

// What tells one content of the file from another.
struct FileStamp {
  bool present = false;
  ino_t inode = 0;
  off_t size = 0;
  long mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;

  bool operator==(const FileStamp& o) const {
    return present == o.present && inode == o.inode && size == o.size && mtimeSec == o.mtimeSec &&
           mtimeNsec == o.mtimeNsec && ctimeSec == o.ctimeSec && ctimeNsec == o.ctimeNsec;
  }
};

FileStamp stampOf(const std::string& path) {
  FileStamp stamp;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return stamp;
  stamp.present = true;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtimeSec = st.st_mtim.tv_sec;
  stamp.mtimeNsec = st.st_mtim.tv_nsec;
  stamp.ctimeSec = st.st_ctim.tv_sec;
  stamp.ctimeNsec = st.st_ctim.tv_nsec;
  return stamp;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

qexPciIdentityList::qexPciIdentityList(const std::string& text) : lines_(records(text)) {}

const std::vector<std::string>& qexPciIdentityList::blockLines(const std::string& address) const {
  std::lock_guard<std::mutex> guard(memoLock_);
  auto known = blocks_.find(address);
  if (known != blocks_.end()) return known->second;
  std::vector<std::string>& block = blocks_[address];
  bool inRange = false;
  for (const std::string& line : lines_) {
    if (!inRange && holds(line, address)) inRange = true;
    if (!inRange) continue;
    block.push_back(line);
    if (line.empty()) inRange = false;
  }
  return block;
}

std::string qexPciIdentityList::identityLines(const std::string& address, const char* key1, const char* key2) const {
  std::string output;
  for (const std::string& line : blockLines(address))
    if (holdsWord(line, key1) || holdsWord(line, key2)) output += line + "\n";
  return output;
}

std::string qexPciIdentityList::subVendorColumn(const std::string& address) const {
  std::string output;
  for (const std::string& line : blockLines(address))
    if (holdsWord(line, "SubVendor ID")) output += thirdField(line) + "\n";
  return output;
}

std::shared_ptr<const qexPciIdentityList> qexPciIdentityList::current() {
  static std::mutex lock;
  static FileStamp stamp;
  static std::shared_ptr<const qexPciIdentityList> list = std::make_shared<qexPciIdentityList>("");
  const std::string path = qexHardwareListPath();
  std::lock_guard<std::mutex> guard(lock);
  FileStamp now = stampOf(path);
  if (!(now == stamp)) {
    list = std::make_shared<qexPciIdentityList>(now.present ? fileText(path) : std::string());
    stamp = now;
  }
  return list;
}
