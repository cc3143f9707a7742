/*
 * Discovery is a rebuild of port lists rather than of controllers: under factoryMutex,
 * discoverControllers empties the ports of the listed controllers, processHost adds each host back
 * to a known or newly claimed controller, and removeVanished then drops those left without a port.
 * The controllerList holds one reference per entry, and the lists handed to callers carry
 * references of their own. Calling initialize first connects the factory to the shutdown subject
 * that discovery tests. Between discoveries, poll only watches directory times and invalidates the
 * inventory cache, leaving the controllers untouched.
 */
#include "qexStorageControllerFactory.h"

#include <cerrno>
#include <memory>
#include <utility>

#include "qexHostRoot.h"
#include "qexLog.h"
#include "qexRegistryManager.h"
#include "qexScsiHostPath.h"
#include "qexScsiHostSysfs.h"
#include "qexStorageController.h"
#include "qexStorageControllerFactoryRegistrar.h"
#include "qexStorageNotifier.h"

namespace {

constexpr const char* kTag = "STOR_FACT";
constexpr const char* kScsiHosts = "/sys/class/scsi_host/";

// True until the first discovery that gets past the shutdown tests ends.
bool firstDiscoveryPass = true;

using ClassList = std::vector<_QEX_STORAGE_CONTROLLER_CLASS_METADATA>;
ClassList& classes() { return qexRegistryManager<_QEX_STORAGE_CONTROLLER_CLASS_METADATA>::_registryList(); }

// The registered classes first, then the generic class.
bool claim(uint32_t chipset, uint32_t board, std::string& pci, qexStorageController** out) {
  *out = nullptr;
  // The first class that returns true ends the search, even when it leaves *out null; processHost
  // then skips the host. A record without a claimDevice callback is passed over.
  for (const auto& record : classes())
    if (record.claimDevice && record.claimDevice(chipset, board, pci, firstDiscoveryPass, out)) return true;
  return qexStorageController::claimDevice(chipset, board, pci, firstDiscoveryPass, out);
}

// Runs during static initialization. getInstance builds its function-local static on that call, so
// the registrar gets a pointer to a constructed factory.
const qexStorageControllerFactoryRegistrar registrar(QEX_FACTORY_RANK_GENERIC, qexStorageControllerFactory::getInstance());

}  // namespace

qexStorageControllerFactory::qexStorageControllerFactory(std::string name)
    : factoryName(name.empty() ? "STOR_FACT" : std::move(name)) {}

// Without an observer, which is the state before initialize, the answer is false, so discovery is
// not blocked.
bool qexStorageControllerFactory::shutdownInitiated() const {
  return shutdownObserver && shutdownObserver->isSubjectShutdownInitiated();
}

qexStorageControllerFactory::~qexStorageControllerFactory() = default;

qexStorageControllerFactory* qexStorageControllerFactory::getInstance() {
  static qexStorageControllerFactory instance("");
  return &instance;
}

// Returns true on every path. A null subject or a failed attach is only logged, and the factory
// then works without shutdown notices. Later calls return early, so a subject passed to them is
// not attached.
bool qexStorageControllerFactory::initialize(ISubject* subject) {
  if (initialized) {
    QEX_LOG_DEBUG(kTag, "Factory[%p]: Already initialized.", static_cast<void*>(this));
    return true;
  }
  if (!shutdownObserver) shutdownObserver = std::make_unique<qexSubjectShutdownObserver>(factoryName);
  if (subject == nullptr) {
    QEX_LOG_DEBUG(kTag, "Factory[%p]: No shutdown subject specified during initialization process.",
                  static_cast<void*>(this));
  } else {
    qexObservableStatus status = subject->attach(shutdownObserver.get(), QEX_ASPECT_SUBJECT_SHUTDOWN);
    if (status != QEX_OBSERVER_REGISTERED)
      QEX_LOG_DEBUG(kTag, "Factory[%p]: Registration with shutdown subject failed (status: %d).",
                    static_cast<void*>(this), static_cast<int>(status));
    else
      QEX_LOG_DEBUG(kTag, "Factory[%p]: Successfully registered to receive subject shutdown notification.",
                    static_cast<void*>(this));
  }
  initialized = true;
  return true;
}

