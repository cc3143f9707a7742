/*
 * Keeps a list of controller objects in step with the controller records of storelib and hands out
 * references to them. A discovery pass clears the detected marks, refreshes the library tables
 * where needed, and marks or creates an object for each record by serial number. Objects left
 * unmarked are taken off the list under the factory mutex and removed after it is released. Two
 * static flags remember whether storelib and the scrutiny interface are already initialized, so a
 * failed start is tried again in the next pass. A static registrar makes the factory known during
 * program start.
 */
#include "qexMegaRAIDControllerFactory.h"

#include "qexLog.h"
#include "qexMegaRAIDController.h"
#include "qexMegaRAIDUBMSupport.h"
#include "qexStorageControllerFactoryRegistrar.h"
#include "qexStorageNotifier.h"
#include "qexStoreLibInterface.h"
#include "qexUtils.h"

namespace {
const char* const TAG = "LSI_FACTORY";
constexpr uint8_t MEGARAID_FAMILY = 2;

// The cast is unchecked, so only qexMegaRAIDController objects may enter controllerList;
// addController is what fills it here.
qexMegaRAIDController* asMegaRAID(IqexStorageController* c) { return static_cast<qexMegaRAIDController*>(c); }

// Runs during static initialization. The instance is a local static of getInstance, so it is
// constructed on this first call, whatever the order of other files' static objects.
const qexStorageControllerFactoryRegistrar registrar(QEX_FACTORY_RANK_MEGARAID,
                                                     &qexMegaRAIDControllerFactory::getInstance());
}  // namespace

std::atomic<bool> qexMegaRAIDControllerFactory::isLSILibLoaded{false};
std::atomic<bool> qexMegaRAIDControllerFactory::isScrutinyInitialized{false};

qexMegaRAIDControllerFactory& qexMegaRAIDControllerFactory::getInstance() {
  static qexMegaRAIDControllerFactory instance;
  return instance;
}

qexMegaRAIDControllerFactory::qexMegaRAIDControllerFactory() : qexStorageControllerFactory("LSI_FACTORY") {}

// Starts a pass: an object whose mark is still false after the records have been matched counts as
// vanished. discoverControllers sets the marks again.
void qexMegaRAIDControllerFactory::resetControllerDetection() {
  std::lock_guard<std::recursive_mutex> guard(factoryMutex);
  for (IqexStorageController* c : controllerList) asMegaRAID(c)->setDeviceDetected(false);
}

void qexMegaRAIDControllerFactory::refreshScrutiny() {
  if (qexUtils::getPlatformFamily() != "PLATFORMID00001") return;
  QEX_LOG_DEBUG(TAG, "Refreshing scrutiny interface cache.");
  // Initialization is attempted in each pass until it succeeds. After that only the cache is
  // rebuilt.
  if (!isScrutinyInitialized) {
    // Without a shutdown observer the interface is initialized with a null subject.
    ISubject* subject = shutdownObserver ? shutdownObserver->getSubject() : nullptr;
    if (qexMegaRAIDUBMSupport::initialize(subject)) {
      QEX_LOG_DEBUG(TAG, "Scrutiny interface successfully initialized.");
      isScrutinyInitialized = true;
    } else {
      QEX_LOG_DEBUG(TAG, "Failed to initialize Scrutiny interface.");
      QEX_LOG_DEBUG(TAG, "Scrutiny library will not be used on a pre-Tarsel system.");
    }
  }
  if (isScrutinyInitialized) qexMegaRAIDUBMSupport::cacheBuild();
}

void qexMegaRAIDControllerFactory::addController(uint32_t controllerId, const std::string& serial) {
  qexMegaRAIDController* c = new qexMegaRAIDController();
  c->setControllerId(controllerId);
  // The serial number is stored as the device name, which discoverControllers compares with later
  // records to find this object again.
  c->setDeviceName(serial);
  // Without the mark, the pass that adds an object to a list with other controllers would erase it
  // again in its cleanup loop.
  c->setDeviceDetected(true);
  controllerList.push_back(c);
}

