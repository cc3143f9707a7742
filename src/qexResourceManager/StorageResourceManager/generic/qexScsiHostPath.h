// What the sysfs paths of SCSI hosts and devices say about them: the PCI
// device nearest to the host, the host number and the ATA port number.
#ifndef QEX_SCSI_HOST_PATH_H
#define QEX_SCSI_HOST_PATH_H

#include <string>

namespace qexScsiHostPath {

// The PCI address ("%04x:%02x:%02x.%x") of the last PCI device directory in
// a sysfs link target, the one nearest to the SCSI host; "" when the target
// runs through none. Only a whole path component of that form counts.
std::string lastPciAddress(const std::string& linkTarget);

// The number behind the first "/host" of a path; -1 when there is none.
int hostNumber(const std::string& path);

// The number behind the first "/ata" of a link target (AHCI ports); -1
// when there is none.
int ataNumber(const std::string& linkTarget);

}  // namespace qexScsiHostPath

#endif