// Returns 0 on every path. When shutdown stops it early, out is left as the caller passed it;
// otherwise out is replaced by the current list, with one reference acquired for each entry.
int32_t qexStorageControllerFactory::discoverControllers(std::vector<IqexStorageController*>& out) {
  if (shutdownInitiated()) {
    QEX_LOG_DEBUG(kTag, "Subject shutdown detected before controller discovery.");
    return 0;
  }
  ISubject* subject = shutdownObserver ? shutdownObserver->getSubject() : nullptr;
  for (size_t i = 0; i < classes().size(); i++) {
    if (classes()[i].refreshVendorInterfaceCache) classes()[i].refreshVendorInterfaceCache(subject);
    // Tested after each refresh, so a shutdown that begins during one class's refresh keeps the
    // next class from starting its own.
    if (shutdownInitiated()) {
      QEX_LOG_DEBUG(kTag, "Subject shutdown detected during vendor interface cache refresh.");
      return 0;
    }
  }
  // Taken only after the vendor refreshes, so those callbacks run without this lock.
  std::lock_guard<std::recursive_mutex> guard(factoryMutex);
  QEX_LOG_DEBUG(kTag, "Searching for storage controllers.");
  std::vector<std::string> hosts;
  if (listHosts(hosts)) {
    // Done only after a listing that worked: with cleared ports and no hosts to refill them,
    // removeVanished would take every controller not already being removed as gone.
    for (IqexStorageController* c : controllerList) {
      c->clearPortList();
      c->setNewDevice(false);
    }
    bool newDevice = false;
    // processHost stands first in the expression so that it runs for every host. With newDevice
    // first, the short circuit would skip the remaining hosts after the first new controller, and
    // their ports would be lost.
    for (const auto& entry : hosts) newDevice = processHost(entry) || newDevice;
    bool removed = removeVanished();
    // A port that joins or leaves a controller that stays listed sends nothing here.
    if (newDevice || removed) qexStorageNotifier::sendInventorytToRMCOnCacheBuild();
  }
  // One listing of the SCSI devices for all the drive walks of this build.
  auto devices = std::make_shared<qexScsiDeviceList>();
  for (IqexStorageController* c : controllerList)
    if (auto* generic = dynamic_cast<qexStorageController*>(c)) generic->setScsiDeviceList(devices);
  // Also reached when the hosts could not be listed, so callers still get the last known
  // controllers.
  out = controllerList;
  for (IqexStorageController* c : out) c->acquire();
  firstDiscoveryPass = false;
  return 0;
}

// A listing that fails tells nothing about the hosts: the last known
// controllers stay with their ports, and the failure is logged once until
// a listing works again.
bool qexStorageControllerFactory::listHosts(std::vector<std::string>& hosts) {
  if (qexScsiHostSysfs::listDirectory(kScsiHosts, hosts)) {
    if (hostListFailing) QEX_LOG_INFO(kTag, "%s can be listed again.", kScsiHosts);
    hostListFailing = false;
    return true;
  }
  // Saved at once, before a log call can overwrite errno.
  int err = errno;
  if (!hostListFailing)
    QEX_LOG_WARNING(kTag, "Unable to list %s (errno %d); keeping the last known controllers.", kScsiHosts, err);
  hostListFailing = true;
  return false;
}

