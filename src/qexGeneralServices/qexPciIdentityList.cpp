#include "qexPciIdentityList.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include "qexCommandText.h"
#include "qexDeviceText.h"
#include "qexHardwareList.h"
#include "qexLog.h"
#include "qexOwnFile.h"
#include "qexStreamReader.h"
#include "qexUtils.h"

namespace {

constexpr size_t kAddressSize = 12;  // "ssss:bb:dd.f"
constexpr size_t kAddressDot = 10;

// The records awk reads: the text cut at each newline; a last piece without
// one is a record too.
std::vector<std::string> records(const std::string& text) {
  std::vector<std::string> lines = qexSplitLines(text);
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\n') line.pop_back();
  return lines;
}

// Every address of the form "ssss:bb:dd.f" whose pattern (its dot standing
// for any one character) the line holds, each once.
std::vector<std::string> addressesHeld(const std::string& line) {
  std::vector<std::string> found;
  for (size_t at = 0; at + kAddressSize <= line.size(); ++at) {
    if (line[at + 4] != ':' || line[at + 7] != ':') continue;
    std::string address = line.substr(at, kAddressSize);
    address[kAddressDot] = '.';
    if (!qexCommandText::isPciAddress(address)) continue;
    bool known = false;
    for (const std::string& f : found) known = known || f == address;
    if (!known) found.push_back(address);
  }
  return found;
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

// The hardware list is the saved output of a tool, read within the bound
// that tool's output has.
constexpr size_t kListBound = 8u << 20;

// What tells one content of the file from another, taken from the
// descriptor the content is read through; the reason it was not read, when
// it was not.
struct FileStamp {
  int reason = ENOENT;
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  off_t size = 0;
  long mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;

  bool operator==(const FileStamp& o) const {
    return reason == o.reason && device == o.device && inode == o.inode && mode == o.mode && size == o.size &&
           mtimeSec == o.mtimeSec && mtimeNsec == o.mtimeNsec && ctimeSec == o.ctimeSec && ctimeNsec == o.ctimeNsec;
  }
};

FileStamp stampOf(int reason, const struct stat& st) {
  FileStamp stamp;
  stamp.reason = reason;
  // Nothing was opened: there is nothing to tell apart.
  if (reason != 0 && reason != qexOwnFile::kNotRegularFile) return stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.mode = st.st_mode;
  stamp.size = st.st_size;
  stamp.mtimeSec = st.st_mtim.tv_sec;
  stamp.mtimeNsec = st.st_mtim.tv_nsec;
  stamp.ctimeSec = st.st_ctim.tv_sec;
  stamp.ctimeNsec = st.st_ctim.tv_nsec;
  return stamp;
}

// The keys a line may hold as whole words, as bits.
enum KeyBit : uint8_t { kVendor = 1, kDevice = 2, kSubVendor = 4, kSubDevice = 8, kSubVendorColumn = 16 };

uint8_t keysHeld(const std::string& line) {
  uint8_t keys = 0;
  if (holdsWord(line, "Vendor ID:")) keys |= kVendor;
  if (holdsWord(line, "Device ID:")) keys |= kDevice;
  if (holdsWord(line, "SubVendor ID:")) keys |= kSubVendor;
  if (holdsWord(line, "SubDevice ID:")) keys |= kSubDevice;
  if (holdsWord(line, "SubVendor ID")) keys |= kSubVendorColumn;
  return keys;
}

// The first match of ",KEY: 0x[A-Za-z0-9]{4}" in the text (up to its first
// NUL, as regexec reads it), from "0x" on; "" when none.
std::string valueOf(const std::string& joined, const std::string& key) {
  const std::string text = joined.substr(0, joined.find('\0'));
  const std::string lead = "," + key + ": 0x";
  for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
    size_t digits = at + lead.size();
    if (digits + 4 > text.size()) break;
    bool alnum = true;
    for (size_t i = digits; i < digits + 4; ++i) {
      char c = text[i];
      alnum = alnum && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
    }
    if (alnum) return text.substr(digits - 2, 6);
  }
  return std::string();
}

// The identity lines of the keys as the look-ups joined them: the lines
// grep gave (each followed by a newline) read as lines of up to 2047
// characters, then one " ,KEY: VALUE" each.
std::string joinedLines(const std::vector<const std::string*>& lines) {
  std::string output;
  for (const std::string* line : lines) output += *line + "\n";
  return qexUtils::parseEsxiCommandOutputAsCsv(qexSplitLines(output, 2047));
}

}  // namespace

