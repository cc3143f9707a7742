// The SmartRAID controller's logical drives (volumes) and their member drives.
#include <cstring>

#include "qexLog.h"
#include "qexPhysLocFactory.h"
#include "qexSmartRAIDController.h"
#include "qexSmartRAIDIndexWalk.h"
#include "qexStorageCoreInterface.h"

namespace {

// Rebuilds the controller's volume list from the storage-core library and ties each volume to its
// drives by serial number. Discovery first sets the old list aside, because it supplies the
// last-reported event status for the new records and is the base for the change check at the end.
// The member drives are gathered while each volume is built and are stored as serial numbers,
// which getPhyDiskListForLD later resolves against the controller's drive list. Once removal has
// begun, the library is no longer asked and the last known list is returned.
constexpr const char* kTag = "STOR_SR";
using Lock = std::lock_guard<std::recursive_mutex>;

qexStorageCoreInterface* sci() { return qexStorageCoreInterface::getInstance(); }

unsigned long addressOf(const void* object) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object)); }

// A copy of the list that keeps each volume's last-reported event state and
// health, which a copied volume record does not carry.
void copyVolumes(const std::vector<qexLogicalDiskInfo>& from, std::vector<qexLogicalDiskInfo>& to) {
  // The target is emptied first, so both arguments must not be the same vector.
  to.clear();
  to.reserve(from.size());
  for (const qexLogicalDiskInfo& volume : from) {
    to.push_back(volume);
    to.back().setEventState(volume.getEventState());
    to.back().setEventHealth(volume.getEventHealth());
  }
}

// An empty text also passes, since both lengths are then 0.
bool allZeros(const char* text) { return std::strspn(text, "0") == std::strlen(text); }

}  // namespace

int32_t qexSmartRAIDController::discoverLogicalDiskInventory(std::vector<qexLogicalDiskInfo>& volumes) {
  // The mutex is recursive, so a method called while it is held may lock it again on the same
  // thread.
  Lock guard(controllerMutex);
  volumes.clear();
  QEX_LOG_DEBUG(kTag, "Gathering volume inventory for SmartRAID controller @ %s [0x%X, 0x%X] [%d].",
                pciLocation.c_str(), chipsetID, boardID, removing.load() ? 1 : 0);
  // This test comes before the lists are touched, so a controller under removal keeps its last
  // volumes for later calls too.
  if (removing.load()) {
    QEX_LOG_DEBUG(kTag, "%s: Return last known LD inventory for removed SmartRAID controller.", pciLocation.c_str());
    copyVolumes(logicalDisks, volumes);
    return 0;
  }
  // The copy must come before the clear: the walk below looks up event status in it, and the
  // change check compares with it.
  copyVolumes(logicalDisks, previousLogicalDisks);
  logicalDisks.clear();
  SCI_CONTROLLER_METADATA* metadata = getControllerMetadata();
  // The current list is already empty here, so a failure leaves the controller without listed
  // volumes and gives the caller an empty list with -1.
  if (metadata == nullptr) {
    QEX_LOG_WARNING(kTag, "Invalid metadata for SmartRAID controller 0x%lX.", addressOf(this));
    return -1;
  }
  populateDeviceNameMap();
  void* cda = metadata->cda;
  const char* sn = metadata->serialNumber.c_str();
  const char* lib = metadata->pciLocation.c_str();
  // Set once the list is complete: a record copied as the list grows does
  // not carry them.
  std::vector<std::pair<QEX_RESOURCE_STATE, QEX_RESOURCE_HEALTH>> lastReported;
  qexSmartRAIDIndexWalk::forEach(
      "SA_EnumerateControllerLogicalDrives",
      [&](uint16_t after) { return sci()->SA_EnumerateControllerLogicalDrives(cda, after); },
      [&](uint16_t ld) {
        qexLogicalDiskInfo volume;
        // Room for 32 characters and the terminator.
        char volumeID[33] = {};
        if (sci()->SA_GetLogicalDriveUniqueVolumeID(cda, ld, volumeID, sizeof volumeID) == nullptr) {
          QEX_LOG_DEBUG(kTag, "SmartRAID controller [%s] @ [%s]: LD %d: Failed to fetch unique volume ID.", sn, lib, ld);
          // Without an ID the volume is still listed, but with no durable name set. Zeroing the
          // buffer makes the later log line and the device name lookup see an empty text instead
          // of leftovers.
          std::memset(volumeID, 0, sizeof volumeID);
        } else {
          // The terminator is forced because the zero test and the durable name both read up to
          // it.
          volumeID[sizeof volumeID - 1] = '\0';
          if (allZeros(volumeID)) {
            QEX_LOG_DEBUG(kTag, "SmartRAID controller [%s] @ [%s]: LD %d: Skipping LD with all-zero volume ID. (%s)", sn,
                          lib, ld, volumeID);
            // This leaves the callback for one volume and not the walk, so the following volumes
            // are still handled.
            return;
          }
          volume.setDurableName(volumeID);
        }
        uint32_t status = sci()->SA_GetLogicalDriveStatusInfo(cda, ld);
        QEX_RESOURCE_STATE state = QEX_STATE_UNKNOWN;
        QEX_RESOURCE_HEALTH health = QEX_HEALTH_UNKNOWN;
        sciVolumeStatusToQEXStatus(status, state, health);
        volume.setState(state);
        volume.setHealth(health);
        // The last-reported status is kept apart from the current one. A volume last reported
        // CRITICAL that now reads OK gets health OK but keeps event health CRITICAL.
        QEX_RESOURCE_STATE eventState = QEX_STATE_UNKNOWN;
        QEX_RESOURCE_HEALTH eventHealth = QEX_HEALTH_UNKNOWN;
        for (qexLogicalDiskInfo& last : previousLogicalDisks)
          if (last.getDurableName() == volume.getDurableName()) {
            eventState = last.getEventState();
            eventHealth = last.getEventHealth();
            break;
          }
        // UNKNOWN means that nothing was carried over, as for a new volume, so the present value
        // becomes the starting point. State and health fall back independently.
        if (eventState == QEX_STATE_UNKNOWN) eventState = state;
        if (eventHealth == QEX_HEALTH_UNKNOWN) eventHealth = health;
        volume.setCapacityBytes(sci()->SA_GetLogicalDriveSize(cda, ld, 1));
        // The members must be added before the volume is copied into the list below.
        getPhysicalDrivesForVolume(ld, volume);
        uint16_t raidInfo = sci()->SA_GetLogicalDriveRAIDInfo(cda, ld);
        volume.setRAIDLevel(sciRAIDInfoToRAIDLevel(raidInfo));
        QEX_LOG_DEBUG(kTag, "volId is =%s", volumeID);
        volume.setDeviceName(getLogicalDeviceName(volumeID));
        volume.setLogicalDiskID(std::to_string(ld));
        volume.setHostControllerPhysicalLocation(
            qexPhysLocFactory::getPhysLocInterface()->getPhysLocForPCIDevice(pciLocation));
        logicalDisks.push_back(volume);
        // Entry i here belongs to volume i of the list. The two must grow together, and a skipped
        // volume returns before either is extended, so the loop after the walk can pair them by
        // index.
        lastReported.emplace_back(eventState, eventHealth);
        std::string members;
        for (const std::string& serial : volume.getPhysicalDiskVector()) members += (members.empty() ? "" : " ") + serial;
        QEX_LOG_DEBUG(kTag,
                      "SmartRAID controller [%s] @ [%s]: Added Volume %d: UniqueVolumeID=[%s]; Capacity=[%lu]; "
                      "RAIDInfo=[0x%04x] [%s]; Drives=[%s] StatusInfo=[0x%08x] Status=[%s] Health=[%s]",
                      sn, lib, ld, volume.getDurableName().c_str(), static_cast<unsigned long>(volume.getCapacityBytes()),
                      raidInfo, volume.getRAIDLevel().c_str(), members.c_str(), status, qexResourceStateMap[state],
                      qexResourceHealthMap[health]);
      });
  for (size_t i = 0; i < logicalDisks.size(); i++) {
    logicalDisks[i].setEventState(lastReported[i].first);
    logicalDisks[i].setEventHealth(lastReported[i].second);
  }
  // The check needs the finished new list as well as the old one, so it cannot move into or before
  // the walk.
  requestInventoryPushToRMCOnLogicalDiskChange();
  copyVolumes(logicalDisks, volumes);
  return 0;
}

