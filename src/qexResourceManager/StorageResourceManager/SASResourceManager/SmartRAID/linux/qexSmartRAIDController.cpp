/*
 * Claims PCI devices that belong to the SmartRAID family and reports the identity, firmware,
 * health and location of each as an inventory record. claimDevice creates the controller object
 * and ties it to the library's metadata record, through which later calls reach the hardware.
 * discoverInventory then refreshes the object's own inventory copy under controllerMutex and hands
 * it out; once the controller is being removed, it hands out the last known copy instead.
 * refreshCDA re-initializes the library handle kept in the same metadata.
 */
#include "qexSmartRAIDController.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "PCIeManufacturerResolver.h"
#include "SASResourceManager.h"
#include "qexLog.h"
#include "qexPhysLocFactory.h"
#include "qexStorageCoreInterface.h"
#include "qexStorageHelpers.h"
#include "qexStorageTables.h"
#include "qexUtils.h"

namespace {

constexpr const char* kTag = "STOR_SR";
using Lock = std::lock_guard<std::recursive_mutex>;

unsigned long addressOf(const void* object) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object)); }

}  // namespace

// The return value says whether the device belongs to this family, and out whether there is an
// object for it. Out of memory gives true with a null pointer, so a caller has to check both.
bool qexSmartRAIDController::claimDevice(uint32_t chipsetID, uint32_t boardID, std::string& pciLocation,
                                         bool firstPass, void* metadata, qexStorageController** out) {
  *out = nullptr;
  if (getStorageControllerModel(chipsetID, boardID, QEX_FAMILY_SMARTRAID) == nullptr) return false;
  qexSmartRAIDController* controller = new (std::nothrow) qexSmartRAIDController();
  if (controller == nullptr) {
    QEX_LOG_ERROR(kTag, "Out of memory!");
    return true;
  }
  controller->chipsetID = chipsetID;
  controller->boardID = boardID;
  controller->familyFlags = QEX_FAMILY_SMARTRAID;
  controller->pciLocation = pciLocation;
  controller->foundOnFirstDiscoveryPass = firstPass;
  auto* record = static_cast<SCI_CONTROLLER_METADATA*>(metadata);
  // A reference is taken only on a record that is not being removed, and metadataReference
  // remembers this so that the destructor releases exactly what was acquired.
  if (record && !record->isRemoving()) {
    record->acquire();
    controller->metadataReference = true;
  }
  controller->controllerMetadata = record;
  QEX_LOG_DEBUG(kTag, "Claimed SmartRAID controller [%s 0x%x 0x%x].", pciLocation.c_str(), chipsetID, boardID);
  *out = controller;
  return true;
}

qexSmartRAIDController::~qexSmartRAIDController() {
  if (controllerMetadata && metadataReference) controllerMetadata->release();
  controllerMetadata = nullptr;
}

// The library writes the location in decimal, while the rest of the code uses the hexadecimal PCI
// form: "0:36:0.0" becomes "0000:24:00.0". On failure out is left unchanged, and fieldsRead tells
// the caller's log how far the parsing got.
bool qexSmartRAIDController::formatPciLocation(const std::string& libraryText, std::string& out, int& fieldsRead) {
  unsigned long domain = 0, bus = 0, device = 0, function = 0;
  fieldsRead = std::sscanf(libraryText.c_str(), "%lu:%lu:%lu.%lu", &domain, &bus, &device, &function);
  // These are the PCI limits: 16 bits of domain, 8 of bus, 5 of device and 3 of function. They
  // also keep each number within its fixed width in the output.
  if (fieldsRead != 4 || domain > 0xFFFF || bus > 255 || device > 31 || function > 7) return false;
  char buffer[50];
  std::snprintf(buffer, sizeof buffer, "%04lx:%02lx:%02lx.%lx", domain, bus, device, function);
  out = buffer;
  return true;
}

// A location that cannot be parsed is only logged, and the previous pciLocation stays in use. The
// chipset and board IDs are updated here because discoverInventory looks up the model and part
// number with them next.
void qexSmartRAIDController::refreshIdentity(SCI_CONTROLLER_METADATA* metadata) {
  inventory.setSerialNumber(metadata->serialNumber);
  std::string location;
  int fields = 0;
  if (formatPciLocation(metadata->pciLocation, location, fields)) {
    pciLocation = location;
    QEX_LOG_DEBUG(kTag, "PCI location of controller with SN [%s]: [%s] (%d)", metadata->serialNumber.c_str(),
                  pciLocation.c_str(), static_cast<int>(pciLocation.size()));
  } else {
    QEX_LOG_WARNING(kTag, "Failed to process PCI location from library. (%s, %d)", metadata->pciLocation.c_str(),
                    fields);
  }
  chipsetID = metadata->chipsetID;
  boardID = metadata->boardID;
  inventory.setChipsetID(getChipsetID());
  inventory.setBoardID(getBoardID());
}