// The lines awk's range prints for the address, reduced to those that hold
// one of the keys: from each line that holds the address to the next empty
// line, that one included; a line inside a range starts none.
std::vector<size_t> qexPciIdentityList::keyLines(const std::vector<size_t>& heldAt) const {
  std::vector<size_t> found;
  size_t next = 0;
  for (size_t start : heldAt) {
    if (start < next) continue;
    size_t end = nextEmpty_[start] < lines_.size() ? nextEmpty_[start] + 1 : lines_.size();
    for (size_t i = start; i < end; ++i)
      if (keys_[i] != 0) found.push_back(i);
    next = end;
  }
  return found;
}

qexPciIdentity qexPciIdentityList::identityOf(const std::vector<size_t>& lines) const {
  std::vector<const std::string*> ids, subIds;
  qexPciIdentity identity;
  for (size_t i : lines) {
    if (keys_[i] & (kVendor | kDevice)) ids.push_back(&lines_[i]);
    if (keys_[i] & (kSubVendor | kSubDevice)) subIds.push_back(&lines_[i]);
    if (keys_[i] & kSubVendorColumn) identity.subVendorColumn += thirdField(lines_[i]) + "\n";
  }
  const std::string joined = joinedLines(ids), subJoined = joinedLines(subIds);
  identity.vendorId = valueOf(joined, "Vendor ID");
  identity.deviceId = valueOf(joined, "Device ID");
  identity.subVendorId = valueOf(subJoined, "SubVendor ID");
  identity.subDeviceId = valueOf(subJoined, "SubDevice ID");
  return identity;
}

qexPciIdentityList::qexPciIdentityList(const std::string& text)
    : lines_(records(text)), nextEmpty_(lines_.size()), keys_(lines_.size()) {
  size_t empty = lines_.size();
  for (size_t i = lines_.size(); i-- > 0;) {
    if (lines_[i].empty()) empty = i;
    nextEmpty_[i] = empty;
  }
  for (size_t i = 0; i < lines_.size(); ++i) {
    keys_[i] = keysHeld(lines_[i]);
    for (const std::string& address : addressesHeld(lines_[i])) heldAt_[address].push_back(i);
  }
}

qexPciIdentity qexPciIdentityList::identity(const std::string& address) const {
  auto found = heldAt_.find(address);
  return found == heldAt_.end() ? qexPciIdentity() : identityOf(keyLines(found->second));
}

std::shared_ptr<const qexPciIdentityList> qexPciIdentityList::current() {
  static std::mutex lock;
  static FileStamp stamp;
  static std::shared_ptr<const qexPciIdentityList> list = std::make_shared<qexPciIdentityList>("");
  const std::string path = qexHardwareListPath();
  std::lock_guard<std::mutex> guard(lock);
  // Only a regular file is read (the open never waits, for a FIFO or a
  // device node), and only when what the descriptor shows differs from
  // the content parsed last.
  qexFileDescriptor fd;
  struct stat st {};
  int reason = qexOwnFile::openRegular(path, fd, st);
  const FileStamp now = stampOf(reason, st);
  if (now == stamp) return list;
  std::string text;
  if (reason == 0) reason = qexOwnFile::readOpened(fd.get(), kListBound, text);
  if (reason != 0 && reason != ENOENT)
    QEX_LOG_WARNING("QEX_UTILS", "Hardware list %s not read: %s. No PCI identities are known from it.",
                    path.c_str(), qexOwnFile::reasonText(reason, kListBound).c_str());
  list = std::make_shared<qexPciIdentityList>(text);
  stamp = now;
  return list;
}

qexPciIdentity qexPciIdentityList::lookUp(const std::string& address, const char* tag) {
  if (!qexCommandText::isPciAddress(address)) {
    QEX_LOG_WARNING(tag, "Refused PCI address [%s]: not of the form ssss:bb:dd.f.",
                    qexDeviceText::forLog(address).c_str());
    return qexPciIdentity();
  }
  return current()->identity(address);
}
