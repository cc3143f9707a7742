/*
 * Maps SCSI addresses to node names by reading the links of one class directory in the
 * constructor. Each target goes through parseTarget and then the accept function before it can
 * enter the map. nameOf answers from that map alone, so a device that appears later needs a new
 * object.
 */
#include "qexScsiClassNodes.h"

#include <vector>

#include "qexScsiHostSysfs.h"

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

qexScsiClassNodes::qexScsiClassNodes(const std::string& classPath, const std::string& folder,
                                     bool (*accept)(const std::string&)) {
  std::vector<std::string> entries;
  qexScsiHostSysfs::listDirectory(classPath, entries);
  for (const auto& entry : entries) {
    std::string target, address, name;
    int err = 0;
    if (!qexScsiHostSysfs::readLink(classPath + "/" + entry, target, err)) continue;
    if (!parseTarget(target, folder, address, name) || !accept(name)) continue;
    // The listing's order is not relied on, so a smaller name replaces a stored one. The
    // comparison is by text: sg10 comes before sg9.
    auto it = first.find(address);
    if (it == first.end())
      first.emplace(address, name);
    else if (name < it->second)
      it->second = name;
  }
}

std::string qexScsiClassNodes::nameOf(const std::string& address) const {
  auto it = first.find(address);
  return it == first.end() ? "" : it->second;
}

bool qexScsiClassNodes::parseTarget(const std::string& target, const std::string& folder, std::string& address,
                                    std::string& name) {
  size_t slash = target.rfind('/');
  if (slash == std::string::npos || slash + 1 >= target.size()) return false;
  // The length test keeps the unsigned subtraction from wrapping. For "/2:0:0:0/block/sda" and
  // folder "block", slash is 14, folderAt 9 and addressEnd 8, which gives address "2:0:0:0". A
  // partition's ".../block/sda/sda1" is refused because "block" does not stand directly before the
  // last slash.
  size_t folderAt = slash >= folder.size() ? slash - folder.size() : std::string::npos;
  if (folderAt == std::string::npos || folderAt == 0 || target.compare(folderAt, folder.size(), folder) != 0 ||
      target[folderAt - 1] != '/')
    return false;
  size_t addressEnd = folderAt - 1;
  size_t addressAt = target.rfind('/', addressEnd == 0 ? 0 : addressEnd - 1);
  addressAt = addressAt == std::string::npos ? 0 : addressAt + 1;
  if (addressAt >= addressEnd) return false;
  address = target.substr(addressAt, addressEnd - addressAt);
  name = target.substr(slash + 1);
  return true;
}

bool qexScsiClassNodes::genericName(const std::string& name) { return startsWith(name, "sg"); }

bool qexScsiClassNodes::blockName(const std::string& name) { return startsWith(name, "sd"); }
