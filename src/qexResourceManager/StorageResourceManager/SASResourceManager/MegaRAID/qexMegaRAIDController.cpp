// The MegaRAID controller object: identity, controller inventory and the
// switching of the shared storelib event registration.
#include "qexMegaRAIDController.h"

#include "PCIeManufacturerResolver.h"
#include "qexLog.h"
#include "qexMegaRAIDControllerFactory.h"
#include "qexMegaRAIDEventDispatch.h"
#include "qexPhysLocFactory.h"
#include "qexResourceStatus.h"
#include "qexSASLSIEvent.h"
#include "qexStorageHelpers.h"
#include "qexUtils.h"

#include <strings.h>

namespace {
const char* const TAG = "STOR_MR";
using Lock = std::lock_guard<std::recursive_mutex>;
constexpr uint8_t MEGARAID_FAMILY = 2;
}  // namespace

std::atomic<bool> qexMegaRAIDController::isLSILibLoaded{false};
std::atomic<int> qexMegaRAIDController::totalLSICtrls{0};

qexMegaRAIDController::qexMegaRAIDController() { familyFlags = MEGARAID_FAMILY; }

QEX_RESOURCE_HEALTH qexMegaRAIDController::getHealthEnum(int healthCode) {
  switch (healthCode) {
    case 1: return QEX_HEALTH_OK;
    case 2: return QEX_HEALTH_WARNING;
    case 4: return QEX_HEALTH_CRITICAL;
    default: return QEX_HEALTH_UNKNOWN;
  }
}

QEX_RESOURCE_STATE qexMegaRAIDController::stateByName(const std::string& name) {
  for (int i = 0; i < QEX_RESOURCE_STATE_COUNT; ++i)
    if (strcasecmp(qexResourceStateMap[i], name.c_str()) == 0) return static_cast<QEX_RESOURCE_STATE>(i);
  return QEX_STATE_UNKNOWN;
}

void qexMegaRAIDController::setPassNeed(const qexStoreLibInterface::CacheTicket& askedAt) {
  std::lock_guard<std::mutex> held(passNeedLock);
  passNeed = askedAt;
}

void qexMegaRAIDController::refreshStorelibCache(qexStoreLibInterface& lib,
                                                 const std::optional<qexStoreLibInterface::CacheTicket>& eventNeed) {
  std::optional<qexStoreLibInterface::CacheTicket> askedAt = eventNeed;
  if (!askedAt) {
    std::lock_guard<std::mutex> held(passNeedLock);
    askedAt.swap(passNeed);
  }
  if (askedAt)
    lib.cacheBuild(qexStoreLibInterface::Tables::All, *askedAt);
  else
    lib.cacheBuild(qexStoreLibInterface::Tables::All);
}

int32_t qexMegaRAIDController::discoverInventory(qexStorageControllerInfo& out) {
  return discoverInventoryFor(out, std::nullopt);
}

