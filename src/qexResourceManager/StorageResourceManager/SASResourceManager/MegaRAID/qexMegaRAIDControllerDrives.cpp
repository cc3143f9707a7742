// Drive inventory of a MegaRAID controller from the storelib binding's
// drive records, with each drive's physical location.
#include "qexMegaRAIDController.h"

#include "qexBroadcomExceptions.h"
#include "qexDeviceText.h"
#include "qexLog.h"
#include "qexMegaRAIDUBMSupport.h"
#include "qexPhysLocFactory.h"
#include "qexStorageHelpers.h"
#include "qexUtils.h"

#include <vector>

namespace {
const char* const TAG = "STOR_MR";
using Lock = std::lock_guard<std::recursive_mutex>;
// Location reported when no lookup method fits the controller.
const char* const ALL_F = "FFFFFFFFFFFFFFFF";

enum class LocationMethod { ChassisBay, External, None };

// Both numbers must match a row exactly. Chipset 0x005D1000 with board 0x93631000 gives
// ChassisBay, but the same chipset with board 0 gives None.
LocationMethod methodFor(uint32_t chipset, uint32_t board) {
  struct Row {
    uint32_t chipset, board;
    LocationMethod method;
  };
  static const Row rows[] = {{0x005D1000, 0x93631000, LocationMethod::ChassisBay},
                             {0x005D1000, 0x9A631000, LocationMethod::ChassisBay},
                             {0x10E21000, 0x40101000, LocationMethod::ChassisBay},
                             {0x10E21000, 0x40001000, LocationMethod::ChassisBay},
                             {0x00971000, 0x30A01000, LocationMethod::External}};
  for (const Row& r : rows)
    if (r.chipset == chipset && r.board == board) return r.method;
  return LocationMethod::None;
}
}  // namespace

// Rebuilds physicalDrives from storelib while keeping what was already reported about each drive.
// The result is 0 in every case, and an empty list from storelib is not treated as an error.
int32_t qexMegaRAIDController::discoverPhysicalDiskInventory(std::vector<qexDiskInfo>& drives) {
  Lock guard(controllerMutex);
  // The old records have to be copied before the clear, because the event state and health of
  // known drives are taken from this copy below.
  previousPhysicalDrives = physicalDrives;
  physicalDrives.clear();
  drives.clear();
  QEX_LOG_DEBUG(TAG, "discoverPhysicalDiskInventory for ctrl %d", static_cast<int>(controllerId));
  for (qexStoreLibInterface::PD_INFO& pd : qexStoreLibInterface::getInstance().getPDInventoryForCtrl(controllerId)) {
    QEX_LOG_DEBUG(TAG, "discoverPhysicalDiskInventory SN:%s", qexDeviceText::forLog(pd.serialNumber).c_str());
    qexDiskInfo drive;
    discoverPhysicalDiskAttributes(drive, pd);
    for (qexDiskInfo& old : previousPhysicalDrives) {
      // Serial number and slot must both agree. A drive moved from 252:3 to 252:4 is therefore
      // treated as new and starts with a fresh event status.
      if (old.getSerialNumber() != drive.getSerialNumber() || old.getSlot() != drive.getSlot()) continue;
      drive.setEventState(old.getEventState());
      drive.setEventHealth(old.getEventHealth());
      break;
    }
    // A drive without an earlier event status starts from the state and health just read, so that
    // later events are compared with its real condition.
    if (drive.getEventState() == QEX_STATE_UNKNOWN) drive.setEventState(drive.getState());
    if (drive.getEventHealth() == QEX_HEALTH_UNKNOWN) drive.setEventHealth(drive.getHealth());
    physicalDrives.push_back(drive);
  }
  synchronizePhysicalDrivesInventory();
  // The caller's list is filled after the synchronization and leaves out records flagged as
  // missing, which physicalDrives itself may still hold.
  for (qexDiskInfo& drive : physicalDrives)
    if (!drive.getDeviceMissing()) drives.push_back(drive);
  return 0;
}

