// sysfs reads of the generic storage discovery, all below the host root:
// attribute texts, link targets, directory listings and the PCI identity
// of the adapter behind a SCSI host.
#ifndef QEX_SCSI_HOST_SYSFS_H
#define QEX_SCSI_HOST_SYSFS_H

#include <cstdint>
#include <string>
#include <vector>

// Attribute suffixes appended to a SCSI host's sysfs path.
constexpr int QEX_SYSFS_ATTR_COUNT = 16;
extern const char* const sysfs_attr[QEX_SYSFS_ATTR_COUNT];

namespace qexScsiHostSysfs {

enum Attr {
  kDevice = 0, kVendor = 1, kSubsystemDevice = 2, kSubsystemVendor = 3, kBoardTracer = 4,
  kUniqueId = 5, kVersionFw = 6, kVersionBios = 7, kModel = 8, kState = 9, kProcName = 10,
  kFirmwareRevision = 11, kUpSubsystemDevice = 12, kUpSubsystemVendor = 13, kUpVendor = 14,
  kUpDevice = 15,
};

// The path followed by the attribute suffix, at most 255 characters as the
// discovery has always built it.
std::string attrPath(const std::string& path, Attr attr);

// The first line of an attribute file; false when it is unreadable or empty.
bool readText(const std::string& path, std::string& text);

// The target of a symbolic link; false with errno's value in err otherwise.
bool readLink(const std::string& path, std::string& target, int& err);

// The entry names of a directory other than "." and "..", in alphabetical
// order; false when it cannot be listed.
bool listDirectory(const std::string& path, std::vector<std::string>& names);

// A 16-bit hexadecimal ID text ("0x1000", "1000"; blanks around allowed);
// false for anything else.
bool parseHex16(const std::string& text, uint16_t& value);
// The same, read from an ID file; false when it is unreadable or empty too.
bool readHex16(const std::string& path, uint16_t& value);

enum class Identity { Ok, NoFiles, BadFile };

// The adapter's PCI identity for a SCSI host: its four ID files beside the
// host's device or, for hosts below a port directory (AHCI's ataN), one
// directory higher. chipset = device << 16 | vendor, board = subsystem
// device << 16 | subsystem vendor. NoFiles when neither place has a
// readable vendor file; BadFile (badPath names it) when one of the four
// files holds no 16-bit hexadecimal number.
Identity readPciIdentity(const std::string& hostPath, uint32_t& chipsetID, uint32_t& boardID,
                         std::string& badPath);

}  // namespace qexScsiHostSysfs

#endif
