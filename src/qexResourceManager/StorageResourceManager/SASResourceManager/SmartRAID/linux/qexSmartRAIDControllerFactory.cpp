/*
 * Keeps the list of SmartRAID controllers in step with what the storage-core library reports. A
 * discovery pass clears the detected marks, matches the library's records against known
 * controllers, claims the rest as new and takes out those that were neither found nor merely
 * unreadable. The pass runs under the factory mutex, but the removals are processed after it is
 * released. Controllers are reference counted: the list holds one reference to each, and the
 * caller of a pass receives another.
 */
#include "qexSmartRAIDControllerFactory.h"

#include "SASResourceManager.h"
#include "qexLog.h"
#include "qexStorageControllerFactoryRegistrar.h"
#include "qexStorageCoreInterface.h"
#include "qexStorageTables.h"

namespace {

constexpr const char* kTag = "SR_FACTORY";
using Lock = std::lock_guard<std::recursive_mutex>;

// Given to every claim of the first discovery pass; cleared when a pass succeeds.
bool firstDiscoveryPass = true;

// Gives null for a null pointer or another controller type, which the callers test for.
qexSmartRAIDController* asSmartRAID(IqexStorageController* controller) {
  return dynamic_cast<qexSmartRAIDController*>(controller);
}

const qexStorageControllerFactoryRegistrar registrar(QEX_FACTORY_RANK_SMARTRAID,
                                                     qexSmartRAIDControllerFactory::getInstance());

}  // namespace

// Built on the first call, so the registrar above can already use it during static initialisation.
qexSmartRAIDControllerFactory* qexSmartRAIDControllerFactory::getInstance() {
  static qexSmartRAIDControllerFactory instance;
  return &instance;
}

void qexSmartRAIDControllerFactory::resetControllerDetection() {
  for (IqexStorageController* c : controllerList)
    if (qexSmartRAIDController* sr = asSmartRAID(c)) sr->setDeviceDetected(false);
}

// A known controller must match in both PCI location and serial number. A different card in the
// same slot therefore fails the match and goes on to claim() as a new one.
bool qexSmartRAIDControllerFactory::markExisting(SCI_CONTROLLER_METADATA* record) {
  for (IqexStorageController* c : controllerList) {
    qexSmartRAIDController* sr = asSmartRAID(c);
    // Skipping controllers already marked keeps one instance from answering for two records in the
    // same pass.
    if (sr == nullptr || sr->getDeviceDetected()) continue;
    SCI_CONTROLLER_METADATA* own = sr->getControllerMetadata();
    if (own == nullptr || own->pciLocation != record->pciLocation || own->serialNumber != record->serialNumber)
      continue;
    QEX_LOG_DEBUG(kTag, "Controller instance exists in inventory.");
    sr->setDeviceDetected(true);
    sr->setNewDevice(false);
    return true;
  }
  return false;
}

bool qexSmartRAIDControllerFactory::claim(SCI_CONTROLLER_METADATA* record) {
  qexStorageController* created = nullptr;
  std::string pci = record->pciLocation;
  bool claimed = qexSmartRAIDController::claimDevice(record->chipsetID, record->boardID, pci, firstDiscoveryPass,
                                                     record, &created);
  qexSmartRAIDController* sr = asSmartRAID(created);
  if (!claimed || sr == nullptr) {
    QEX_LOG_DEBUG(kTag, "Skipping SmartRAID controller [0x%X, 0x%X] @ [%s] - Claim status: [%d]; Device object: [%p]",
                  record->chipsetID, record->boardID, pci.c_str(), claimed, static_cast<void*>(created));
    return false;
  }
  // Without this mark removeUndetected() would take the new controller out again in the same pass.
  sr->setDeviceDetected(true);
  controllerList.push_back(sr);
  return true;
}

// Tells whether an undetected controller should stay because the library could not read it, which
// is no proof that it has gone.
bool qexSmartRAIDControllerFactory::keptUnread(qexSmartRAIDController* sr, const std::vector<std::string>& unread,
                                               const std::set<const void*>& keptBefore) {
  SCI_CONTROLLER_METADATA* own = sr->getControllerMetadata();
  const std::string pci = own ? own->pciLocation : "";
  bool kept = false;
  // An empty location does not say which controller was unreadable, so it keeps every undetected
  // one.
  for (const std::string& location : unread) kept = kept || location.empty() || location == pci;
  if (!kept) return false;
  unreadKept.insert(sr);
  // Warns only when the controller was not already kept in the previous pass, so a lasting read
  // failure is not logged each time.
  if (keptBefore.count(sr) == 0) {
    QEX_LOG_WARNING(kTag, "SmartRAID controller @ PCI location [%s] with SN [%s] could not be read; keeping it.",
                    pci.c_str(), own ? own->serialNumber.c_str() : "");
  }
  return true;
}

