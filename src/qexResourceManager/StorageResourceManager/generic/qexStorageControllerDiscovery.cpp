// Generic SAS/SATA controller discovery: the claim of a plain host bus
// adapter, its controller record and the state of each of its SCSI hosts.
#include <cstdlib>
#include <cstring>
#include <new>

#include "PCIeManufacturerResolver.h"
#include "qexStorageNotifier.h"
#include "qexControllerStatusRule.h"
#include "qexDeviceText.h"
#include "qexLog.h"
#include "qexMonotonicCondition.h"
#include "qexPhysLocFactory.h"
#include "qexPortStatusRule.h"
#include "qexScsiHostPath.h"
#include "qexScsiHostSysfs.h"
#include "qexStorageController.h"
#include "qexStorageHelpers.h"
#include "qexUtils.h"

namespace {

constexpr const char* kTag = "STOR_CTLR";
using Lock = std::lock_guard<std::recursive_mutex>;
using qexScsiHostSysfs::attrPath;

// The text of an attribute of a port, newly allocated for callers that free
// it; null when it is unreadable.
char* portAttribute(const std::string& port, qexScsiHostSysfs::Attr attr, const char* what) {
  std::string path = attrPath(port, attr);
  std::string text;
  if (!qexScsiHostSysfs::readText(path, text)) return nullptr;
  QEX_LOG_INFO(kTag, "%s: SCSI HOST HBA %s: %s", path.c_str(), what, qexDeviceText::forLog(text).c_str());
  // The copy comes from strdup and must be released with free, which takeText does for the
  // firmware and serial number texts.
  return strdup(text.c_str());
}

// Takes ownership of the text and frees it; null becomes an empty string, so an unreadable
// attribute is stored as "".
std::string takeText(char* text) {
  if (text == nullptr) return "";
  std::string s = text;
  free(text);
  return s;
}

// One port record per SCSI host, each keeping the recovery timestamp of the
// record stored for the same host path.
void refreshPortRecords(qexStorageController& c, qexStorageControllerInfo& inventory) {
  // Copied before the list is cleared, because the old records are the only source of the recovery
  // timestamps carried over below.
  std::vector<qexStorageControllerPortInfo> kept = inventory.getControllerPortVector();
  inventory.clearControllerPortList();
  for (uint64_t i = 0; i < c.getPortListSize(); i++) {
    qexStorageControllerPortInfo port;
    port.setOSInstanceName(c.getPort(i));
    for (const auto& k : kept)
      if (k.getOSInstanceName() == port.getOSInstanceName())
        port.setLastRecoveryTimestamp(k.getLastRecoveryTimestamp());
    std::string driver;
    // Without a readable proc_name file the new record keeps its default driver name; the old
    // record's name is not carried over.
    if (qexScsiHostSysfs::readText(attrPath(port.getOSInstanceName(), qexScsiHostSysfs::kProcName), driver))
      port.setDriverName(driver);
    // Has to follow the timestamp copy above: the status rule measures the recovery time from the
    // timestamp it finds in the port.
    c.discoverControllerPortStatus(port);
    port.setATADeviceNumber(c.getATADeviceNumberForControllerPort(i));
    inventory.addControllerPort(port);
  }
}

void refreshLocation(const std::string& pciLocation, qexStorageControllerInfo& inventory) {
  std::string location = qexPhysLocFactory::getPhysLocInterface()->getPhysLocForPCIDevice(pciLocation);
  std::string description = "PCI " + pciLocation;
  std::string geoID = qexUtils::getGeoIDStr(pciLocation);
  // Without a usable geographic ID the description is just the address, such as "PCI
  // 0000:3b:00.0"; otherwise the ID follows after a blank.
  if (!geoID.empty() && geoID != "NotAvailable") description += " " + geoID;
  inventory.setPhysicalLocation(location);
  inventory.setDescription(description);
  QEX_LOG_DEBUG(kTag, "pciloc=[%s] phyloc=[%s] Description=[%s]", pciLocation.c_str(), location.c_str(),
                description.c_str());
}

}  // namespace

bool qexStorageController::claimDevice(uint32_t chipset, uint32_t board, std::string& pci, bool firstPass,
                                       qexStorageController** out) {
  *out = nullptr;
  uint8_t flags = 0;
  // The model table decides the claim. An unknown chipset and board pair returns false with *out
  // null; a known one also fills the family flags kept in the controller below.
  if (getStorageControllerModel(chipset, board, 255, &flags) == nullptr) return false;
  auto* controller = new (std::nothrow) qexStorageController();
  if (controller == nullptr) {
    QEX_LOG_ERROR(kTag, "Out of memory!");
    // The device counts as claimed although no controller exists, so a caller has to check *out
    // even when the result is true.
    return true;
  }
  controller->chipsetID = chipset;
  controller->boardID = board;
  controller->familyFlags = flags;
  controller->pciLocation = pci;
  controller->foundOnFirstDiscoveryPass = firstPass;
  QEX_LOG_DEBUG(kTag, "Claimed device [%s 0x%x 0x%x].", pci.c_str(), chipset, board);
  *out = controller;
  return true;
}

bool qexStorageController::isMatchingController(uint32_t chipset, uint32_t board, const char* pci,
                                                const char*) {
  // The null test has to come before the comparison, since comparing a std::string with a null
  // pointer is undefined. The fourth argument plays no part in the match.
  return getChipsetID() == chipset && getBoardID() == board && pci != nullptr && getPciLocation() == pci;
}