std::string qexSmartRAIDController::readFirmwareVersion(void* cda) {
  qexStorageCoreInterface* sci = qexStorageCoreInterface::getInstance();
  // Zero-filled, so the text is empty if the library writes nothing; the last byte is set again
  // after the call in case the library fills the whole buffer.
  char version[33] = {};
  sci->SA_GetControllerFirmwareVersion(cda, version, sizeof version);
  version[sizeof version - 1] = '\0';
  // Version "1.98" with build number 0 gives "1.98-0".
  return std::string(version) + "-" + std::to_string(sci->SA_GetControllerFirmwareBuildNumber(cda));
}

// Returns 0 with info filled in, or -1 with info untouched when there is no metadata. In
// SASResourceManager::gatherFromController a negative result leaves this controller out of the
// build.
int32_t qexSmartRAIDController::discoverInventory(qexStorageControllerInfo& info) {
  Lock guard(controllerMutex);
  // Tested before the metadata is fetched, so a controller under removal is still reported without
  // any library call.
  if (removing.load()) {
    QEX_LOG_DEBUG(kTag, "%s: Return last known inventory for removed controller.", pciLocation.c_str());
    info = inventory;
    return 0;
  }
  SCI_CONTROLLER_METADATA* metadata = getControllerMetadata();
  if (metadata == nullptr) {
    QEX_LOG_WARNING(kTag, "Invalid metadata for SmartRAID controller 0x%lX.", addressOf(this));
    return -1;
  }
  // Saved before anything is refreshed, for the firmware comparison at the end.
  previousInventory = inventory;
  refreshIdentity(metadata);
  const char* model = getStorageControllerModel(chipsetID, boardID, 0xFF);
  inventory.setModel(model ? model : "");
  QEX_LOG_DEBUG(kTag, "Controller Model: %s", inventory.getModel().c_str());
  inventory.setPartNumber(getHBAPartNumber(chipsetID, boardID));
  inventory.setProtocol("SAS/SATA");
  // Starts from the manufacturer already stored, so that value is kept if the resolver does not
  // change it.
  std::string vendor, manufacturer = inventory.getManufacturer();
  getControllerVendorID(boardID, vendor);
  PCIeManufacturerResolver().fetchManufacturer(pciLocation, vendor, manufacturer);
  inventory.setManufacturer(manufacturer);
  inventory.setFirmwareVersion(readFirmwareVersion(metadata->cda));
  uint32_t status = qexStorageCoreInterface::getInstance()->SA_GetControllerStatusInfo(metadata->cda);
  // Both start as unknown, so they hold defined values even if the conversion sets neither.
  QEX_RESOURCE_STATE state = QEX_STATE_UNKNOWN;
  QEX_RESOURCE_HEALTH health = QEX_HEALTH_UNKNOWN;
  sciControllerStatusToQEXStatus(status, state, health);
  inventory.setState(state);
  inventory.setHealth(health);
  inventory.setPhysicalLocation(qexPhysLocFactory::getPhysLocInterface()->getPhysLocForPCIDevice(pciLocation));
  std::string description = "PCI " + pciLocation;
  std::string geoID = qexUtils::getGeoIDStr(pciLocation);
  // With a geo ID the description reads like "PCI 0000:24:00.0 r001u01p0i03"; without one it ends
  // after the PCI location.
  if (!geoID.empty() && geoID != "NotAvailable") description += " " + geoID;
  inventory.setDescription(description);
  QEX_LOG_DEBUG(kTag, "pciloc=[%s] phyloc=[%s] Description=[%s]", pciLocation.c_str(),
                inventory.getPhysicalLocation().c_str(), description.c_str());
  QEX_LOG_DEBUG(kTag,
                "SmartRAID controller [%s] with SN [%s] @ [%s]: PL=[%s] FW Version=[%s] PN=[%s]; StatusInfo=[0x%08x] "
                "Status=[%s] Health=[%s]",
                inventory.getModel().c_str(), inventory.getSerialNumber().c_str(), pciLocation.c_str(),
                inventory.getPhysicalLocation().c_str(), inventory.getFirmwareVersion().c_str(),
                inventory.getPartNumber().c_str(), status, qexResourceStateMap[state], qexResourceHealthMap[health]);
  // A changed firmware version asks the manager for an inventory push. In the first run the
  // comparison is with the record's initial version, so filling it in can count as a change too.
  if (inventory.getFirmwareVersion() != previousInventory.getFirmwareVersion())
    SASResourceManager::sendInventorytToRMCOnCacheBuild();
  info = inventory;
  return 0;
}

void qexSmartRAIDController::refreshCDA() {
  SCI_CONTROLLER_METADATA* metadata = getControllerMetadata();
  if (metadata == nullptr) {
    QEX_LOG_WARNING(kTag, "Invalid metadata for SmartRAID controller 0x%lX.", addressOf(this));
    return;
  }
  // A result of 1 counts as success; anything else is logged and not reported to the caller.
  unsigned short ret = qexStorageCoreInterface::getInstance()->SA_ReInitializeCDA(metadata->cda);
  if (ret != 1)
    QEX_LOG_WARNING(kTag, "Failed to re-initialize CDA for controller with SN [%s]. (ret: 0x%hx)",
                    metadata->serialNumber.c_str(), ret);
}
