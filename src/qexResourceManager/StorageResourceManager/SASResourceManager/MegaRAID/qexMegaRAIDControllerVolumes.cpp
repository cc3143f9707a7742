// Volume and enclosure inventory of a MegaRAID controller.
#include "qexMegaRAIDController.h"

#include "qexLog.h"
#include "qexMegaRAIDLogicalDiskConsistencyCheckState.h"
#include "qexMegaRAIDUBMSupport.h"
#include "qexPhysLocFactory.h"

#include <map>

namespace {
const char* const TAG = "STOR_MR";
using Lock = std::lock_guard<std::recursive_mutex>;
using EventStatus = std::map<std::string, std::pair<QEX_RESOURCE_STATE, QEX_RESOURCE_HEALTH>>;

// A copy of a volume record drops its event state and health; these put
// them back by durable name.
EventStatus eventStatusOf(const std::vector<qexLogicalDiskInfo>& volumes) {
  EventStatus status;
  // If two volumes share a durable name, emplace keeps the status of the first.
  for (const qexLogicalDiskInfo& v : volumes)
    status.emplace(v.getDurableName(), std::make_pair(v.getEventState(), v.getEventHealth()));
  return status;
}

void restoreEventStatus(std::vector<qexLogicalDiskInfo>& volumes, const EventStatus& status) {
  for (qexLogicalDiskInfo& v : volumes) {
    auto found = status.find(v.getDurableName());
    // A volume without a saved status keeps the values it has.
    if (found == status.end()) continue;
    v.setEventState(found->second.first);
    v.setEventHealth(found->second.second);
  }
}
}  // namespace

// Rebuilds logicalDisks from storelib and carries over event status and consistency check state by
// durable name. The map reported accompanies the whole rebuild, because the status has to be put
// back after each copying of the records.
int32_t qexMegaRAIDController::discoverLogicalDiskInventory(std::vector<qexLogicalDiskInfo>& volumes) {
  Lock guard(controllerMutex);
  // Must come before the copy and the clear, as the live list is the only place that still holds
  // the event status.
  EventStatus reported = eventStatusOf(logicalDisks);
  previousLogicalDisks = logicalDisks;
  restoreEventStatus(previousLogicalDisks, reported);
  logicalDisks.clear();
  volumes.clear();
  QEX_LOG_DEBUG(TAG, "Gathering volume inventory for MegaRAID controller @ %s [0x%X, 0x%X].", pciLocation.c_str(),
                chipsetID, boardID);
  populateDeviceNameMap();
  // Asked once before the loop, since the controller's location is the same for all its volumes.
  std::string hostLocation = qexPhysLocFactory::getPhysLocInterface()->getPhysLocForPCIDevice(getPciLocation());
  for (const qexStoreLibInterface::LD_INFO& ld :
       qexStoreLibInterface::getInstance().getLDInventoryForCtrl(controllerId)) {
    QEX_LOG_DEBUG(TAG, "discoverLogicalDiskInventory %d", static_cast<int>(ld.targetId));
    qexLogicalDiskInfo volume;
    volume.setLogicalDiskID(std::to_string(ld.targetId));
    volume.setDurableName(ld.durableName);
    volume.setCapacityBytes(ld.capacityBytes);
    volume.setState(stateByName(ld.state));
    volume.setHealth(getHealthEnum(static_cast<int>(ld.health)));
    // Points into previousLogicalDisks, which must not be changed while the loop uses the pointer.
    const qexLogicalDiskInfo* old = nullptr;
    for (const qexLogicalDiskInfo& p : previousLogicalDisks)
      if (p.getDurableName() == ld.durableName) {
        old = &p;
        break;
      }
    if (old) {
      volume.setEventState(old->getEventState());
      volume.setEventHealth(old->getEventHealth());
      // A known volume takes over its earlier consistency check state; only a volume with a new
      // durable name starts with a fresh one.
      volume.cloneConsistencyCheckState(*old);
    } else {
      volume.initializeConsistencyCheckState<qexMegaRAIDLogicalDiskConsistencyCheckState>();
    }
    if (volume.getEventState() == QEX_STATE_UNKNOWN) volume.setEventState(volume.getState());
    if (volume.getEventHealth() == QEX_HEALTH_UNKNOWN) volume.setEventHealth(volume.getHealth());
    volume.setPhysicalDiskVector(ld.drives);
    volume.setRAIDLevel(ld.raidLevel);
    volume.setDeviceName(getLogicalDeviceName(ld.durableName));
    volume.setHostControllerPhysicalLocation(hostLocation);
    // Replaces the saved status before push_back copies the volume and drops it. Entries of
    // volumes that storelib no longer lists stay in the map, so such a record gets its old status
    // back if the synchronization keeps it.
    reported[ld.durableName] = std::make_pair(volume.getEventState(), volume.getEventHealth());
    logicalDisks.push_back(volume);
  }
  synchronizeLogicalDiskInventory();
  restoreEventStatus(logicalDisks, reported);
  for (const qexLogicalDiskInfo& v : logicalDisks)
    if (!v.getDeviceMissing()) volumes.push_back(v);
  // The copies made for the caller have lost their event status as well, so it is restored a third
  // time.
  restoreEventStatus(volumes, reported);
  return 0;
}

int32_t qexMegaRAIDController::discoverStorageEnclosureInventory(std::vector<qexStorageEnclosureInfo>& enclosures) {
  Lock guard(controllerMutex);
  enclosures.clear();
  QEX_LOG_DEBUG(TAG, "Gathering storage enclosure inventory for MegaRAID controller @ %s [0x%X, 0x%X] [%d].",
                pciLocation.c_str(), chipsetID, boardID, removing.load() ? 1 : 0);
  // During removal the stored list is returned unchanged and the hardware is not queried; the
  // previous list is not overwritten either.
  if (removing.load()) {
    QEX_LOG_DEBUG(TAG, "%s: Return last known SE inventory for removed MegaRAID controller.", pciLocation.c_str());
    enclosures = storageEnclosures;
    return 0;
  }
  previousStorageEnclosures = storageEnclosures;
  storageEnclosures.clear();
  qexMegaRAIDUBMSupport::populateEnclosureSegment(storageEnclosures, pciLocation, chipsetID, boardID,
                                                  ubmWarningLogged);
  enclosures = storageEnclosures;
  return 0;
}

// Resolves the volume's drive serial numbers to drive records, in the volume's order. Found
// records are appended without clearing the list first, and a serial number without a record is
// left out: for A, B and C with no record of B, the caller gets A and C.
void qexMegaRAIDController::getPhyDiskListForLD(qexLogicalDiskInfo& volume, std::vector<qexDiskInfo>& drives) {
  for (uint64_t i = 0; i < volume.getPhysicalDiskListSize(); ++i) {
    std::string serial = volume.getPhysicalDisk(i);
    for (qexDiskInfo& d : physicalDrives)
      if (d.getSerialNumber() == serial) {
        drives.push_back(d);
        break;
      }
  }
}
