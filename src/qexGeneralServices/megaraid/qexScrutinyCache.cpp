// The discovery cache of the Scrutiny binding: Gen3 MegaRAID controllers and
// the UBM backplanes (enclosure segments) on the I2C buses their
// configuration page 43 names, kept as a current and a previous generation.
#include "qexLog.h"
#include "qexScrutinyInterface.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {
const char* const TAG = "QSI_CM";
// Together with LOCK_WAIT this limits a reader to 3 x 2 s = 6 s of waiting before it turns to the
// previous generation.
constexpr int LOCK_ATTEMPTS = 3;
constexpr auto LOCK_WAIT = std::chrono::seconds(2);
// The page 43 offsets count from the start of the buffer that readMegaRAIDConfigurationPage43
// hands out, and that buffer begins with the 31 request bytes. So 39 is byte 8 after the request
// part.
constexpr size_t PAGE43_COUNT_AT = 39;
constexpr size_t PAGE43_FIRST_BUS_AT = 60;
constexpr size_t PAGE43_ENTRY_SIZE = 28;

#define QSI_PCI(d) qexScrutinyDevice::domain(d), qexScrutinyDevice::bus(d), qexScrutinyDevice::device(d), \
                   qexScrutinyDevice::function(d)

using ControllerGuard = qsiReleaseGuard<qsiControllerInfo>;
using SegmentGuard = qsiReleaseGuard<qsiEnclosureSegmentInfo>;

// The lists hold bare pointers, so each record must be released before the map drops them.
void releaseMap(qexScrutinyInterface::SegmentMap& map) {
  for (auto& entry : map) SegmentGuard::releaseAll(entry.second);
  map.clear();
}

template <typename Record>
std::vector<Record*> referencedCopy(const std::vector<Record*>& list) {
  // Call this while holding the lock that guards the list. Otherwise a rebuild could release a
  // record between the copying of its pointer and the acquire. The elements must not be null,
  // since acquire is called unchecked.
  std::vector<Record*> copy = list;
  for (Record* r : copy) r->acquire();
  return copy;
}

// The distinct buses of page 43 in the order of their first entry; entries
// past the buffer are not read.
std::vector<uint8_t> page43Buses(_SCRUTINY_DEVICE_INFO* device, const uint8_t* page, size_t size) {
  std::vector<uint8_t> buses;
  // The count byte itself must lie inside the buffer. A buffer of exactly 39 bytes ends just
  // before it and yields no buses.
  if (size <= PAGE43_COUNT_AT) return buses;
  uint8_t count = page[PAGE43_COUNT_AT];
  for (uint8_t i = 0; i < count; ++i) {
    // Bus bytes sit at 60, 88, 116 and so on. With a count of 4 and a size of 100, entries 0 and 1
    // are read, and entry 2 at 116 ends the loop.
    size_t at = PAGE43_FIRST_BUS_AT + PAGE43_ENTRY_SIZE * i;
    if (at >= size) {
      QEX_LOG_DEBUG(TAG,
                    "MegaRAID @ [%04x:%02x:%02x.%x]: Page #43 names %u entries; only %u lie within its %zu bytes.",
                    QSI_PCI(device), count, i, size);
      break;
    }
    if (std::find(buses.begin(), buses.end(), page[at]) == buses.end()) buses.push_back(page[at]);
  }
  return buses;
}
}  // namespace

// On true the caller owns currCacheLock and must unlock it; on false nothing is held.
bool qexScrutinyInterface::tryCurrCacheLock() {
  for (int attempt = 0; attempt < LOCK_ATTEMPTS; ++attempt)
    if (currCacheLock.try_lock_for(LOCK_WAIT)) return true;
  QEX_LOG_WARNING(TAG, "Failed to acquire lock.");
  return false;
}