bool qexStorageControllerFactory::processHost(const std::string& entry) {
  std::string hostPath = (std::string(kScsiHosts) + entry).substr(0, 255);
  QEX_LOG_DEBUG(kTag, "Processing %s", hostPath.c_str());
  uint32_t chipset = 0, board = 0;
  std::string badFile;
  switch (qexScsiHostSysfs::readPciIdentity(hostPath, chipset, board, badFile)) {
    case qexScsiHostSysfs::Identity::NoFiles:
      QEX_LOG_DEBUG(kTag, "Unable to access PCI card information for %s.", entry.c_str());
      return false;
    case qexScsiHostSysfs::Identity::BadFile:
      QEX_LOG_DEBUG(kTag, "Skipping host %s: %s holds no PCI ID.", entry.c_str(), badFile.c_str());
      return false;
    case qexScsiHostSysfs::Identity::Ok:
      break;
  }
  // Tested before any lookup or claim, so this factory creates no object for a model that another
  // one handles.
  if (qexStorageNotifier::isControllerModelSupported(chipset, board)) {
    QEX_LOG_DEBUG(kTag, "Skipping controller model [0x%08x 0x%08x], since it is handled by another factory instance.",
                  chipset, board);
    return false;
  }
  std::string target, pci;
  int err = 0;
  if (qexScsiHostSysfs::readLink(hostPath, target, err)) {
    QEX_LOG_DEBUG(kTag, "Scsi Link %s -- buffer %s", target.c_str(), hostPath.c_str());
    pci = qexScsiHostPath::lastPciAddress(target);
  }
  // Covers both a link that could not be read and a link target that yielded no PCI address.
  if (pci.empty()) {
    QEX_LOG_DEBUG(kTag, "Skipping host port [%s 0x%x 0x%x] due to absence of PCI location.", entry.c_str(), board,
                  chipset);
    return false;
  }
  // A controller created for one host is already in controllerList when the next host is
  // processed, so a second host that matches it joins as another port instead of being claimed
  // again.
  IqexStorageController* existing = FindExistingController(chipset, board, pci.c_str(), hostPath.c_str());
  // A match that is being removed gets no port. The host goes through the claim instead, and the
  // old object is passed on as the one being replaced.
  if (existing != nullptr && !existing->isRemoving()) {
    QEX_LOG_DEBUG(kTag, "Found port %s on controller @ %s.", entry.c_str(), pci.c_str());
    existing->addPort(hostPath);
    return false;
  }
  QEX_LOG_DEBUG(kTag, "Claim processing for %s [0x%x 0x%x] @ %s", hostPath.c_str(), board, chipset, pci.c_str());
  qexStorageController* created = nullptr;
  bool claimed = claim(chipset, board, pci, &created);
  if (!claimed || created == nullptr) {
    QEX_LOG_DEBUG(kTag, "Skipping port %s [0x%X, 0x%X %s] - Claim status: [%d]; Device object: [%p]", hostPath.c_str(),
                  chipset, board, pci.c_str(), claimed ? 1 : 0, static_cast<void*>(created));
    return false;
  }
  QEX_LOG_DEBUG(kTag, "%s [0x%X, 0x%X %s] managed by device object: [%p]", hostPath.c_str(), chipset, board,
                pci.c_str(), static_cast<void*>(created));
  // The old controller's records are taken over before the new object enters the list. For a
  // device without a predecessor, existing is null.
  created->processDeviceAddition(existing);
  created->addPort(hostPath);
  controllerList.push_back(created);
  // A replacement for a controller under removal does not count as a new device.
  return existing == nullptr;
}

bool qexStorageControllerFactory::removeVanished() {
  bool removed = false;
  for (size_t i = 0; i < controllerList.size();) {
    IqexStorageController* c = controllerList[i];
    // A controller already under removal is kept even without ports, so its removal is not
    // processed, nor its reference released, a second time.
    if (c->getPortListSize() != 0 || c->isRemoving()) {
      i++;
      continue;
    }
    // processDeviceRemoval ends by releasing a reference, which stands for the list's own. The
    // extra one keeps the object alive until that call has returned.
    c->acquire();
    c->processDeviceRemoval();
    c->release();
    // The index stays put after an erase because the next entry slides into the slot: with A, B, C
    // and B erased at 1, C is at 1 and is examined next.
    controllerList.erase(controllerList.begin() + static_cast<long>(i));
    removed = true;
  }
  return removed;
}