int32_t qexStorageController::discoverInventory(qexStorageControllerInfo& out) {
  // The mutex is recursive because refreshPortRecords calls back into
  // getATADeviceNumberForControllerPort, which locks it again on the same thread.
  Lock guard(controllerMutex);
  QEX_LOG_DEBUG(kTag, "Gathering inventory for controller @ %s [0x%X, 0x%X] [%d].", pciLocation.c_str(),
                chipsetID, boardID, removing.load() ? 1 : 0);
  // A controller being removed is no longer read: the caller gets the stored inventory, and
  // neither events nor notifications are raised.
  if (removing.load()) {
    QEX_LOG_DEBUG(kTag, "%s: Return last known inventory for removed controller.", pciLocation.c_str());
    out = inventory;
    return 0;
  }
  // Kept before the setters below overwrite the inventory in place; the firmware comparison
  // further down needs the old values.
  previousInventory = inventory;
  inventory.setChipsetID(getChipsetID());
  inventory.setBoardID(getBoardID());
  const char* model = getStorageControllerModel(chipsetID, boardID, 255);
  inventory.setModel(model ? model : "");
  inventory.setFirmwareVersion(takeText(discoverFirmwareVersion()));
  inventory.setSerialNumber(takeText(discoverSerialNumber()));
  std::string manufacturer;
  discoverManufacturer(manufacturer);
  inventory.setManufacturer(manufacturer);
  inventory.setPartNumber(getHBAPartNumber(chipsetID, boardID));
  inventory.setProtocol("SAS/SATA");
  refreshPortRecords(*this, inventory);
  computeControllerStatus();
  refreshLocation(pciLocation, inventory);
  // Status events are generated here only when events are enabled and the by-class flag is clear.
  if ((eventFlags & QEX_EVENTS_ENABLED) && !(eventFlags & QEX_EVENTS_CONTROLLER_BY_CLASS))
    generateEventOnStatusChange();
  // A firmware text that becomes unreadable also counts as a change, since it is stored as "":
  // going from "16.00" to "" sends the inventory once, and the next equal pass does not.
  if (inventory.getFirmwareVersion() != previousInventory.getFirmwareVersion())
    qexStorageNotifier::sendInventorytToRMCOnCacheBuild();
  // Moved up to the new state only after the comparisons, so that they see the values of the pass
  // before.
  previousInventory = inventory;
  out = inventory;
  return 0;
}

int32_t qexStorageController::getHostNumberForControllerPort(uint64_t index) {
  Lock guard(controllerMutex);
  // A port path such as /sys/class/scsi_host/host3 gives 3: "/host" does not match inside
  // "scsi_host", where an underscore comes before the word.
  return qexScsiHostPath::hostNumber(getPort(index));
}

int32_t qexStorageController::getATADeviceNumberForControllerPort(uint64_t index) {
  Lock guard(controllerMutex);
  std::string path = getPort(index), target;
  int err = 0;
  // The ATA number is not in the port's own path but in its link target, where a component such as
  // ata5 gives 5. A failed read and a target without such a component both return -1 and differ
  // only in the log.
  if (!qexScsiHostSysfs::readLink(path, target, err)) {
    QEX_LOG_DEBUG(kTag, "Unable to determine ATA port number for %s. readlink failed! (%d)", path.c_str(), err);
    return -1;
  }
  int number = qexScsiHostPath::ataNumber(target);
  if (number < 0) QEX_LOG_DEBUG(kTag, "No ATA device number found for %s (%s).", path.c_str(), target.c_str());
  return number;
}

char* qexStorageController::discoverSerialNumber() {
  // The first port stands for the whole adapter, here and for the firmware version; without ports
  // there is no file to read and the result is null.
  if (getPortListSize() == 0) return nullptr;
  return portAttribute(getPort(0), qexScsiHostSysfs::kBoardTracer, "Board Tracer");
}

char* qexStorageController::discoverFirmwareVersion() {
  if (getPortListSize() == 0) return nullptr;
  return portAttribute(getPort(0), qexScsiHostSysfs::kFirmwareRevision, "Firmware");
}

void qexStorageController::discoverManufacturer(std::string& manufacturer) {
  std::string subVendor;
  // The resolver also returns the subsystem vendor, which is dropped here.
  PCIeManufacturerResolver().fetchManufacturer(getPciLocation(), subVendor, manufacturer);
}

int32_t qexStorageController::discoverControllerPortStatus(qexStorageControllerPortInfo& port) {
  std::string path = port.getOSInstanceName(), text;
  // An unreadable state file is passed on as null rather than as an empty text, leaving the
  // verdict to qexPortStatusRule.
  bool readable = qexScsiHostSysfs::readText(attrPath(path, qexScsiHostSysfs::kState), text);
  // Timed on the monotonic clock: a wall clock set back must not keep a port
  // in its grace period, nor one set forth cut it short.
  auto r = qexPortStatusRule::fromStateText(readable ? text.c_str() : nullptr, port.getLastRecoveryTimestamp(),
                                            qexMonotonicCondition::nowSeconds());
  if (r.note == qexPortStatusRule::RecoveryNote::Entered)
    QEX_LOG_DEBUG(kTag, "Controller port [%s] went into recovery mode.", path.c_str());
  if (r.note == qexPortStatusRule::RecoveryNote::Lasting)
    QEX_LOG_DEBUG(kTag, "Controller port [%s] in recovery mode for atleast 60 seconds.", path.c_str());
  port.setState(static_cast<QEX_RESOURCE_STATE>(r.state));
  port.setHealth(static_cast<QEX_RESOURCE_HEALTH>(r.health));
  // Written back so that the next refresh can carry it over; without it a lasting recovery would
  // look newly entered on each pass.
  port.setLastRecoveryTimestamp(r.recoveryTimestamp);
  return 0;
}
