/*
 * Answers physical location questions for a layout whose GeoIDs split into four fields, and adds
 * the answers for chassis drive bays and storage backplanes. The base class receives the layout
 * table and the library path, while the overrides fill a record and log an encoding or its
 * failure. Both public answers check the controller address and their numbers, split the GeoID
 * into text parts and hand these to physlocEncode. Each failed check ends in UnknownLocation.
 */
#include "qexQJPhysLocInterface.h"

#include <utility>

#include "qexLog.h"

namespace {

const char kTag[] = "QJPL_INTF";

// Location kinds of libgeoloc1 that only this layout's own answers use.
const physloc_type_t kDriveBay = PHYSLOC1_DRIVE_BAY;
const physloc_type_t kStorageBackplane = PHYSLOC1_STORAGE_BACKPLANE;

// The field count must agree with fillLocation and logEncoded, which both use indices 0 to 3 in
// this order.
const qexPhysLocLayout kLayout = {
    kTag,
    4,  // rack, U position, processor, I/O slot
    PHYSLOC1_IO_SLOT,
    PHYSLOC1_CHASSIS_LAN,
    PHYSLOC1_EXTERNAL_DRIVE,
    "u",
};

// Serves both as the highest bay number within a box and as the offset of box 2, so the two cannot
// drift apart.
const int32_t kBaysPerBox = 8;

}  // namespace

// The local static is initialised once even if threads race here, and a constructor that throws
// leaves it to be tried again on the next call. Callers must not delete the returned pointer.
qexQJPhysLocInterface* qexQJPhysLocInterface::getInstance(std::string libraryPath) {
  static qexQJPhysLocInterface instance(libraryPath);
  return &instance;
}

qexPhysLocInterface* __qexQJPhysLocInterface__getInstance(std::string libraryPath) {
  return qexQJPhysLocInterface::getInstance(libraryPath);
}

qexQJPhysLocInterface::qexQJPhysLocInterface(std::string path)
    : qexPlatformPhysLocInterface(std::move(path), kLayout) {}

// The fields must hold at least four values in GeoID order, since they are read by index without a
// size check.
void qexQJPhysLocInterface::fillLocation(__physloc_data_t& record, const std::vector<uint8_t>& fields) const {
  record.rack = fields[0];
  record.u_position = fields[1];
  record.socket = fields[2];
  record.slot = fields[3];
}

void qexQJPhysLocInterface::logEncoded(const std::string& pciAddress, physloc_type_t type,
                                       const std::vector<std::string>& parts, const std::string& extra,
                                       const std::string& result) const {
  QEX_LOG_DEBUG(kTag, "PCI address [%s]: [%d] - {%s, %s, %s, %s, %s} - PL: [%s]", pciAddress.c_str(),
                static_cast<int>(type), parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), parts[3].c_str(),
                extra.c_str(), result.c_str());
}

void qexQJPhysLocInterface::logNotEncoded(const std::string& pciAddress, physloc_rtn_t outcome,
                                          const __physloc_data_t& record, const std::string& extra) const {
  QEX_LOG_DEBUG(kTag, "Failed to encode physical location for PCI address [%s]. (%d) [%hhu, %hhu, %hhu, %hhu, %s]",
                pciAddress.c_str(), static_cast<int>(outcome), record.rack, record.u_position, record.socket,
                record.slot, extra.c_str());
}

std::string qexQJPhysLocInterface::getPhysLocForChassisDriveSlot(std::string pciAddress, int32_t box, int32_t bay) {
  if (!isControllerAddressValid(pciAddress, "Storage")) return UnknownLocation;
  if (bay < 1 || bay > kBaysPerBox) {
    QEX_LOG_DEBUG(kTag, "Invalid internal drive bay # [%d] for chassis drive PL encoding at PCI address [%s].", bay,
                  pciAddress.c_str());
    return UnknownLocation;
  }
  if (box < 1 || box > 2) {
    QEX_LOG_DEBUG(kTag, "Invalid internal box # [%d] for chassis drive PL encoding at PCI address [%s].", box,
                  pciAddress.c_str());
    return UnknownLocation;
  }
  // Box 1 keeps its numbers 1 to 8 and box 2 continues with 9 to 16, so box 2, bay 3 becomes 3 + 8
  // = 11.
  const int32_t chassisBay = box == 1 ? bay : bay + kBaysPerBox;
  QEX_LOG_DEBUG(kTag, "QJ: Box [%d], Bay [%d] => Chassis-wide Bay [%d]", box, bay, chassisBay);
  std::vector<std::string> parts;
  if (!splitGeoID(pciAddress, "chassis drive slot", parts)) return UnknownLocation;
  // The bay takes the slot field; the controller's I/O slot goes to the instance.
  std::string controllerSlot = parts[slotPart()];
  parts[slotPart()] = std::to_string(chassisBay);
  return physlocEncode(pciAddress, parts, kDriveBay, nullptr, controllerSlot);
}

std::string qexQJPhysLocInterface::getPhysLocForChassisStorageBackplane(std::string pciAddress, int32_t box) {
  if (!isControllerAddressValid(pciAddress, "Storage")) return UnknownLocation;
  std::vector<std::string> parts;
  if (!splitGeoID(pciAddress, "storage backplane", parts)) return UnknownLocation;
  if (box < 1 || box > 2) {
    QEX_LOG_DEBUG(kTag, "Invalid box number [%d] for storage backplane connected to PCI address [%s].", box,
                  pciAddress.c_str());
    return UnknownLocation;
  }
  // Unlike a drive bay, the backplane leaves the split parts as they are: the controller's slot
  // stays in its field and only the box number, 1 or 2, is added.
  return physlocEncode(pciAddress, parts, kStorageBackplane, nullptr, std::to_string(box));
}