// Takes no lock and acquires no reference: processHost calls it with factoryMutex held. The first
// match in list order wins.
IqexStorageController* qexStorageControllerFactory::FindExistingController(uint32_t chipsetID, uint32_t boardID,
                                                                           const char* pciLocation,
                                                                           const char* hostPath) {
  for (IqexStorageController* c : controllerList)
    if (c->isMatchingController(chipsetID, boardID, pciLocation, hostPath)) return c;
  return nullptr;
}

void qexStorageControllerFactory::getControllers(uint8_t mask, std::vector<IqexStorageController*>& out) {
  out.clear();
  std::lock_guard<std::recursive_mutex> guard(factoryMutex);
  for (IqexStorageController* c : controllerList) {
    // One shared bit is enough: mask 0x03 selects flags 0x02 but not 0x04, and mask 0 selects
    // nothing.
    if ((c->getFamilyFlags() & mask) == 0) continue;
    c->acquire();
    out.push_back(c);
  }
}

void qexStorageControllerFactory::deleteControllers(uint8_t mask) {
  std::lock_guard<std::recursive_mutex> guard(factoryMutex);
  for (size_t i = 0; i < controllerList.size();) {
    IqexStorageController* c = controllerList[i];
    if ((c->getFamilyFlags() & mask) == 0) {
      i++;
      continue;
    }
    // Erased before the release, so the list does not keep a pointer to an object whose last
    // reference may be going. No removal processing runs here, so no offline events are raised.
    controllerList.erase(controllerList.begin() + static_cast<long>(i));
    c->release();
  }
}

void qexStorageControllerFactory::shutdownFactory() {
  QEX_LOG_DEBUG(kTag, "Initiating shutdown sequence.");
  std::vector<IqexStorageController*> list;
  {
    std::lock_guard<std::recursive_mutex> guard(factoryMutex);
    // The swap empties the shared list under the lock, and the slower removal work then runs on
    // the local copy without it.
    list.swap(controllerList);
  }
  for (IqexStorageController* c : list) {
    if (c->isRemoving()) {
      c->release();
      continue;
    }
    // Comes before the removal, which would otherwise raise offline events for a controller that
    // is merely being shut down.
    c->disableEvents();
    c->processDeviceRemoval();
  }
}

// Compares whole seconds of the modification and change times. The first successful look only
// stores a baseline: from 0/0 to 1000/1000 gives false, and a later 1005 gives true. A failed
// lstat leaves the baseline as it was and reports no change.
bool qexStorageControllerFactory::directoryChanged(const char* path, struct stat& stored) {
  struct stat now {};
  int rc = lstat(qexHostRoot::path(path).c_str(), &now);
  if (rc != 0) {
    if (std::string(path).find("scsi_host") != std::string::npos)
      QEX_LOG_DEBUG(kTag, "lstat(scsi_host) completed with %d (%d).", rc, errno);
    else
      QEX_LOG_DEBUG(kTag, "lstat(scsi_device) completed with %d (%d).", rc, errno);
    return false;
  }
  if (now.st_mtim.tv_sec == stored.st_mtim.tv_sec && now.st_ctim.tv_sec == stored.st_ctim.tv_sec) return false;
  // Must be read before the next line overwrites the stored times.
  bool seenBefore = stored.st_mtim.tv_sec != 0 || stored.st_ctim.tv_sec != 0;
  stored = now;
  return seenBefore;
}

void qexStorageControllerFactory::poll() {
  // Both directories are checked before the test, so both baselines advance in the same poll.
  // Joined in one short-circuit expression, a change in the second could go unread and cause
  // another invalidation on the next poll.
  bool hosts = directoryChanged("/sys/class/scsi_host", scsiHostDirStatus);
  bool devices = directoryChanged("/sys/class/scsi_device", scsiDeviceDirStatus);
  if (!hosts && !devices) return;
  QEX_LOG_DEBUG(kTag, "Detected change in SCSI hosts/devices.");
  qexStorageNotifier::invalidateInventoryCache();
}

std::vector<std::pair<uint32_t, uint32_t>>& qexStorageControllerFactory::getSupportedControllerModels() {
  static std::vector<std::pair<uint32_t, uint32_t>> supportedControllerModels;
  return supportedControllerModels;
}