// Rebuilds the cache by moving the current generation to previous and filling a new current one
// from the library. The current lock is held for the whole discovery, the previous lock only for
// short swaps, so a reader that times out on the first still gets the last generation from the
// second.
void qexScrutinyInterface::cacheBuild() {
  QEX_LOG_DEBUG(TAG, "Cache build: Called.");
  std::unique_lock<std::mutex> instance(instanceLock);
  if (!initialized) {
    QEX_LOG_DEBUG(TAG, "Cache build: Exiting since interface is not initialized.");
    return;
  }
  // Taken while instanceLock is still held. A shutdown() that starts after the initialized check
  // then has to wait for this lock, which keeps the library loaded until the rebuild ends.
  std::lock_guard<std::timed_mutex> current(currCacheLock);
  {
    std::lock_guard<std::mutex> previous(prevCacheLock);
    instance.unlock();
    // The oldest generation is released first, so the swaps leave the current containers empty for
    // the new one. Lists handed out earlier carry their own references and are not affected.
    ControllerGuard::releaseAll(prevControllers);
    releaseMap(prevSegments);
    prevControllers.swap(currControllers);
    prevSegments.swap(currSegments);
  }
  QEX_LOG_DEBUG(TAG, "Cache Build: Creating controller list.");
  _QSI_STATUS status = buildControllerList(currControllers);
  // On shutdown the current generation ends up empty and the previous one is left in place, to be
  // released by shutdown().
  if (status == QSI_STATUS_SHUTDOWN) {
    QEX_LOG_DEBUG(TAG, "Subject shutdown detected when building controller list.");
    ControllerGuard::releaseAll(currControllers);
    return;
  }
  if (status != QSI_STATUS_SUCCESS) {
    QEX_LOG_DEBUG(TAG, "Failed to discover current list of controller instances. (qsiStatus=[%d])",
                  static_cast<int>(status));
    ControllerGuard::releaseAll(currControllers);
    // One failed library call must not drop every backplane: the last good
    // generation stays current.
    std::lock_guard<std::mutex> previous(prevCacheLock);
    // The current containers are empty here, so the swap brings the last generation back and
    // leaves the previous one empty. The next rebuild moves it to previous again.
    currControllers.swap(prevControllers);
    currSegments.swap(prevSegments);
    QEX_LOG_DEBUG(TAG, "Cache Build: Keeping the last completed controller list (%zu controllers).",
                  currControllers.size());
    return;
  }
  QEX_LOG_DEBUG(TAG, "Cache Build: Creating enclosure segment map.");
  for (qsiControllerInfo* c : currControllers) {
    // Segments are gathered in a local list first, so a failed read leaves no partial entry in the
    // map.
    SegmentList scratch;
    _SCRUTINY_DEVICE_INFO* device = c->getScrutinyDeviceInfo();
    status = buildEnclosureSegmentList(device, scratch);
    if (status == QSI_STATUS_SUCCESS) {
      // The swap hands the references over to the map without touching the counts, so scratch has
      // none left to release.
      currSegments[c->getPCIAddress()].swap(scratch);
      QEX_LOG_DEBUG(TAG, "value of c->getPCIAddress() = %s", c->getPCIAddress().c_str());
    } else if (status == QSI_STATUS_SHUTDOWN) {
      QEX_LOG_DEBUG(TAG, "Subject shutdown detected when building enclosure segment list.");
      SegmentGuard::releaseAll(scratch);
      releaseMap(currSegments);
      ControllerGuard::releaseAll(currControllers);
      return;
    } else {
      QEX_LOG_DEBUG(TAG, "MegaRAID @ [%04x:%02x:%02x.%x]: Failed to discover enclosure segments. (qsiStatus=[%d])",
                    QSI_PCI(device), static_cast<int>(status));
      SegmentGuard::releaseAll(scratch);
      // Only this controller falls back to its old segments; the loop goes on with the next one.
      keepLastSegments(c->getPCIAddress());
    }
  }
  QEX_LOG_DEBUG(TAG, "Cache Build: Completed.");
}

void qexScrutinyInterface::keepLastSegments(const std::string& pciAddress) {
  std::lock_guard<std::mutex> previous(prevCacheLock);
  auto found = prevSegments.find(pciAddress);
  // A controller without an entry in the last generation gets none now either, and lookups for it
  // return an empty list.
  if (found == prevSegments.end()) return;
  // Both generations now list the same records. Each needs its own reference, because the previous
  // one is released at the next rebuild while this one lives on.
  currSegments[pciAddress] = referencedCopy(found->second);
  QEX_LOG_DEBUG(TAG, "MegaRAID @ [%s]: Keeping the %zu enclosure segments of the last rebuild.", pciAddress.c_str(),
                found->second.size());
}

// The list may come from either generation and the caller is not told which. An empty result can
// mean that no controller was found or that nothing has been built yet.
qexScrutinyInterface::ControllerList qexScrutinyInterface::getControllerList() {
  if (tryCurrCacheLock()) {
    QEX_LOG_DEBUG(TAG, "tryCurrCacheLock succeeded");
    ControllerList copy = referencedCopy(currControllers);
    currCacheLock.unlock();
    QEX_LOG_DEBUG(TAG, "Returning current controller list");
    return copy;
  }
  QEX_LOG_DEBUG(TAG, "tryCurrCacheLock failed");
  std::lock_guard<std::mutex> previous(prevCacheLock);
  ControllerList copy = referencedCopy(prevControllers);
  QEX_LOG_DEBUG(TAG, "Returning previous list");
  return copy;
}

