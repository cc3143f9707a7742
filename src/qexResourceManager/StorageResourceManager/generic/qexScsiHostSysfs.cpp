/*
 * Reads what sysfs tells about a SCSI host and condenses it into texts, link targets and two
 * packed PCI IDs. Callers build a file name with attrPath and pass it to a reader; access,
 * readlink and scandir get their path through qexHostRoot, so plain /sys paths are expected.
 * readPciIdentity sits on top: it picks one of two folders by its vendor file, then reads four ID
 * files there through readHex16. No state is kept between calls, and failures come back as return
 * values.
 */
#include "qexScsiHostSysfs.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "host_utils.h"
#include "qexHostRoot.h"

// Indexed by Attr, so the order must follow that enum. The last four do not repeat the order of
// the first four: index 12 is the subsystem device two levels up, index 15 the device.
const char* const sysfs_attr[QEX_SYSFS_ATTR_COUNT] = {
    "/device/../device",           "/device/../vendor",
    "/device/../subsystem_device", "/device/../subsystem_vendor",
    "/board_tracer",               "/unique_id",
    "/version_fw",                 "/version_bios",
    "/model",                      "/state",
    "/proc_name",                  "/firmware_revision",
    "/device/../../subsystem_device", "/device/../../subsystem_vendor",
    "/device/../../vendor",        "/device/../../device",
};

namespace qexScsiHostSysfs {
namespace {

constexpr size_t kPathMax = 255;

bool readable(const std::string& path) {
  return access(qexHostRoot::path(path).c_str(), R_OK) == 0;
}

bool hexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// chipset or board half: high << 16 | low, false when a file is bad.
bool pair(const std::string& hostPath, Attr high, Attr low, uint32_t& out, std::string& badPath) {
  uint16_t hi = 0, lo = 0;
  if (!readHex16(attrPath(hostPath, high), hi)) {
    badPath = attrPath(hostPath, high);
    return false;
  }
  if (!readHex16(attrPath(hostPath, low), lo)) {
    badPath = attrPath(hostPath, low);
    return false;
  }
  // Device 0x1234 and vendor 0xABCD give 0x1234ABCD. The cast comes before the shift so that the
  // high half is moved as an unsigned 32-bit value.
  out = (static_cast<uint32_t>(hi) << 16) | lo;
  return true;
}

Identity identityAt(const std::string& hostPath, const Attr (&files)[4], uint32_t& chipsetID,
                    uint32_t& boardID, std::string& badPath) {
  // When the board half fails afterwards, chipsetID has already been overwritten, so both IDs
  // count only on Identity::Ok.
  if (!pair(hostPath, files[0], files[1], chipsetID, badPath)) return Identity::BadFile;
  if (!pair(hostPath, files[2], files[3], boardID, badPath)) return Identity::BadFile;
  return Identity::Ok;
}

}  // namespace

std::string attrPath(const std::string& path, Attr attr) {
  std::string p = path.substr(0, kPathMax);
  p += sysfs_attr[attr];
  // The suffix can be cut as well: a path of 252 characters keeps only the first three of
  // "/state".
  return p.substr(0, kPathMax);
}

bool readText(const std::string& path, std::string& text) {
  char* raw = get_sysfs_str(path.c_str());
  if (raw == nullptr) return false;
  text = raw;
  free(raw);
  return true;
}

bool readLink(const std::string& path, std::string& target, int& err) {
  char buf[256];
  // readlink adds no terminator, hence the byte held back for it. A target longer than 255
  // characters is cut without an error.
  ssize_t n = readlink(qexHostRoot::path(path.substr(0, kPathMax)).c_str(), buf, sizeof buf - 1);
  if (n < 0) {
    err = errno;
    return false;
  }
  buf[n] = '\0';
  target = buf;
  err = 0;
  return true;
}

bool listDirectory(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  struct dirent** list = nullptr;
  int n = scandir(qexHostRoot::path(path).c_str(), &list, file_select, alphasort);
  if (n < 0) return false;
  for (int i = 0; i < n; i++) {
    // scandir allocates each entry and the array separately, so both are freed once the name is
    // copied.
    names.emplace_back(list[i]->d_name);
    free(list[i]);
  }
  free(list);
  return true;
}

bool readHex16(const std::string& path, uint16_t& value) {
  std::string text;
  return readText(path, text) && parseHex16(text, value);
}

bool parseHex16(const std::string& text, uint16_t& value) {
  size_t at = text.find_first_not_of(" \t");
  if (at == std::string::npos) return false;
  if (text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0) at += 2;
  size_t end = at;
  while (end < text.size() && hexDigit(text[end])) end++;
  // Digits are counted, not the value: "0x01000" has five and is refused although it would fit. A
  // bare "0x" has none and is refused too.
  if (end == at || end - at > 4) return false;
  if (text.find_first_not_of(" \t\r", end) != std::string::npos) return false;
  value = static_cast<uint16_t>(std::strtoul(text.substr(at, end - at).c_str(), nullptr, 16));
  return true;
}

Identity readPciIdentity(const std::string& hostPath, uint32_t& chipsetID, uint32_t& boardID,
                         std::string& badPath) {
  static const Attr beside[4] = {kDevice, kVendor, kSubsystemDevice, kSubsystemVendor};
  static const Attr above[4] = {kUpDevice, kUpVendor, kUpSubsystemDevice, kUpSubsystemVendor};
  // The vendor file alone decides the place. Once it is readable here, a bad file among the four
  // ends in BadFile and the higher folder is not tried.
  if (readable(attrPath(hostPath, kVendor)))
    return identityAt(hostPath, beside, chipsetID, boardID, badPath);
  if (readable(attrPath(hostPath, kUpVendor)))
    return identityAt(hostPath, above, chipsetID, boardID, badPath);
  return Identity::NoFiles;
}

}  // namespace qexScsiHostSysfs