bool qexSmartRAIDControllerFactory::removeUndetected(const std::vector<std::string>& unread,
                                                     std::vector<IqexStorageController*>& gone) {
  std::set<const void*> keptBefore;
  // Leaves unreadKept empty to be filled anew, so a controller that was read again in between
  // causes a fresh warning at its next failure.
  keptBefore.swap(unreadKept);
  for (size_t i = 0; i < controllerList.size();) {
    qexSmartRAIDController* sr = asSmartRAID(controllerList[i]);
    if ((sr && sr->getDeviceDetected()) || (sr && keptUnread(sr, unread, keptBefore))) {
      i++;
      continue;
    }
    gone.push_back(controllerList[i]);  // with the list's reference
    // The index stays put, as the next entry moves into this place: with A, B, C and B removed, C
    // is now at index 1.
    controllerList.erase(controllerList.begin() + static_cast<long>(i));
  }
  return !gone.empty();
}

void qexSmartRAIDControllerFactory::processRemovals(const std::vector<IqexStorageController*>& gone) {
  for (IqexStorageController* controller : gone) {
    qexSmartRAIDController* sr = asSmartRAID(controller);
    SCI_CONTROLLER_METADATA* own = sr ? sr->getControllerMetadata() : nullptr;
    QEX_LOG_DEBUG(kTag, "Performing removal processing for controller @ PCI location [%s] with SN [%s].",
                  own ? own->pciLocation.c_str() : "", own ? own->serialNumber.c_str() : "");
    // processDeviceRemoval() releases the list's reference, so this extra one keeps the object
    // alive until the call has returned.
    controller->acquire();
    controller->processDeviceRemoval();  // gives up the list's reference
    controller->release();
  }
}

// Returns 0 with the current controllers in the output list, or -1 if the library could not be
// initialised, in which case that list is not touched.
int32_t qexSmartRAIDControllerFactory::discoverControllers(std::vector<IqexStorageController*>& out) {
  qexStorageCoreInterface* sci = qexStorageCoreInterface::getInstance();
  QEX_LOG_DEBUG(kTag, "qexSmartRAIDControllerFactory::discoverControllers");
  std::vector<IqexStorageController*> gone;
  {
    Lock guard(factoryMutex);
    resetControllerDetection();
    QEX_LOG_DEBUG(kTag, "Discovering SmartRAID controller instances");
    // Done once; after a failure the flag stays false, so the next pass tries again.
    if (!libraryInitialized) {
      if (!sci->Initialize()) {
        QEX_LOG_DEBUG(kTag, "Failed to initialize SmartRAID library.");
        return -1;
      }
      QEX_LOG_DEBUG(kTag, "SmartRAID library initialized successfully.");
      libraryInitialized = true;
    }
    sci->cacheBuild();
    std::vector<SCI_CONTROLLER_METADATA*> records = sci->getControllerCollection();
    bool added = false;
    for (SCI_CONTROLLER_METADATA* record : records) {
      QEX_LOG_DEBUG(kTag, "discoverControllers: Processing controller @ PCI location [%s] with SN [%s].",
                    record->pciLocation.c_str(), record->serialNumber.c_str());
      // claim() stands on the left of the operator so that it runs for each unmatched record; the
      // other way round, it would be skipped once one controller had been added.
      if (!markExisting(record)) added = claim(record) || added;
    }
    // Released only after the loop above, because matching and claiming read the records.
    for (SCI_CONTROLLER_METADATA* record : records) record->release();
    bool removed = removeUndetected(sci->getUnreadControllers(), gone);
    QEX_LOG_DEBUG(kTag, "size of _controllerList is %zu", controllerList.size());
    for (IqexStorageController* c : controllerList)
      if (qexSmartRAIDController* sr = asSmartRAID(c)) sr->refreshCDA();
    // Sent only when the set of controllers has changed.
    if (added || removed) SASResourceManager::sendInventorytToRMCOnCacheBuild();
    out = controllerList;
    // One reference per controller for the caller, who has to release it; it keeps the object
    // valid even if a later pass removes it from the list.
    for (IqexStorageController* c : out) c->acquire();
    firstDiscoveryPass = false;
  }
  // Out of the list already; stopping a controller's event queue may wait
  // for the library's event thread, whose sink takes the factory's lock.
  processRemovals(gone);
  return 0;
}

void qexSmartRAIDControllerFactory::getControllers(std::vector<IqexStorageController*>& out) {
  out.clear();
  getControllers(QEX_FAMILY_SMARTRAID, out);
}

// Filled from the adapter table on the first call. The reference leads to the one shared list, so
// a change made by a caller would be seen by the others.
std::vector<std::pair<uint32_t, uint32_t>>& qexSmartRAIDControllerFactory::getSupportedControllerModels() {
  static std::vector<std::pair<uint32_t, uint32_t>> models;
  static bool built = false;
  // A separate flag, not a test for an empty list, so that a table without matching entries is not
  // searched again.
  if (!built) {
    for (uint64_t i = 0; i < MAX_STORAGE_HBA_LIST; i++)
      if (gStorageHbaList[i].familyFlags & QEX_FAMILY_SMARTRAID)
        models.emplace_back(gStorageHbaList[i].chipsetID, gStorageHbaList[i].boardID);
    built = true;
  }
  return models;
}