int32_t qexMegaRAIDController::discoverInventoryFor(qexStorageControllerInfo& out,
                                                    const std::optional<qexStoreLibInterface::CacheTicket>& askedAt) {
  Lock guard(controllerMutex);
  qexStoreLibInterface& lib = qexStoreLibInterface::getInstance();
  if (!isLSILibLoaded) {
    if (!lib.qexStoreInit()) {
      QEX_LOG_ERROR(TAG, "Issue occurred in discovering LSI MR inventory.");
      return -1;
    }
    refreshStorelibCache(lib, askedAt);
    isLSILibLoaded = true;
  } else {
    QEX_LOG_DEBUG(TAG, "Refreshing LSI cache during claim processing.");
    refreshStorelibCache(lib, askedAt);
    if (!isLSILibLoaded) return -1;
  }
  qexStoreLibInterface::CTRL_INFO record = lib.getControllerInventory(controllerId);
  totalLSICtrls = static_cast<int>(lib.getControllerCollection().size());
  // A controller the binding holds no record of is not described as a blank one.
  if (record.controllerId == 0xFFFFFFFF) return -1;
  inventory.setSerialNumber(record.serialNumber);
  inventory.setFirmwareVersion(record.firmwareVersion);
  boardID = record.boardId;
  chipsetID = record.chipsetId;
  inventory.setChipsetID(getChipsetID());
  inventory.setBoardID(getBoardID());
  const char* model = getStorageControllerModel(chipsetID, boardID, 0xFF, nullptr);
  inventory.setModel(model ? model : "");
  inventory.setProtocol(record.protocol);
  inventory.setPartNumber(getHBAPartNumber(chipsetID, boardID, nullptr));
  pciLocation = record.pciLocation;
  std::string description = "PCI " + pciLocation;
  std::string geoId = qexUtils::getGeoIDStr(pciLocation);
  if (!geoId.empty() && geoId != "NotAvailable") description += " " + geoId;
  inventory.setDescription(description);
  inventory.setPhysicalLocation(qexPhysLocFactory::getPhysLocInterface()->getPhysLocForPCIDevice(pciLocation));
  std::string vendor;
  getControllerVendorID(boardID, vendor);
  std::string manufacturer = inventory.getManufacturer();
  PCIeManufacturerResolver().fetchManufacturer(pciLocation, vendor, manufacturer);
  inventory.setManufacturer(manufacturer);
  if (inventory.getState() == QEX_STATE_UNKNOWN) inventory.setState(QEX_STATE_RUNNING);
  if (inventory.getHealth() == QEX_HEALTH_UNKNOWN) inventory.setHealth(QEX_HEALTH_OK);
  if (inventory.getEventState() == QEX_STATE_UNKNOWN) inventory.setEventState(inventory.getState());
  if (inventory.getEventHealth() == QEX_HEALTH_UNKNOWN) inventory.setEventHealth(inventory.getHealth());
  out = inventory;
  return 0;
}

// One registration serves every controller storelib lists; it is made again
// when storelib lists a controller it does not cover, so a controller found
// later gets its events too, and while a failed cancellation of it waits.
// The registration is process-wide and keeps its own state and lock: no
// controller mutex is held while storelib registers, since storelib may
// deliver an event on its own thread meanwhile and handling the event takes
// controller mutexes.
bool qexMegaRAIDController::enableEvents() {
  {
    Lock guard(controllerMutex);
    eventFlags |= QEX_EVENTS_ENABLED | QEX_EVENTS_CONTROLLER_BY_CLASS | QEX_EVENTS_DRIVES_BY_CLASS;
  }
  if (isLSILibLoaded) qexSASLSIEvent::getInstance().registerUnlessCovered(handleEvent);
  return true;
}

bool qexMegaRAIDController::isEventsEnabled() { return qexSASLSIEvent::getInstance().isRegistered(); }

bool qexMegaRAIDController::disableEvents() { return true; }

void qexMegaRAIDController::poll() {}

void qexMegaRAIDController::processDeviceAddition(IqexStorageController*) {}

int32_t qexMegaRAIDController::discoverPhysicalDiskStatus(qexDiskInfo&) { return 0; }

// The registration is shared: it ends with the last MegaRAID controller in
// the factory's list, whatever the last discovery counted.
bool qexMegaRAIDController::isLastMegaRAIDController() {
  std::vector<IqexStorageController*> listed;
  qexMegaRAIDControllerFactory::getInstance().getControllers(listed);
  bool others = false;
  for (IqexStorageController* c : listed) {
    if (c != this) others = true;
    c->release();
  }
  return !others;
}

void qexMegaRAIDController::processDeviceRemoval() {
  { Lock guard(controllerMutex); }
  if (totalLSICtrls > 0) --totalLSICtrls;
  if (isLastMegaRAIDController()) {
    totalLSICtrls = 0;
    qexSASLSIEvent& events = qexSASLSIEvent::getInstance();
    if (events.isRegistered()) {
      QEX_LOG_DEBUG(TAG, "Unregistering AEN for all LSI MegaRAID controllers.");
      // A failed unregistration keeps its handle: the next registration
      // retries it first.
      events.UnregisterForAEN();
    }
    QEX_LOG_DEBUG(TAG, "No more LSI MegaRAID controllers remaining.");
  }
  {
    Lock guard(controllerMutex);
    disableEvents();
    removing.store(true, std::memory_order_seq_cst);
  }
  release();
}