// Vanished controllers are removed after the factory mutex is released: the
// last removal cancels the event registration, which waits for event
// callbacks that themselves take the factory mutex.
int32_t qexMegaRAIDControllerFactory::discoverControllers(std::vector<IqexStorageController*>& out) {
  QEX_LOG_DEBUG(TAG, "qexMegaRAIDControllerFactory::discoverControllers");
  // The pass asks for fresh storelib tables now; its controllers share one rebuild.
  const qexStoreLibInterface::CacheTicket askedAt = qexStoreLibInterface::getInstance().cacheTicket();
  resetControllerDetection();
  std::vector<IqexStorageController*> vanished;
  bool added = false;
  {
    std::lock_guard<std::recursive_mutex> guard(factoryMutex);
    QEX_LOG_DEBUG(TAG, "Discovering LSI MR controllers instances list");
    qexStoreLibInterface& lib = qexStoreLibInterface::getInstance();
    if (!isLSILibLoaded) {
      // A failed start returns before out is filled and leaves isLSILibLoaded false, so the next
      // pass tries again.
      if (!lib.qexStoreInit()) {
        QEX_LOG_DEBUG(TAG, "Issue occurred in discovering LSI MR inventory.");
        return -1;
      }
      lib.cacheBuild(qexStoreLibInterface::Tables::All);
      isLSILibLoaded = true;
    } else if (controllerList.empty()) {
      // Nothing listed: look again, so a controller back after all were
      // removed is found.
      lib.cacheBuild(qexStoreLibInterface::Tables::All);
    }
    refreshScrutiny();
    std::vector<qexStoreLibInterface::CTRL_INFO> records = lib.getControllerCollection();
    if (controllerList.empty()) {
      QEX_LOG_DEBUG(TAG, "First inventory build");
      for (const auto& r : records) {
        QEX_LOG_DEBUG(TAG, "discoverControllers ID = %d SN = %s", static_cast<int>(r.controllerId),
                      r.serialNumber.c_str());
        addController(r.controllerId, r.serialNumber);
      }
    } else {
      for (const auto& r : records) {
        QEX_LOG_DEBUG(TAG, "discoverControllers ID = %d SN = %s", static_cast<int>(r.controllerId),
                      r.serialNumber.c_str());
        qexMegaRAIDController* found = nullptr;
        for (IqexStorageController* c : controllerList)
          if (asMegaRAID(c)->getDeviceName() == r.serialNumber) {
            found = asMegaRAID(c);
            break;
          }
        if (found) {
          found->setDeviceDetected(true);
          QEX_LOG_DEBUG(TAG, "Controller instance exists in inventory.");
        } else {
          addController(r.controllerId, r.serialNumber);
          added = true;
        }
      }
      // The iterator moves on by itself only when an object is kept; erase already returns the
      // position of the next one. Erased pointers are collected in vanished, since the objects
      // still have to be removed later.
      for (auto it = controllerList.begin(); it != controllerList.end();) {
        if (asMegaRAID(*it)->getDeviceDetected()) {
          ++it;
          continue;
        }
        vanished.push_back(*it);
        it = controllerList.erase(it);
      }
    }
    QEX_LOG_DEBUG(TAG, "size of _controllerList is %zu", controllerList.size());
    out = controllerList;
    // The references are taken while the mutex is still held, so another pass cannot take an
    // object off the list between the copy and its acquire.
    for (IqexStorageController* c : out) {
      c->acquire();
      asMegaRAID(c)->setPassNeed(askedAt);
    }
  }
  // Until storelib's events report arrivals and removals, a changed
  // controller list has the inventory pushed after this build.
  if (added || !vanished.empty()) qexStorageNotifier::sendInventorytToRMCOnCacheBuild();
  // The reference taken by acquire holds the object during processDeviceRemoval, and it is given
  // back on both paths.
  for (IqexStorageController* c : vanished) {
    if (c->acquire()) {
      c->release();  // its removal has begun: the list's reference is gone with it
      continue;
    }
    c->processDeviceRemoval();
    c->release();
  }
  return 0;
}

void qexMegaRAIDControllerFactory::getControllers(std::vector<IqexStorageController*>& out) {
  out.clear();
  qexStorageControllerFactory::getControllers(MEGARAID_FAMILY, out);
}

// The base class shuts down first, so the scrutiny interface is still there while it does.
// Clearing the flag afterwards prevents a second shutdown and lets refreshScrutiny initialize the
// interface anew.
void qexMegaRAIDControllerFactory::shutdownFactory() {
  QEX_LOG_DEBUG(TAG, "Shutting down MegaRAID controllers factory.");
  qexStorageControllerFactory::shutdownFactory();
  if (isScrutinyInitialized) {
    QEX_LOG_DEBUG(TAG, "Shutting down scrutiny interface");
    qexMegaRAIDUBMSupport::shutdown();
    isScrutinyInitialized = false;
  }
}

void qexMegaRAIDControllerFactory::poll() {}

std::vector<std::pair<uint32_t, uint32_t>>& qexMegaRAIDControllerFactory::getSupportedControllerModels() {
  // The list is static, so the returned reference stays valid after the call. It is not const, so
  // a change made by one caller is seen by the next.
  static std::vector<std::pair<uint32_t, uint32_t>> models = {
      {0x005D1000, 0x93631000}, {0x005D1000, 0x9A631000}, {0x005D1000, 0},
      {0x10E21000, 0x40101000}, {0x10E21000, 0x40001000}, {0x10E21000, 0}};
  return models;
}
