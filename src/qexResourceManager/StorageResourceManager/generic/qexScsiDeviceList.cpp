/*
 * Reads the SCSI device list and two node classes on first use and keeps each for the object's
 * life. Each has its own once flag, so concurrent first calls read it once and asking for one does
 * not load the others.
 */
#include "qexScsiDeviceList.h"

#include <cerrno>

#include "qexScsiHostSysfs.h"

const char* const qexScsiDeviceList::kPath = "/sys/class/scsi_device/";

void qexScsiDeviceList::read() const {
  std::vector<std::string> names;
  // Cleared so that a failed listing does not report an older error.
  errno = 0;
  ok = qexScsiHostSysfs::listDirectory(kPath, names);
  err = ok ? 0 : errno;
  for (const auto& name : names) {
    qexScsiDeviceEntry e;
    e.name = name;
    e.linked = qexScsiHostSysfs::readLink(std::string(kPath) + name, e.target, e.linkError);
    list.push_back(std::move(e));
  }
}

bool qexScsiDeviceList::listed() const {
  std::call_once(once, [this] { read(); });
  return ok;
}

int qexScsiDeviceList::listError() const {
  // Called to make sure the read has happened, since err means nothing before it.
  listed();
  return err;
}

const std::vector<qexScsiDeviceEntry>& qexScsiDeviceList::entries() const {
  listed();
  return list;
}

const qexScsiClassNodes& qexScsiDeviceList::genericNodes() const {
  std::call_once(genericOnce, [this] {
    generic.reset(new qexScsiClassNodes("/sys/class/scsi_generic", "scsi_generic", qexScsiClassNodes::genericName));
  });
  return *generic;
}

const qexScsiClassNodes& qexScsiDeviceList::blockNodes() const {
  std::call_once(blockOnce,
                 [this] { block.reset(new qexScsiClassNodes("/sys/class/block", "block", qexScsiClassNodes::blockName)); });
  return *block;
}