qexScrutinyInterface::SegmentList qexScrutinyInterface::getEnclosureSegmentList(std::string pciAddress) {
  QEX_LOG_DEBUG(TAG, "entered qexScrutinyInterface::getEnclosureSegmentList");
  SegmentList copy;
  if (tryCurrCacheLock()) {
    QEX_LOG_DEBUG(TAG, "tryCurrCacheLock succeeded, pciAddress = %s", pciAddress.c_str());
    // find is used instead of operator[] so that a query for an unknown address adds no empty
    // entry to the map.
    auto found = currSegments.find(pciAddress);
    if (found != currSegments.end()) {
      copy = referencedCopy(found->second);
      QEX_LOG_DEBUG(TAG, "populating esList");
    }
    currCacheLock.unlock();
    QEX_LOG_DEBUG(TAG, "Returning current list");
    return copy;
  }
  // Reached when the current lock stayed busy through all attempts, typically during a long
  // rebuild.
  std::lock_guard<std::mutex> previous(prevCacheLock);
  auto found = prevSegments.find(pciAddress);
  if (found != prevSegments.end()) copy = referencedCopy(found->second);
  QEX_LOG_DEBUG(TAG, "Returning previous list");
  return copy;
}

// Shutdown is polled before each library step, since a single call may take long. Failure of
// discovery or of the count fails the whole build, while trouble with one device only leaves that
// device out and the result is still success.
_QSI_STATUS qexScrutinyInterface::buildControllerList(ControllerList& list) {
  list.clear();
  if (shutdownInitiated()) {
    QEX_LOG_DEBUG(TAG, "Subject shutdown detected before scrutiny device discovery.");
    return QSI_STATUS_SHUTDOWN;
  }
  _SCRUTINY_STATUS library = pfnScrutinyDiscoverDevices(1, nullptr);
  if (library != 0) {
    QEX_LOG_DEBUG(TAG, "Scrutiny device discovery failed. (libStatus=[0x%08X])", library);
    return QSI_STATUS_LIBRARY_FAILURE;
  }
  if (shutdownInitiated()) {
    QEX_LOG_DEBUG(TAG, "Subject shutdown detected before obtaining scrutiny device count.");
    return QSI_STATUS_SHUTDOWN;
  }
  uint32_t count = 0;
  library = pfnScrutinyGetDeviceCount(&count);
  if (library != 0) {
    QEX_LOG_DEBUG(TAG, "Failed to determine # of devices from Scrutiny. (libStatus=[0x%08X])", library);
    return QSI_STATUS_LIBRARY_FAILURE;
  }
  QEX_LOG_DEBUG(TAG, "Scrutiny discovered device count: [%u]", count);
  for (uint32_t index = 0; index < count; ++index) {
    if (shutdownInitiated()) {
      QEX_LOG_DEBUG(TAG, "Subject shutdown detected before getting scrutiny device info.");
      ControllerGuard::releaseAll(list);
      return QSI_STATUS_SHUTDOWN;
    }
    // The block is sized by the constant, not by sizeof, and starts zeroed. It has to be freed on
    // every path that does not end in a record on the list.
    auto* device = static_cast<_SCRUTINY_DEVICE_INFO*>(std::calloc(1, QEX_SCRUTINY_DEVICE_INFO_SIZE));
    if (!device) {
      QEX_LOG_DEBUG(TAG, "Out of memory to hold Scrutiny device info!");
      continue;
    }
    library = pfnScrutinyGetDeviceInfo(index, QEX_SCRUTINY_DEVICE_INFO_SIZE, device);
    if (library != 0) {
      QEX_LOG_DEBUG(TAG, "Failed to obtain Scrutiny device info for controller @ index [%u]. (libStatus=[0x%08X])",
                    index, library);
      std::free(device);
      continue;
    }
    // Devices of other types are dropped without a log line.
    if (qexScrutinyDevice::deviceType(device) != 1) {
      std::free(device);
      continue;
    }
    qsiControllerInfo* info = nullptr;
    _QSI_STATUS status = buildControllerInfo(device, info);
    // From here the record carries the device block, so it is not freed. The reference from the
    // record's creation passes to the list.
    if (status == QSI_STATUS_SUCCESS && info) {
      list.push_back(info);
      continue;
    }
    // A skipped controller was already logged by buildControllerInfo and is no error.
    if (status != QSI_STATUS_DEVICE_SKIPPED)
      QEX_LOG_DEBUG(TAG, "Error during controller info build process for controller @ index [%u]. (qsiStatus=[%d])",
                    index, static_cast<int>(status));
    std::free(device);
  }
  return QSI_STATUS_SUCCESS;
}

