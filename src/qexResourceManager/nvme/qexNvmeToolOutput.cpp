/*
 * Turns the text printed by the NVMe tools into names, addresses, byte counts and SMART readings.
 * Some readers walk the lines as read, while subsystemVendorId and smartValues search a joined
 * text in which a comma comes before each label. Names that will go into later command lines are
 * filtered here by their characters. A SMART log takes two steps: smartValues collects the texts
 * in label order, then setSmartReading converts them by index and derives the status. Nothing is
 * kept between calls.
 */
#include "qexNvmeToolOutput.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "qexCommandText.h"
#include "qexDeviceText.h"
#include "qexLog.h"
#include "qexUtils.h"

namespace {

const char* const kTag = "VMWARE_NVME_INTF";

// The cast matters: std::isspace is undefined for negative values, which a plain char can have for
// bytes above 0x7f.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Text of blanks alone gives "": begin reaches end and the second loop does not run.
std::string trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// A token of the form "%04x:%02x:%02x.%x"-like length whose first colon is
// at index 4, and that is a well-formed PCI address.
bool isAliasAddress(const std::string& token) {
  // "0000:3b:00.0" fits: 4 + 1 + 2 + 1 + 2 + 1 + 1 = 12 characters, with the first colon at index
  // 4.
  return token.size() == 12 && token.find(':') == 4 && qexCommandText::isPciAddress(token);
}

// Letter case is ignored, and a value that was not found ("") counts as false.
bool isTrue(const std::string& value) { return strcasecmp(value.c_str(), "true") == 0; }

// The worst case is tested first, so read-only mode together with a temperature warning gives
// Failed and Critical, not Degraded. The counters play no part: a high percentageUsed alone leaves
// the health OK. The flags must be set before this is called.
void deriveStatus(qexNvmeSmartInfo& reading) {
  if (reading.readOnlyMode || reading.volatileMemoryBackupFailed) {
    reading.status.state = QEX_STATE_FAILED;
    reading.status.health = QEX_HEALTH_CRITICAL;
  } else if (!reading.availableSpareBelowThreshold && !reading.temperatureWarning && !reading.reliabilityDegraded) {
    reading.status.state = QEX_STATE_RUNNING;
    reading.status.health = QEX_HEALTH_OK;
  } else {
    reading.status.state = QEX_STATE_DEGRADED;
    reading.status.health = QEX_HEALTH_WARNING;
  }
}

}  // namespace

