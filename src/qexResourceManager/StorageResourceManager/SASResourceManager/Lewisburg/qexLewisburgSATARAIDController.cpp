/*
 * Registers a controller class that claims devices by their IDs and adapts the generic controller
 * to this chipset. discoverInventory clears portsArranged, and the next computeControllerStatus
 * sorts and trims the ports before the base class works out the status. Drive slots come from the
 * distance between the drive's ATA number and the lowest port number. The mutex has to be
 * recursive, because computeControllerStatus holds it while arrangePorts locks it again.
 */
#include "qexLewisburgSATARAIDController.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qexLewisburgPlatformRules.h"
#include "qexLewisburgPortOrder.h"
#include "qexLog.h"
#include "qexMdadmPlatformVersion.h"
#include "qexRegistryManager.h"
#include "qexStorageHelpers.h"
#include "qexStorageTables.h"
#include "qexUtils.h"

namespace {

constexpr const char* kTag = "STOR_LB";
using Lock = std::lock_guard<std::recursive_mutex>;

const _QEX_STORAGE_CONTROLLER_CLASS_METADATA kRecord = {
    "qexLewisburgSATARAIDController", qexLewisburgSATARAIDController::claimDevice,
    qexLewisburgSATARAIDController::refreshVendorInterfaceCache};
// Stands after kRecord because namespace-scope objects of one file are initialized in order of
// definition.
const qexRegistryManager<_QEX_STORAGE_CONTROLLER_CLASS_METADATA> kRegistration(kRecord);

}  // namespace

bool qexLewisburgSATARAIDController::claimDevice(uint32_t chipset, uint32_t board, std::string& pci, bool firstPass,
                                                 qexStorageController** out) {
  *out = nullptr;
  // The only path that returns false. Running out of memory still returns true with *out null, so
  // a caller has to check both.
  if (getStorageControllerModel(chipset, board, QEX_FAMILY_SATA_RAID, nullptr) == nullptr) return false;
  auto* controller = new (std::nothrow) qexLewisburgSATARAIDController();
  if (controller == nullptr) {
    QEX_LOG_ERROR(kTag, "Out of memory!");
    return true;
  }
  controller->familyFlags = QEX_FAMILY_SATA_RAID;
  controller->chipsetID = chipset;
  controller->boardID = board;
  controller->pciLocation = pci;
  controller->foundOnFirstDiscoveryPass = firstPass;
  QEX_LOG_DEBUG(kTag, "Claimed device [%s 0x%x 0x%x].", pci.c_str(), chipset, board);
  *out = controller;
  return true;
}

void qexLewisburgSATARAIDController::refreshVendorInterfaceCache(ISubject*) {}

int32_t qexLewisburgSATARAIDController::discoverInventory(qexStorageControllerInfo& info) {
  {
    Lock guard(controllerMutex);
    // Cleared before the base class discovers, so that the new ports get arranged again; the lock
    // is released before that discovery starts.
    portsArranged = false;
  }
  int32_t rc = qexStorageController::discoverInventory(info);
  // Set after the base call so that it replaces any protocol stored there, even when rc reports a
  // failure.
  info.setProtocol("SATA");
  return rc;
}

char* qexLewisburgSATARAIDController::discoverFirmwareVersion() {
  std::string version = qexMdadmPlatformVersion::find(getPciLocation());
  // strdup allocates with malloc, so the receiver has to release the text with free; null means no
  // version was found.
  return version.empty() ? nullptr : strdup(version.c_str());
}

size_t qexLewisburgSATARAIDController::getMaxSupportedControllerPorts() {
  size_t max = qexLewisburgPlatformRules::maxControllerPorts(qexUtils::getPlatformFamily());
  if (max == 0)
    QEX_LOG_DEBUG(kTag, "Unable to determine max # supported controller ports due to unrecognized server model.");
  return max;
}

