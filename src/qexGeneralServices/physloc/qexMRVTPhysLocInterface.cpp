/*
 * Supplies the parts of physical-location encoding that are specific to a three-part GeoID layout:
 * rack, U position and I/O slot. The layout constant is handed to the base class, which binds the
 * library, splits the GeoID and runs the encode step. That step calls back here, first to fill the
 * record and then to log the outcome. The drive-slot and backplane answers check the address,
 * split the GeoID and go through the same encode step.
 */
#include "qexMRVTPhysLocInterface.h"

#include <utility>

#include "qexLog.h"

namespace {

const char kTag[] = "MRVTPL_INTF";

// Location kinds of libgeoloc2 that only this layout's own answers use.
const physloc_type_t kDriveSlot = PHYSLOC2_DRIVE_SLOT;
const physloc_type_t kChassisDiskAssembly = PHYSLOC2_CHASSIS_DISK_ASSEMBLY;

const qexPhysLocLayout kLayout = {
    kTag,
    3,  // rack, U position, I/O slot
    PHYSLOC2_PCIE_SLOT,
    PHYSLOC2_CHASSIS_LAN,
    PHYSLOC2_EXTERNAL_DRIVE,
    "i",
};

// Inclusive bound: bay 3 is accepted, bay 4 gives the unknown location.
const int32_t kLastDriveBay = 3;

}  // namespace

// When the constructor throws, the static stays unconstructed, so the next call tries again with
// its own path.
qexMRVTPhysLocInterface* qexMRVTPhysLocInterface::getInstance(std::string libraryPath) {
  static qexMRVTPhysLocInterface instance(libraryPath);
  return &instance;
}

// Returns the base pointer because a function returning the derived pointer does not convert to
// the factory's GetInstanceFunction type.
qexPhysLocInterface* __qexMRVTPhysLocInterface__getInstance(std::string libraryPath) {
  return qexMRVTPhysLocInterface::getInstance(libraryPath);
}

qexMRVTPhysLocInterface::qexMRVTPhysLocInterface(std::string path)
    : qexPlatformPhysLocInterface(std::move(path), kLayout) {}

// The three indexes rely on fillRecord, which sizes fields to the layout's part count before this
// call.
void qexMRVTPhysLocInterface::fillLocation(__physloc_data_t& record, const std::vector<uint8_t>& fields) const {
  // The socket stays unset: libgeoloc2 derives it from the I/O slot.
  record.rack = fields[0];
  record.u_position = fields[1];
  record.slot = fields[2];
}

void qexMRVTPhysLocInterface::logEncoded(const std::string& pciAddress, physloc_type_t type,
                                         const std::vector<std::string>& parts, const std::string& extra,
                                         const std::string& result) const {
  QEX_LOG_DEBUG(kTag, "PCI address [%s]: [%d] - {%s, %s, %s, %s} - PL: [%s]", pciAddress.c_str(),
                static_cast<int>(type), parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), extra.c_str(),
                result.c_str());
}

void qexMRVTPhysLocInterface::logNotEncoded(const std::string& pciAddress, physloc_rtn_t outcome,
                                            const __physloc_data_t& record, const std::string& extra) const {
  // Prints the record's bytes rather than the GeoID texts, so the line shows what the library was
  // given.
  QEX_LOG_DEBUG(kTag, "Failed to encode physical location for PCI address [%s]. (%d) [%hhu, %hhu, %hhu, %s]",
                pciAddress.c_str(), static_cast<int>(outcome), record.rack, record.u_position, record.slot,
                extra.c_str());
}

std::string qexMRVTPhysLocInterface::getPhysLocForChassisDriveSlot(std::string pciAddress, int32_t, int32_t bay) {
  if (!isControllerAddressValid(pciAddress, "Storage")) return UnknownLocation;
  // The drive-slot code holds rack, U position and bay only: the box plays no part.
  if (bay < 0 || bay > kLastDriveBay) {
    QEX_LOG_DEBUG(kTag, "Invalid internal drive bay # [%d] for physical location encoding at PCI address [%s].", bay,
                  pciAddress.c_str());
    return UnknownLocation;
  }
  std::vector<std::string> parts;
  if (!splitGeoID(pciAddress, "chassis drive slot", parts)) return UnknownLocation;
  // The bay takes the place of the controller's own I/O slot: {"001", "05", "03"} with bay 2
  // becomes {"001", "05", "2"}, so the record gets slot 2.
  parts[slotPart()] = std::to_string(bay);
  return physlocEncode(pciAddress, parts, kDriveSlot, nullptr, "");
}

std::string qexMRVTPhysLocInterface::getPhysLocForChassisStorageBackplane(std::string pciAddress, int32_t) {
  if (!isControllerAddressValid(pciAddress, "Storage")) return UnknownLocation;
  // The disk-assembly code holds rack and U position only: the box plays no part.
  std::vector<std::string> parts;
  if (!splitGeoID(pciAddress, "storage backplane", parts)) return UnknownLocation;
  // NotApplicable leaves the record's instance as the library's init call set it.
  return physlocEncode(pciAddress, parts, kChassisDiskAssembly, nullptr, NotApplicable);
}