// Sets info only on success. On any other status the device block still belongs to the caller,
// which frees it.
_QSI_STATUS qexScrutinyInterface::buildControllerInfo(_SCRUTINY_DEVICE_INFO* device, qsiControllerInfo*& info) {
  qsiControllerInfo* record = new (std::nothrow) qsiControllerInfo();
  if (!record) {
    QEX_LOG_DEBUG(TAG, "Out of memory for controller info.");
    return QSI_STATUS_OUT_OF_MEMORY;
  }
  using namespace qexScrutinyDevice;
  if (generation(device) != 2) {
    QEX_LOG_DEBUG(TAG,
                  "Skipping non-Gen3-MegaRAID controller (%d):  [%04x:%02x:%02x.%x]: (Chipset ID=[0x%08x]; Board "
                  "ID=[0x%08x])",
                  static_cast<int>(generation(device)), QSI_PCI(device), u32At(device, 32) * 65536 + u32At(device, 28),
                  u32At(device, 40) * 65536 + u32At(device, 44));
    // The record has not been given the device block yet, so releasing it here cannot conflict
    // with the caller's free.
    record->release();
    return QSI_STATUS_DEVICE_SKIPPED;
  }
  // The device ID fills the upper half: 0x1234 with vendor 0xABCD gives 0x1234ABCD. The cast makes
  // the shift an unsigned 32-bit one.
  record->setChipsetID((static_cast<uint32_t>(deviceID(device)) << 16) + vendorID(device));
  record->setBoardID((static_cast<uint32_t>(subsystemID(device)) << 16) + subsystemVendorID(device));
  char address[32];
  // This text is also the key of the segment maps, so lookups must use the same form: lower-case
  // hex with leading zeros, such as 0000:3b:00.0.
  std::snprintf(address, sizeof address, "%04x:%02x:%02x.%x", QSI_PCI(device));
  record->setPCIAddress(address);
  record->setSerialNumber(serialNumber(device));
  record->setScrutinyDeviceInfo(device);
  info = record;
  QEX_LOG_DEBUG(TAG, "Discovered MegaRAID @ [%s]: (Chipset ID=[0x%08x]; Board ID=[0x%08x]; Serial #=[%s]; "
                "DeviceInfo=[%p])",
                address, record->getChipsetID(), record->getBoardID(), record->getSerialNumber().c_str(),
                static_cast<void*>(device));
  return QSI_STATUS_SUCCESS;
}

// Returns a failure only when page 43 cannot be read or shutdown begins, and the first of these
// makes cacheBuild keep the old segments.
_QSI_STATUS qexScrutinyInterface::buildEnclosureSegmentList(_SCRUTINY_DEVICE_INFO* device, SegmentList& list) {
  list.clear();
  if (shutdownInitiated()) {
    QEX_LOG_DEBUG(TAG, "Subject shutdown detected before reading MegaRAID configuration page 43.");
    return QSI_STATUS_SHUTDOWN;
  }
  uint8_t* page = nullptr;
  size_t size = 0;
  _QSI_STATUS status = readMegaRAIDConfigurationPage43(device, page, &size);
  if (status != QSI_STATUS_SUCCESS) {
    QEX_LOG_DEBUG(TAG,
                  "MegaRAID @ [%04x:%02x:%02x.%x]: Unable to retrieve enclosure segments since page #43 is not "
                  "available. (qsiStatus=[%d])",
                  QSI_PCI(device), static_cast<int>(status));
    std::free(page);
    return status;
  }
  std::vector<uint8_t> buses = page43Buses(device, page, size);
  // The bus numbers were copied out, so the page is not needed during the slower I2C reads.
  std::free(page);
  // A bus that yields no segment is logged and passed over so that the others are still listed.
  // Shutdown instead discards what was gathered so far.
  for (uint8_t bus : buses) {
    qsiEnclosureSegmentInfo* segment = nullptr;
    status = buildEnclosureSegmentInfo(device, bus, segment);
    if (status == QSI_STATUS_SUCCESS && segment) {
      list.push_back(segment);
    } else if (status == QSI_STATUS_SHUTDOWN) {
      QEX_LOG_DEBUG(TAG, "Subject shutdown detected when building enclosure segment info.");
      SegmentGuard::releaseAll(list);
      return QSI_STATUS_SHUTDOWN;
    } else {
      QEX_LOG_DEBUG(TAG,
                    "MegaRAID @ [%04x:%02x:%02x.%x]: I2C Bus [%hu]: Unable to gather enclosure segment details. "
                    "(qsiStatus=[%d])",
                    QSI_PCI(device), static_cast<unsigned short>(bus), static_cast<int>(status));
    }
  }
  return QSI_STATUS_SUCCESS;
}
