// Lifecycle forwarding to the Scrutiny cache and the enclosure inventory of
// the UBM backplanes behind one MegaRAID controller.
#include "qexMegaRAIDUBMSupport.h"

#include "qexLog.h"
#include "qexPhysLocFactory.h"
#include "qexScrutinyInterface.h"
#include "qexStorageBackplaneExceptions.h"
#include "qexStorageBackplaneUtils.h"
#include "qexUtils.h"

namespace {
const char* const TAG = "LSIMR_UBM_SUPP";
const char* const UBM_FAMILY = "PLATFORMID00001";

// Controller models whose backplanes have chassis locations.
bool hasBackplaneLocations(uint32_t chipsetID, uint32_t boardID) {
  // Both IDs have to match; a known chipset with another board has no location.
  if (chipsetID == 0x005D1000) return boardID == 0x93631000 || boardID == 0x9A631000;
  // The mask clears bit 20 before comparing, so 0x40001000 and 0x40101000 both match.
  if (chipsetID == 0x10E21000) return (boardID & ~(1u << 20)) == 0x40001000;
  return false;
}

// Where this is false, a backplane is reported without any look at its firmware version.
bool firmwareCheckApplies(qsiEnclosureSegmentInfo* segment) {
  return qexUtils::getPlatformFamily() == UBM_FAMILY && segment->getBackplaneType() == "UBM";
}
}  // namespace

// Passes the subject on and returns Scrutiny's own result.
bool qexMegaRAIDUBMSupport::initialize(ISubject* subject) {
  return qexScrutinyInterface::getInstance()->initialize(subject);
}

void qexMegaRAIDUBMSupport::cacheBuild() { qexScrutinyInterface::getInstance()->cacheBuild(); }

void qexMegaRAIDUBMSupport::shutdown() { qexScrutinyInterface::getInstance()->shutdown(); }

// Both outputs are written for any input, so callers may pass uninitialised variables. For example
// 3 gives running and OK, 2 gives degraded with a warning, and 0 or 5 keeps the unknown pair set
// first.
void qexMegaRAIDUBMSupport::mapEnclosureSegmentStatusToQEXStatus(UBM_CONTROLLER_OPERATIONAL_STATE ubmState,
                                                                 QEX_RESOURCE_STATE& state,
                                                                 QEX_RESOURCE_HEALTH& health) {
  state = QEX_STATE_UNKNOWN;
  health = QEX_HEALTH_UNKNOWN;
  switch (static_cast<uint32_t>(ubmState)) {
    case 3:
      state = QEX_STATE_RUNNING;
      health = QEX_HEALTH_OK;
      break;
    case 1:
    case 2:
    case 4:
      state = QEX_STATE_DEGRADED;
      health = QEX_HEALTH_WARNING;
      break;
    default:
      break;
  }
}

// Builds a record for each segment Scrutiny lists at the address and appends it unless its
// firmware check fails. Entries already in the vector are kept, so a caller can collect several
// controllers in one vector.
int qexMegaRAIDUBMSupport::populateEnclosureSegment(std::vector<qexStorageEnclosureInfo>& enclosures,
                                                    std::string pciAddress, uint32_t chipsetID, uint32_t boardID,
                                                    bool& warningLogged) {
  QEX_LOG_DEBUG(TAG, "entered populateEnclosureSegment");
  qexScrutinyInterface::SegmentList segments = qexScrutinyInterface::getInstance()->getEnclosureSegmentList(pciAddress);
  // Covers the early return below as well as the normal end and any throw.
  qsiReleaseGuard<qsiEnclosureSegmentInfo> guard(segments);
  qexPhysLocInterface* physloc = qexPhysLocFactory::getPhysLocInterface();
  if (segments.empty()) {
    QEX_LOG_DEBUG(TAG, "No Enclosure Segment List found for %s MegaRAID controller.", pciAddress.c_str());
    // Leaves warningLogged as it was, so a controller without segments does not silence a firmware
    // warning still to come.
    return 0;
  }
  for (qsiEnclosureSegmentInfo* s : segments) {
    qexStorageEnclosureInfo record;
    record.setState(QEX_STATE_UNKNOWN);
    record.setHealth(QEX_HEALTH_UNKNOWN);
    // The event pair stays unknown in the finished record; the status mapping below sets only the
    // current state and health.
    record.setEventState(QEX_STATE_UNKNOWN);
    record.setEventHealth(QEX_HEALTH_UNKNOWN);
    record.setBayCount(0);
    record.setBox(-1);
    record.setEnclosureType(QEX_ENCLOSURE_TYPE_UNKNOWN);
    record.setSegmentCount(0);
    if (firmwareCheckApplies(s)) {
      try {
        qexStorageBackplane::verifyUBMBackplaneFirmwareVersionSupported(
            s->getUBMBackplanePCIVendorID(), s->getUBMControllerDeviceCode(), s->getUBMBackplaneImageVersion());
        QEX_LOG_DEBUG(TAG,
                      "MegaRAID controller [0x%08x, 0x%08x] at PCI address [%s]: Enclosure on I2C Bus #[%hhu]: "
                      "Backplane firmware version (%s) meets minimum requirement.",
                      chipsetID, boardID, pciAddress.c_str(), s->getI2CBusNumber(),
                      s->getUBMBackplaneImageVersion().c_str());
      } catch (const qexStorageBackplane::Exception& e) {
        // The flag changes only after the loop, so in a first pass every failing backplane gets
        // its own warning. Later passes stay quiet if the caller keeps the flag.
        if (!warningLogged)
          QEX_LOG_WARNING(TAG,
                          "MegaRAID controller [0x%08x, 0x%08x] at PCI address [%s]: Enclosure on I2C Bus #[%hhu]: "
                          "Backplane [0x%04x, 0x%08x, %s] failed to meet minimum firmware version requirement for "
                          "UBM support; Enclosure will not be reported. (%s)",
                          chipsetID, boardID, pciAddress.c_str(), s->getI2CBusNumber(),
                          s->getUBMBackplanePCIVendorID(), s->getUBMControllerDeviceCode(),
                          s->getUBMBackplaneImageVersion().c_str(), e.what());
        // Drops this backplane alone; the remaining segments are still examined.
        continue;
      }
    }
    record.setFirmwareVersion(s->getUBMBackplaneImageVersion());
    record.setModel(s->getProductName());
    record.setType(s->getBackplaneType());
    record.setPartNumber(s->getPartNumber());
    record.setSerialNumber(s->getSerialNumber());
    record.setBayCount(s->getBayCount());
    record.setBox(s->getBoxNumber());
    record.setControllerPCILocation(pciAddress);
    // Each record stands for exactly one segment.
    record.setSegmentCount(1);
    if (hasBackplaneLocations(chipsetID, boardID)) {
      record.setEnclosureType(QEX_ENCLOSURE_TYPE_CHASSIS_BACKPLANE);
      // A box of 0 or -1, or a missing location provider, leaves the record without a physical
      // location but still reported as a chassis backplane.
      if (record.getBox() > 0 && physloc)
        record.setPhysicalLocation(physloc->getPhysLocForChassisStorageBackplane(pciAddress, record.getBox()));
    }
    QEX_RESOURCE_STATE state;
    QEX_RESOURCE_HEALTH health;
    mapEnclosureSegmentStatusToQEXStatus(s->getUBMControllerOperationalState(), state, health);
    record.setState(state);
    record.setHealth(health);
    enclosures.push_back(record);
  }
  // Set even if no backplane failed the check, so one that fails in a later pass with the same
  // flag is skipped without a warning.
  warningLogged = true;
  return 0;
}