// Finds the array that the volume lies on, then adds the serial number of each drive in that
// array. A failure here leaves the volume with fewer or no members but does not keep it out of the
// list.
void qexSmartRAIDController::getPhysicalDrivesForVolume(uint16_t ld, qexLogicalDiskInfo& volume) {
  SCI_CONTROLLER_METADATA* metadata = getControllerMetadata();
  if (metadata == nullptr) {
    QEX_LOG_WARNING(kTag, "Invalid metadata for SmartRAID controller 0x%lX.", addressOf(this));
    return;
  }
  void* cda = metadata->cda;
  uint16_t array = sci()->SA_GetLogicalDriveArray(cda, ld);
  if (array == QEX_SA_INDEX_NONE) {
    QEX_LOG_DEBUG(kTag, "Failed to determine array number for LD %u. Hosting physical drives will not be available for this LD.", ld);
    return;
  }
  qexSmartRAIDIndexWalk::forEach(
      "SA_EnumerateArrayPhysicalDrives",
      [&](uint16_t after) { return sci()->SA_EnumerateArrayPhysicalDrives(cda, array, after); },
      [&](uint16_t pd) {
        // Room for 40 characters and the terminator.
        char serial[41] = {};
        if (sci()->SA_GetPhysicalDriveSerialNumber(cda, pd, serial, sizeof serial) == nullptr) {
          QEX_LOG_DEBUG(kTag, "SmartRAID controller [%s] @ [%s]: Array %u: PD %d: Failed to fetch hosting disk serial number.",
                        metadata->serialNumber.c_str(), metadata->pciLocation.c_str(), array, pd);
          // A drive without a readable serial number is left out of the members, since the serial
          // number is the sole link to its record; the walk goes on.
          return;
        }
        serial[sizeof serial - 1] = '\0';
        QEX_LOG_DEBUG(kTag, "    Array %u: Physical drive %u: [%s]", array, pd, serial);
        std::string text = serial;
        volume.addPhysicalDisk(text);
      });
}

// Appends to the caller's list without clearing it, in the order of the volume's serial numbers. A
// serial number that is not in the drive list adds nothing, and one found there adds its first
// matching record.
void qexSmartRAIDController::getPhyDiskListForLD(qexLogicalDiskInfo& volume, std::vector<qexDiskInfo>& drives) {
  for (const std::string& serial : volume.getPhysicalDiskVector())
    for (qexDiskInfo& drive : physicalDrives)
      if (drive.getSerialNumber() == serial) {
        drives.push_back(drive);
        break;
      }
}