// Used for the full inventory and by insertDrive, so both produce the same slot text and location
// for a drive. It does not touch the event state or event health; the callers deal with those.
void qexMegaRAIDController::discoverPhysicalDiskAttributes(qexDiskInfo& drive, qexStoreLibInterface::PD_INFO& pd) {
  drive.setProtocol(pd.protocol);
  drive.setMediaType(pd.mediaType);
  drive.setHealth(getHealthEnum(static_cast<int>(pd.health)));
  drive.setState(stateByName(pd.firmwareState));
  char slot[50];
  // Enclosure 252 and slot 3 give "252:3". analyzeDriveEvent builds its key in the same format and
  // compares the two as text, so both formats must change together.
  std::snprintf(slot, sizeof slot, "%d:%d", static_cast<int>(pd.enclosureDeviceId), static_cast<int>(pd.slotNumber));
  drive.setSlot(slot);
  drive.setModel(pd.model);
  drive.setSerialNumber(pd.serialNumber);
  drive.setCapacityBytes(pd.capacityBytes);
  drive.setRevision(pd.revision);
  drive.setManufacturer(pd.manufacturer);

  std::string pci = qexStoreLibInterface::getInstance().getControllerInventory(controllerId).pciLocation;
  qexPhysLocInterface* physloc = qexPhysLocFactory::getPhysLocInterface();
  std::string location = ALL_F;
  switch (methodFor(chipsetID, boardID)) {
    case LocationMethod::ChassisBay: {
      // A box of -1 means that none was determined. It stays so on other platform families and for
      // drives without connector names, while the bay is still the real slot number.
      int box = -1;
      int bay = static_cast<int>(pd.slotNumber);
      std::string connector = pd.connectorNames.empty() ? "" : pd.connectorNames.front();
      if (qexUtils::getPlatformFamily() == "PLATFORMID00001" && !pd.connectorNames.empty()) {
        try {
          qexMegaRAIDUBMSupport::findBackplaneNumberForDriveLocation(pci, connector, static_cast<uint8_t>(bay), box);
          // Box numbers start at 1. A lower result is turned into the exception handled below, so
          // a bad number and a drive that is not found take the same path.
          if (box < 1) {
            QEX_LOG_DEBUG(TAG, "Internal error detected: Invalid box #[%d]!", box);
            throw qexBroadcom::StorageBackplaneNumberForDriveNotFoundException(
                "Internal error detected: Invalid box #[" + std::to_string(box) + "]!");
          }
          QEX_LOG_DEBUG(TAG,
                        "Broadcom controller [0x%04X, 0x%04X] @ [%s]: PD @ bay #[%d] on connector [%s] maps to QJ "
                        "enclosure box # [%d].",
                        chipsetID, boardID, pci.c_str(), bay, connector.c_str(), box);
        } catch (const qexBroadcom::StorageBackplaneNumberForDriveNotFoundException& e) {
          QEX_LOG_DEBUG(TAG,
                        "Unable to determine QJ enclosure box # [%d] for PD on Broadcom controller [0x%04X, 0x%04X] @ "
                        "[%s]. PL for PD [%s, %s] @ slot [%s] will be reported as FFFFFFFFFFFFFFFF. (%zu, %s, [%s])",
                        box, chipsetID, boardID, pci.c_str(), qexDeviceText::forLog(pd.model).c_str(),
                        qexDeviceText::forLog(pd.serialNumber).c_str(), slot,
                        pd.connectorNames.size(), connector.c_str(), e.what());
          // One unresolved drive usually means several, so the warning is written only while the
          // flag is unset. The debug line above still appears for each drive.
          if (!boxWarningLogged)
            QEX_LOG_WARNING(TAG,
                            "Unable to determine enclosure box # [%d] for one or more disk drives attached to MegaRAID "
                            "9560 controller [0x%04X, 0x%04X] @ [%s]. Physical location for these drives may be "
                            "reported as FFFFFFFFFFFFFFFF. (%zu, %s, %s, [%s])",
                            box, chipsetID, boardID, pci.c_str(), pd.connectorNames.size(), connector.c_str(), slot,
                            e.what());
          boxWarningLogged = true;
          // Both numbers are reset, so that the lookup below does not combine a real bay with a
          // box that could not be determined.
          box = -1;
          bay = -1;
        }
      }
      location = physloc->getPhysLocForChassisDriveSlot(pci, box, bay);
      break;
    }
    case LocationMethod::External:
      // The slot plays no part here: all drives of such a controller are looked up with the same
      // PCI location.
      location = physloc->getPhysLocForExternalDrive(pci);
      break;
    // The location keeps its initial value of sixteen F characters.
    case LocationMethod::None:
      QEX_LOG_DEBUG(TAG, "Unrecognized or unsupported MegaRAID controller model [%08X, %08X] @ [%s].", chipsetID,
                    boardID, pci.c_str());
      break;
  }
  QEX_LOG_DEBUG(TAG, "Disk on MegaRAID HBA @ pciloc=[%s] at slot=[%s]: phyloc=[%s]", pci.c_str(), slot,
                location.c_str());
  drive.setPhysicalLocation(location);
  // getDiskPartNumber is given a writable, null-terminated copy, which stays alive until the call
  // returns and leaves the record's own model text unchanged.
  std::vector<char> model(pd.model.begin(), pd.model.end());
  model.push_back('\0');
  drive.setPartNumber(getDiskPartNumber(model.data(), nullptr));
}