void qexLewisburgSATARAIDController::arrangePorts() {
  Lock guard(controllerMutex);
  std::vector<std::string> names = getPortVector();
  std::vector<qexStorageControllerPortInfo> records = inventory.getControllerPortVector();
  // An unknown family gives 0, which arrange takes as no limit: the ports are sorted but none is
  // dropped.
  qexLewisburgPortOrder::arrange(names, records, getMaxSupportedControllerPorts());
  clearPortList();
  inventory.clearControllerPortList();
  // arrange leaves both lists equally long, so one index serves both and ports stay matched with
  // their records.
  for (size_t i = 0; i < names.size(); i++) {
    addPort(names[i]);
    inventory.addControllerPort(records[i]);
  }
  portsArranged = true;
}

int32_t qexLewisburgSATARAIDController::computeControllerStatus() {
  {
    Lock guard(controllerMutex);
    // Arranges once per discovery; the base class then computes the status from the trimmed list,
    // after the lock is released.
    if (!portsArranged) arrangePorts();
  }
  return qexStorageController::computeControllerStatus();
}

std::string qexLewisburgSATARAIDController::formatControllerEventInfoString(STORAGE_EVENT_INFO_TYPE type) {
  if (type == STORAGE_EVENT_INFO_PORTS_ONLINE) return "All ports of the Intel SATA RAID controller are now online.";
  if (type != STORAGE_EVENT_INFO_CRITICAL) return "";
  size_t ports = getMaxSupportedControllerPorts();
  // On an unknown family the discovered port count is used instead. With 8 ports the text reads
  // "At least 7 of 8 ports".
  if (ports == 0) ports = getInventory().getControllerPortListSize();
  char text[512];
  snprintf(text, sizeof text,
           "At least %zu of %zu ports of the Intel SATA RAID controller have gone offline or will be removed from "
           "the system, or have been in recovery state for >= 60 seconds.",
           ports - 1, ports);
  return text;
}

int qexLewisburgSATARAIDController::getDiskSlotNumberFromATADeviceNumber(qexDiskInfo& drive) {
  Lock guard(controllerMutex);
  const int number = drive.getATADeviceNumber();
  const size_t count = std::min<size_t>(getPortListSize(), inventory.getControllerPortListSize());
  int base = -1;
  bool listed = false;
  for (size_t i = 0; i < count; i++) {
    int port = inventory.getControllerPort(i).getATADeviceNumber();
    // The base is the lowest valid number wherever it stands in the list, so the result does not
    // depend on arrangePorts having run.
    if (port >= 0 && (base < 0 || port < base)) base = port;
    listed = listed || (port >= 0 && port == number);
  }
  // The drive's number must belong to one of these ports; this rejects negative numbers and keeps
  // the offset from falling below 0.
  if (base < 0 || !listed) {
    QEX_LOG_DEBUG(kTag, "Unable to determine disk slot # from ATA device numbers. (%s, %s, %s, %d, %d)",
                  drive.getSerialNumber().c_str(), drive.getModel().c_str(), drive.getOSSCSILink().c_str(), number,
                  base);
    return -1;
  }
  // With ports 3 to 6 and a drive at 5, the base is 3 and the offset 2: bay 3 on the family that
  // counts from 1, bay 2 on the other two.
  const int offset = number - base;
  QEX_LOG_DEBUG(kTag, "Disk %s found @ Offset [%d]; (ATA device number: [%d]; ATA device base: [%d])",
                drive.getSerialNumber().c_str(), offset, number, base);
  return qexLewisburgPlatformRules::slotFromOffset(qexUtils::getPlatformFamily(), offset);
}

int32_t qexLewisburgSATARAIDController::discoverPhysicalDiskSlotNumber(qexDiskInfo& drive) {
  int slot = getDiskSlotNumberFromATADeviceNumber(drive);
  if (slot < 0) {
    // The drive synchronisation compares with exactly this text to recognise a slot it cannot use.
    drive.setSlot("-1");
    return -1;
  }
  drive.setSlot(std::to_string(slot));
  return 0;
}