namespace qexNvmeToolOutput {

// The order is a contract with setSmartReading, which picks the values by index: 0 to 4 are the
// flags, 5 is the percentage and 6 the hours. Each label is also used as part of a regular
// expression, so a special character in a new one would need escaping.
const char* const kSmartLabels[kSmartLabelCount] = {
    "Available Spare Space Below Threshold:", "Temperature Warning:", "NVM Subsystem Reliability Degradation:",
    "Read Only Mode:", "Volatile Memory Backup Device Failure:", "Percentage Used:", "Power On Hours:",
};

std::string withoutLineEnd(const std::string& text) {
  if (!text.empty() && text.back() == '\n') return text.substr(0, text.size() - 1);
  return text;
}

std::vector<std::string> tokens(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    // Trailing blanks leave start equal to i at the end of the line; the test keeps an empty token
    // out.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

std::vector<std::string> adapterNames(const std::vector<std::string>& chunks) {
  std::vector<std::string> names;
  for (const std::string& word : chunks) {
    if (word.find("vmhba") == std::string::npos) continue;
    // The line end is removed for the check only. The name is returned with it, so "vmhba2\n"
    // stays as it is and whoever builds a command must strip it.
    if (!qexCommandText::isPlainIdentifier(withoutLineEnd(word))) {
      QEX_LOG_WARNING(kTag, "Skipping NVMe instance with an unexpected name: %s",
                      qexDeviceText::forLog(word).c_str());
      continue;
    }
    names.push_back(word);
  }
  return names;
}

bool listingHasHeader(const std::vector<std::string>& chunks) {
  for (const std::string& chunk : chunks) {
    // The whole trimmed word must match; an error text that merely mentions HBA does not pass as a
    // header.
    if (trimmed(chunk) == "HBA") return true;
  }
  return false;
}

bool isNamespaceName(const std::string& text) {
  // A leading '-' would make the name look like an option to the command that receives it.
  if (text.empty() || text.size() > 255 || text[0] == '-' || text[0] == '.') return false;
  for (char c : text) {
    bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string valueOfKey(const std::vector<std::string>& lines, const std::string& key) {
  for (const std::string& line : lines) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Only the first colon splits the line, so a value may hold colons itself. The first line with
    // the key decides, even if its value is empty.
    if (trimmed(line.substr(0, colon)) == key) return trimmed(line.substr(colon + 1));
  }
  return "";
}

std::string subsystemVendorId(const std::string& joined) {
  std::string value = qexUtils::getValueByRegexFromLocalcli(joined, ",PCISSVID: 0x[A-Za-z0-9]{4}");
  // Six characters are taken as "0x" plus the ID, so "0x144d" becomes "144d"; a value that already
  // has four passes unchanged, and other lengths give "".
  if (value.size() == 6) value = value.substr(2);
  return value.size() == 4 ? value : "";
}

std::string pciAddressFromAlias(const std::vector<std::string>& lines, bool& headerFound) {
  std::string address;
  headerFound = !lines.empty() && lines[0].find("Alias") != std::string::npos;
  if (!headerFound) return address;
  // Starts at the third line, so the header and the line below it are never searched for an
  // address.
  for (size_t i = 2; i < lines.size(); ++i) {
    for (const std::string& token : tokens(lines[i])) {
      if (isAliasAddress(token)) address = token;
    }
  }
  return address;
}

int namespaceNames(const std::vector<std::string>& lines, const std::string& adapter,
                   std::vector<std::string>& names) {
  int count = 0;
  for (const std::string& line : lines) {
    if (line.find("-----") != std::string::npos || line.find("Namespace ID") != std::string::npos) continue;
    std::vector<std::string> parts = tokens(line);
    // Counted before the name is checked, so the result can be larger than the number of names
    // appended.
    ++count;
    if (parts.size() < 3) {
      QEX_LOG_DEBUG(kTag, "Device Name missing for Namespace ID : %s", parts.empty() ? "" : parts[0].c_str());
      continue;
    }
    if (!isNamespaceName(parts[2])) {
      QEX_LOG_WARNING(kTag, "Skipping namespace of %s with an unexpected name: %s", adapter.c_str(),
                      qexDeviceText::forLog(parts[2]).c_str());
      continue;
    }
    names.push_back(parts[2]);
  }
  return count;
}

std::vector<std::string> capacityTokens(const std::vector<std::string>& lines, const std::string& device) {
  if (device.empty()) return {};
  for (const std::string& line : lines) {
    size_t start = 0;
    while (start < line.size() && isBlank(line[start])) ++start;
    if (line.compare(start, device.size(), device) != 0) continue;
    size_t end = start + device.size();
    // A matching prefix is not enough: when looking for "disk1", a line for "disk10" is passed
    // over because the name goes on after the match.
    if (end < line.size() && !isBlank(line[end])) continue;
    return tokens(line);
  }
  return {};
}

int64_t leadingNumber(const std::string& value) {
  const char* text = value.c_str();
  // strtoll does not clear errno on success, so an ERANGE left by an earlier call would otherwise
  // turn a good number into 0.
  errno = 0;
  char* end = nullptr;
  long long number = std::strtoll(text, &end, 10);
  // Text after the number is ignored: "512 B" gives 512, while "B 512" gives 0.
  if (end == text || errno == ERANGE) return 0;
  return number;
}

int64_t smartCounter(const std::string& value) {
  size_t at = 0;
  while (at < value.size() && isBlank(value[at])) ++at;
  const bool hex = value.compare(at, 2, "0x") == 0 || value.compare(at, 2, "0X") == 0;
  // Hexadecimal needs its own path, since base 10 would stop at the 'x' and read "0x4e91" as 0
  // instead of 20113.
  if (!hex) return leadingNumber(value);
  const char* digits = value.c_str() + at + 2;
  // strtoull itself would skip blanks and accept a sign here, so "0x-1" would wrap to a huge
  // value; asking for a hexadecimal digit first rules that out.
  if (!std::isxdigit(static_cast<unsigned char>(*digits))) return 0;
  errno = 0;
  char* end = nullptr;
  unsigned long long number = std::strtoull(digits, &end, 16);
  if (errno == ERANGE || number > static_cast<unsigned long long>(INT64_MAX)) return 0;
  return static_cast<int64_t>(number);
}

bool namespaceBytes(const std::vector<std::string>& capacityLine, int64_t& bytes) {
  if (capacityLine.size() < 4) return false;
  // Tokens 2 and 3 are the block size and block count: 512 and 3750748848 give 1920383410176
  // bytes. A token that is not a number reads as 0 and yields a capacity of 0 with true, not a
  // failure.
  int64_t blockSize = leadingNumber(capacityLine[2]);
  int64_t blockCount = leadingNumber(capacityLine[3]);
  if (blockSize > INT32_MAX || blockSize < 0 || blockCount < 0) {
    QEX_LOG_WARNING(kTag, "Ignoring namespace %s: block size %lld, block count %lld", capacityLine[0].c_str(),
                    static_cast<long long>(blockSize), static_cast<long long>(blockCount));
    return false;
  }
  int64_t product = 0;
  // The product goes to a local first, so bytes keeps its old value on failure.
  if (__builtin_mul_overflow(blockSize, blockCount, &product)) {
    QEX_LOG_WARNING(kTag, "Ignoring namespace %s: its capacity does not fit in 64 bits", capacityLine[0].c_str());
    return false;
  }
  bytes = product;
  return true;
}

bool addCapacity(int64_t& total, int64_t bytes) {
  int64_t sum = 0;
  if (__builtin_add_overflow(total, bytes, &sum)) {
    QEX_LOG_WARNING(kTag, "%s", "Ignoring a namespace: the total capacity does not fit in 64 bits");
    return false;
  }
  total = sum;
  return true;
}

bool smartValues(const std::string& joined, std::vector<std::string>& values) {
  // Clears results of an earlier call and guarantees seven entries, so the indexes below are
  // valid.
  values.assign(kSmartLabelCount, "");
  bool found = false;
  for (int i = 0; i < kSmartLabelCount; ++i) {
    // The comma ties the label to the start of a field, so a longer label that ends in the same
    // words does not match. The value stops at the first blank.
    values[i] = qexUtils::getValueByRegexFromLocalcli(joined, std::string(",") + kSmartLabels[i] + " \\S+");
    // One value is enough for success; the labels that are missing stay "".
    found = found || !values[i].empty();
  }
  return found;
}

void setSmartReading(const std::string& serialNumber, const std::vector<std::string>& values,
                     qexNvmeSmartInfo& reading) {
  // A list that is too short reads as "" beyond its end, which gives false flags and zero
  // counters.
  auto value = [&values](int i) { return static_cast<size_t>(i) < values.size() ? values[i] : std::string(); };
  qexNvmeSmartInfo fresh;
  fresh.serialNumber = serialNumber;
  fresh.availableSpareBelowThreshold = isTrue(value(0));
  fresh.temperatureWarning = isTrue(value(1));
  fresh.reliabilityDegraded = isTrue(value(2));
  fresh.readOnlyMode = isTrue(value(3));
  fresh.volatileMemoryBackupFailed = isTrue(value(4));
  fresh.percentageUsed = smartCounter(value(5));
  fresh.powerOnHours = smartCounter(value(6));
  fresh.status.serialNumber = serialNumber;
  // Runs after the five flags are set, because the status is computed from them; the finished
  // reading then replaces the old one whole, leaving no field from before.
  deriveStatus(fresh);
  reading = fresh;
}

}  // namespace qexNvmeToolOutput
