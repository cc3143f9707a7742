// One listing of /sys/class/scsi_device/ with every entry's link target,
// shared by the drive walks of one cache build: the folder is listed and
// each link read once per build, not once per controller. Read on first use.
// So are the listings of the SCSI generic and block device classes, by
// which the walks find each drive's nodes.
#ifndef QEX_SCSI_DEVICE_LIST_H
#define QEX_SCSI_DEVICE_LIST_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qexScsiClassNodes.h"

struct qexScsiDeviceEntry {
  std::string name;    // host:channel:target:lun
  bool linked = false; // the link target could be read
  int linkError = 0;   // errno of a failed read
  std::string target;
};

class qexScsiDeviceList {
 public:
  qexScsiDeviceList() = default;
  qexScsiDeviceList(const qexScsiDeviceList&) = delete;
  qexScsiDeviceList& operator=(const qexScsiDeviceList&) = delete;

  // False (listError holds errno) when the folder could not be listed.
  bool listed() const;
  int listError() const;
  // In alphabetical order of the names.
  const std::vector<qexScsiDeviceEntry>& entries() const;

  // The SCSI generic and block device names of each SCSI address, from
  // /sys/class/scsi_generic and /sys/class/block.
  const qexScsiClassNodes& genericNodes() const;
  const qexScsiClassNodes& blockNodes() const;

  static const char* const kPath;

 private:
  void read() const;
  mutable std::once_flag once, genericOnce, blockOnce;
  mutable std::unique_ptr<qexScsiClassNodes> generic, block;
  mutable bool ok = false;
  mutable int err = 0;
  mutable std::vector<qexScsiDeviceEntry> list;
};

#endif
