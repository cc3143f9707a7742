// One cache build of the SAS resource manager: gathering the records from
// every controller of every factory, collating backplane segments into
// enclosures, writing the four JSON arrays; and the inventory queries.
#include "SASResourceManager.h"
#include "qexSASStatisticsLine.h"

#include "IqexStorageControllerFactory.h"
#include "qexConfig.h"
#include "qexDeviceText.h"
#include "qexJsonAggregator.h"
#include "qexLog.h"
#include "qexPhysLocFactory.h"
#include "qexRegistryManager.h"
#include "qexUtils.h"

namespace {

const char* const kTag = "SAS_RM";
const char* const kFirstLayout = "PLATFORMID00001";

// Returns the registry's own list by reference, so a loop over it works on the registered
// factories and not on a copy.
std::vector<IqexStorageControllerFactory*>& factories() {
  return qexRegistryManager<IqexStorageControllerFactory*>::_registryList();
}

// Clearing the list after the releases keeps a caller from using a pointer it has given up.
void releaseAll(std::vector<IqexStorageController*>& controllers) {
  for (IqexStorageController* c : controllers) c->release();
  controllers.clear();
}

bool isChassisBackplane(qexStorageEnclosureInfo& e) {
  return e.getEnclosureType() == QEX_ENCLOSURE_TYPE_CHASSIS_BACKPLANE;
}

// An empty indentation makes the jsoncpp writer put the whole value on one line, which keeps each
// element to one log entry.
std::string oneLine(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

// The one-line text of each element, for the debug log only.
void logEach(const std::vector<Json::Value>& items, const char* what) {
  CoreLogging::Logger* log = CoreLogging::Logger::getInstance();
  // Returns before any element is turned into text, since that work is wasted when nothing gets
  // logged. Debug level 0 with log level 2 returns here; debug level 1 goes on whatever the log
  // level is.
  if (log->getDebugLoglevel() != 1 && log->getLoglevel() > 1) return;
  for (size_t i = 0; i < items.size(); ++i)
    QEX_LOG_DEBUG(kTag, "Printing %s instance %zu:    %s", what, i, oneLine(items[i]).c_str());
}

Json::Value controllerElement(qexStorageControllerInfo& c) {
  Json::Value e;
  e["Model"] = c.getModel();
  e["SerialNumber"] = c.getSerialNumber();
  e["PartNumber"] = c.getPartNumber();
  e["FirmwareVersion"] = c.getFirmwareVersion();
  e["Protocol"] = c.getProtocol();
  e["Manufacturer"] = c.getManufacturer();
  e["Status"] = qexStatusInfo::statusObject(c.getState(), c.getHealth());
  e["Oem"]["Description"] = c.getDescription();
  e["Oem"]["PhysicalLocation"] = c.getPhysicalLocation();
  return e;
}

Json::Value driveElement(qexDiskInfo& d) {
  Json::Value e;
  e["SerialNumber"] = d.getSerialNumber();
  e["PartNumber"] = d.getPartNumber();
  e["Model"] = d.getModel();
  // The cast selects jsoncpp's unsigned 64-bit constructor, so a capacity such as 1000204886016
  // bytes, which does not fit in 32 bits, keeps its value.
  e["CapacityBytes"] = Json::Value(static_cast<Json::UInt64>(d.getCapacityBytes()));
  e["Protocol"] = d.getProtocol();
  e["MediaType"] = d.getMediaType();
  e["Revision"] = d.getRevision();
  e["Manufacturer"] = d.getManufacturer();
  e["Status"] = qexStatusInfo::statusObject(d.getState(), d.getHealth());
  e["Oem"]["Slot"] = d.getSlot();
  e["Oem"]["PhysicalLocation"] = d.getPhysicalLocation();
  return e;
}

Json::Value volumeElement(qexLogicalDiskInfo& v) {
  Json::Value e;
  e["DurableName"] = v.getDurableName();
  e["VolumeType"] = v.getRAIDLevel();
  e["CapacityBytes"] = Json::Value(static_cast<Json::UInt64>(v.getCapacityBytes()));
  // The first append turns the null member into an array. A volume without physical disks
  // therefore has no "Drives" member at all, not an empty array.
  for (uint64_t i = 0; i < v.getPhysicalDiskListSize(); ++i) e["Drives"].append(v.getPhysicalDisk(i));
  e["Status"] = qexStatusInfo::statusObject(v.getState(), v.getHealth());
  e["Oem"]["DeviceName"] = v.getDeviceName();
  e["Oem"]["HostControllerPhysicalLocation"] = v.getHostControllerPhysicalLocation();
  return e;
}

// Looks for a fixed part of the model text, "8 SFF" before "2 SFF". Without a match the box stays
// -1, and the enclosure can then be joined to others by serial or part number but not by box.
void assignBoxFromModel(qexStorageEnclosureInfo& e) {
  std::string model = e.getModel();
  if (model.find("8 SFF") != std::string::npos) {
    QEX_LOG_DEBUG(kTag, "Found Box #1 based on model string.");
    e.setBox(1);
  } else if (model.find("2 SFF") != std::string::npos) {
    QEX_LOG_DEBUG(kTag, "Found Box #2 based on model string.");
    e.setBox(2);
  } else {
    QEX_LOG_WARNING(kTag, "Unable to determine box number. (Model: [%s], Bay count: [%d])",
                    qexDeviceText::forLog(model).c_str(), e.getBayCount());
  }
}

}  // namespace

// Runs one whole build: save the old arrays, gather new records, write the new arrays, then push
// them if someone asked for it.
void SASResourceManager::cacheBuild() {
  QEX_LOG_DEBUG(kTag, "Building storage cache.");
  {
    // Held for the whole build, slow device discovery included. Queries do not wait for it:
    // getInventoryJsonObject2 only tries the lock and otherwise answers from the saved arrays.
    std::lock_guard<std::mutex> guard(cache_lock);
    _cacheBuildInProgress.store(true);
    // Has to come before createJsonStringUsingJsonCpp, which clears the current arrays; the copies
    // are what queries get while this build runs.
    backupInventory();
    // gatherFromController only appends, so without these clears each build would add the same
    // devices again.
    controllerRecords.clear();
    driveRecords.clear();
    volumeRecords.clear();
    enclosureRecords.clear();
    getInventory();
    createJsonStringUsingJsonCpp();
    _cacheBuildInProgress.store(false);
    // Taken at the end of the build, so the time spent on discovery does not count toward the age
    // of the cache.
    lastRefreshTime = qexMonotonicCondition::nowSeconds();
  }
  // Set after the four arrays are written and cache_lock is released, so whoever sees it can query
  // a finished build.
  inventoryReady.store(true);
  // cache_lock has been released by now, so this function does not hold both locks at once.
  pthread_mutex_lock(&rm_cmutex);
  // Either flag is enough for a push, and both are cleared after it, so two requests waiting
  // before one build lead to a single push.
  if (pushRequested.load() || sendInventoryToRMC) {
    QEX_LOG_DEBUG(kTag, "SASRM requesting cache push");
    qexJsonAggregator::getInstance()->sendInventory(true);
    pushRequested.store(false);
    sendInventoryToRMC = false;
  }
  pthread_mutex_unlock(&rm_cmutex);
}

// Copies rather than moves, because the current arrays must stay whole until the new ones are
// written. The lock keeps a query from reading a half-copied set; before the first build has
// finished, the copies are empty.
void SASResourceManager::backupInventory() {
  std::lock_guard<std::mutex> guard(prevInventoryLock);
  prevControllerInventory = ControllerInventory;
  prevDriveInventory = DriveInventory;
  prevVolumeInventory = VolumeInventory;
  prevEnclosureInventory = EnclosureInventory;
}

// Kinds 0 and 1 both mean controllers. An unsupported kind leaves the caller's vector as it was.
void SASResourceManager::fetchPrevInventoryOfType(int kind, std::vector<Json::Value>& inventory) {
  std::lock_guard<std::mutex> guard(prevInventoryLock);
  switch (kind) {
    case 0:
    case 1: inventory = prevControllerInventory; break;
    case 2: inventory = prevDriveInventory; break;
    case 3: inventory = prevVolumeInventory; break;
    case 4: inventory = prevEnclosureInventory; break;
    default: QEX_LOG_DEBUG(kTag, "Unsupported inventory type");
  }
}

// Answers without waiting for a build. The flag is the quick test, and the lock attempt below
// covers a build that starts right after it. An unsupported kind is only logged: the vector stays
// unchanged and the return value still tells just which set was consulted.
int SASResourceManager::getInventoryJsonObject2(int kind, std::vector<Json::Value>& inventory) {
  QEX_LOG_DEBUG(kTag, "reached getInventoryJsonObject2");
  if (_cacheBuildInProgress.load()) {
    QEX_LOG_DEBUG(kTag, "Cache build is in progress. Returning previously saved inventory.");
    fetchPrevInventoryOfType(kind, inventory);
    return 1;
  }
  std::unique_lock<std::mutex> lock(cache_lock, std::try_to_lock);
  if (!lock.owns_lock()) {
    QEX_LOG_DEBUG(kTag, "Cache build is in progress. Returning previously saved inventory. ");
    fetchPrevInventoryOfType(kind, inventory);
    return 1;
  }
  // The copy is made under cache_lock, so a build cannot clear the arrays in the middle of it.
  switch (kind) {
    case 0:
    case 1: inventory = ControllerInventory; break;
    case 2: inventory = DriveInventory; break;
    case 3: inventory = VolumeInventory; break;
    case 4: inventory = EnclosureInventory; break;
    default: QEX_LOG_DEBUG(kTag, "Unsupported inventory type");
  }
  // The caller's vector is a copy of its own, so the lock is not needed for the logging.
  lock.unlock();
  QEX_LOG_DEBUG(kTag, "returning Inventory size: %zu", inventory.size());
  return 0;
}

// Asks the controller for itself, its drives, its volumes and its enclosures, in that order, and
// stops at the first negative result. What was added before stays: if the volume query fails, the
// controller and its drives are in the inventory, but no volumes or enclosures of it.
void SASResourceManager::gatherFromController(IqexStorageController* controller) {
  qexStorageControllerInfo info;
  std::vector<qexDiskInfo> drives;
  std::vector<qexLogicalDiskInfo> volumes;
  std::vector<qexStorageEnclosureInfo> enclosures;
  const bool timed = qexConfig::getInstance()->isRMStatisticsLoggingEnabled();
  timespec start{};
  if (timed) clock_gettime(CLOCK_REALTIME, &start);

  if (controller->discoverInventory(info) < 0) return;
  controllerRecords.push_back(info);
  // The results go into a local vector first, so a failed query adds none of its partial results
  // to the shared records.
  if (controller->discoverPhysicalDiskInventory(drives) < 0) return;
  driveRecords.insert(driveRecords.end(), drives.begin(), drives.end());
  if (controller->discoverLogicalDiskInventory(volumes) < 0) return;
  volumeRecords.insert(volumeRecords.end(), volumes.begin(), volumes.end());
  if (controller->discoverStorageEnclosureInventory(enclosures) < 0) return;
  enclosureRecords.insert(enclosureRecords.end(), enclosures.begin(), enclosures.end());
  // Reached only when all four queries succeeded; a controller that failed one does not get its
  // events enabled in this build.
  controller->enableEvents();

  if (!timed) return;
  timespec end{}, elapsed{};
  clock_gettime(CLOCK_REALTIME, &end);
  qexUtils::diffTimespec(end, start, elapsed);
  QEX_LOG_INFO(kTag, "%s",
               sasGatherTimeLine(info.getModel(), info.getSerialNumber(), info.getDescription(), elapsed).c_str());
}

// Goes through the factories one by one. A factory that fails is skipped and the others still
// contribute; the result is 0 in either case.
int SASResourceManager::getInventory() {
  for (size_t i = 0; i < factories().size(); ++i) {
    std::vector<IqexStorageController*> controllers;
    // Whatever this call puts into the list is released on every path below, even when the call
    // itself fails.
    int rc = factories()[i]->discoverControllers(controllers);
    if (rc < 0) {
      QEX_LOG_DEBUG(kTag, "discoverControllers() completed with %d.", rc);
      releaseAll(controllers);
      continue;
    }
    // Checked after each successful discovery, before the slower queries of the single
    // controllers. Returning here also skips the collation, so the enclosure records stay as the
    // controllers gave them.
    if (shutdownNotifier().isSubjectShutdownInitiated()) {
      QEX_LOG_DEBUG(kTag, "Subject shutdown detected during inventory refresh.");
      releaseAll(controllers);
      return 0;
    }
    for (IqexStorageController* c : controllers) gatherFromController(c);
    releaseAll(controllers);
  }
  // Runs after the last factory because segments of one enclosure can come from different
  // controllers.
  collateAndFinalizeStorageEnclosures();
  return 0;
}

// Returns a pointer into collated, or null if nothing matches. The pointer is valid only until an
// element is added to that vector.
qexStorageEnclosureInfo* SASResourceManager::findMatchingStorageEnclosure(std::vector<qexStorageEnclosureInfo>& collated,
                                                                         qexStorageEnclosureInfo& e) {
  const bool firstLayout = qexUtils::getPlatformFamily() == kFirstLayout;
  qexPhysLocInterface* physloc = qexPhysLocFactory::getPhysLocInterface();
  for (qexStorageEnclosureInfo& c : collated) {
    std::string serial = e.getSerialNumber();
    // When both sides have a serial number, it alone decides: "A1" against "B2" is no match, even
    // with equal box and part numbers. The tests below apply only if at least one serial number is
    // empty.
    if (!serial.empty() && !c.getSerialNumber().empty()) {
      if (serial != c.getSerialNumber()) continue;
      QEX_LOG_DEBUG(kTag, "Found matching collated enclosure based on serial number [%s].", serial.c_str());
      return &c;
    }
    // Matching without serial numbers is limited to chassis backplanes on the first platform
    // layout; elsewhere such records stay separate.
    if (!firstLayout || !isChassisBackplane(e) || c.getEnclosureType() != e.getEnclosureType()) continue;
    if (physloc->checkIfPCIDevicesAreLocatedInSameChassis(e.getControllerPCILocation(),
                                                          c.getControllerPCILocation()) != 2)
      continue;
    // -1 means no box number is known, so two backplanes without one are not joined here but go on
    // to the part number.
    if (e.getBox() != -1 && e.getBox() == c.getBox()) {
      QEX_LOG_DEBUG(kTag, "Found matching collated enclosure based on box number [%d].", e.getBox());
      return &c;
    }
    if (!e.getPartNumber().empty() && e.getPartNumber() == c.getPartNumber()) {
      QEX_LOG_DEBUG(kTag, "Found matching collated enclosure based on part number [%s].", e.getPartNumber().c_str());
      return &c;
    }
  }
  return nullptr;
}

// Joins the records that describe segments of one enclosure. Three records with the same serial
// number and 8 bays each become one with 24 bays, whose segment count is that of the first record
// plus 2.
void SASResourceManager::collateAndFinalizeStorageEnclosures() {
  std::vector<qexStorageEnclosureInfo> collated;
  qexPhysLocInterface* physloc = qexPhysLocFactory::getPhysLocInterface();
  // Box numbers must be filled in before the matching loop, which compares them.
  if (qexUtils::getPlatformFamily() == kFirstLayout) {
    for (qexStorageEnclosureInfo& e : enclosureRecords)
      if (e.getBox() == -1 && isChassisBackplane(e)) assignBoxFromModel(e);
  }
  for (qexStorageEnclosureInfo& record : enclosureRecords) {
    qexStorageEnclosureInfo copy = record;
    qexStorageEnclosureInfo* match = findMatchingStorageEnclosure(collated, copy);
    if (!match) {
      collated.push_back(copy);
      QEX_LOG_DEBUG(kTag, "Detected new collated storage enclosure with SN [%s], PN [%s]: (%d, %d)",
                    copy.getSerialNumber().c_str(), copy.getPartNumber().c_str(), copy.getBayCount(),
                    copy.getSegmentCount());
      continue;
    }
    // The first record found keeps its identity and takes over the bays of the later ones. The
    // match pointer is used up before the next push_back, which could move the elements.
    match->setBayCount(match->getBayCount() + copy.getBayCount());
    match->setSegmentCount(match->getSegmentCount() + 1);
    QEX_LOG_DEBUG(kTag, "Appended collated storage enclosure with SN [%s], PN [%s]: (%d, %d)",
                  match->getSerialNumber().c_str(), match->getPartNumber().c_str(), match->getBayCount(),
                  match->getSegmentCount());
  }
  for (qexStorageEnclosureInfo& c : collated) {
    if (!isChassisBackplane(c)) continue;
    // Done once per joined enclosure, from the box and controller location of its first record.
    // Other enclosure types keep the location they came with.
    c.setPhysicalLocation(physloc->getPhysLocForChassisStorageBackplane(c.getControllerPCILocation(), c.getBox()));
    QEX_LOG_DEBUG(kTag,
                  "Storage backplane PL for chassis-internal enclosure with SN [%s], PN [%s], Box [%d]: (%d, %d): %s",
                  c.getSerialNumber().c_str(), c.getPartNumber().c_str(), c.getBox(), c.getBayCount(),
                  c.getSegmentCount(), c.getPhysicalLocation().c_str());
  }
  // The joined records replace the raw ones, which are destroyed with the local vector on return.
  enclosureRecords.swap(collated);
}

// Rewrites the four arrays from the records, in record order. It takes no lock itself and relies
// on cacheBuild holding cache_lock.
void SASResourceManager::createJsonStringUsingJsonCpp() {
  ControllerInventory.clear();
  for (qexStorageControllerInfo& c : controllerRecords) ControllerInventory.push_back(controllerElement(c));
  logEach(ControllerInventory, "controller");
  DriveInventory.clear();
  for (qexDiskInfo& d : driveRecords) DriveInventory.push_back(driveElement(d));
  logEach(DriveInventory, "disk");
  VolumeInventory.clear();
  for (qexLogicalDiskInfo& v : volumeRecords) VolumeInventory.push_back(volumeElement(v));
  logEach(VolumeInventory, "logical disk");
  EnclosureInventory.clear();
  for (qexStorageEnclosureInfo& e : enclosureRecords) EnclosureInventory.push_back(e.getInventoryData());
  logEach(EnclosureInventory, "storage enclosure");
}
