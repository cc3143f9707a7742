// The controller cache of the storage-core binding: one record per usable
// controller of a fresh descriptor list, the previous cache kept as the
// fall-back copy until the build after.
#include <strings.h>

#include <cstring>

#include "qexLog.h"
#include "qexStorageCoreInterface.h"
#include "qexTrimWhitespace.h"

namespace {

constexpr const char* kTag = "SMARTRAID_INTF";

// Exchanges the upper and lower 16 bits: 0x12345678 becomes 0x56781234.
uint32_t swapHalves(uint32_t value) { return (value << 16) | (value >> 16); }

unsigned long handleValue(void* descriptor) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(descriptor)); }

}  // namespace

std::string qexStorageCoreInterface::serialNumberOf(const _SA_CONTROLLER_MANUFACTURING_DATA& data) {
  // One zeroed byte beyond the field ends the text even when the serial number fills its whole
  // length.
  char field[QEX_SA_SERIAL_LENGTH + 1] = {};
  std::memcpy(field, data.bytes + QEX_SA_SERIAL_OFFSET, QEX_SA_SERIAL_LENGTH);
  return trim_surrounding_whitespace(field);
}

// Turns one descriptor into a record that owns its CDA, or returns null. Each failure undoes only
// what was done: a plain free until SA_InitializeCDA succeeds, uninitialise and free after that.
// It also adds one entry to unread, empty while the PCI location is unknown, so the size of unread
// counts the failed controllers.
SCI_CONTROLLER_METADATA* qexStorageCoreInterface::buildRecord(void* descriptor, std::vector<std::string>& unread) {
  void* cda = _SA_malloc(SA_GetCDASize(), __FILE__, __LINE__);
  if (cda == nullptr) {
    QEX_LOG_DEBUG(kTag, "Failed to allocate CDA for handle 0x%lX.", handleValue(descriptor));
    unread.emplace_back();
    return nullptr;
  }
  char pci[QEX_SA_PCI_LOCATION_SIZE] = {};
  _SA_CONTROLLER_MANUFACTURING_DATA data;
  std::memset(&data, 0, sizeof data);
  unsigned short ret = SA_InitializeCDA(cda, descriptor);
  // These library calls report success as 1, not 0.
  if (ret != 1) {
    QEX_LOG_DEBUG(kTag, "Failed to initialize CDA for handle 0x%lX. (ret: 0x%hx)", handleValue(descriptor), ret);
    _SA_free(cda, __FILE__, __LINE__);
    unread.emplace_back();
    return nullptr;
  }
  char* text = SA_GetControllerPCILocation(cda, pci, sizeof pci);
  // Ends the text whatever the library wrote, so the comparison and the log line stay inside the
  // buffer.
  pci[sizeof pci - 1] = '\0';
  // Success is the caller's own buffer coming back; another pointer, or "UNKNOWN" in any letter
  // case, means no location.
  if (text != pci || strcasecmp(pci, "UNKNOWN") == 0) {
    QEX_LOG_DEBUG(kTag, "Failed to get controller PCI location for handle 0x%lX. (%s)", handleValue(descriptor), pci);
    SA_UnInitializeCDA(cda);
    _SA_free(cda, __FILE__, __LINE__);
    unread.emplace_back();
    return nullptr;
  }
  if (SA_GetControllerManufacturingData(cda, &data) != 1) {
    QEX_LOG_DEBUG(kTag, "Failed to get manufacturing data for controller @ [%s], handle 0x%lX.", pci,
                  handleValue(descriptor));
    SA_UnInitializeCDA(cda);
    _SA_free(cda, __FILE__, __LINE__);
    unread.emplace_back(pci);
    return nullptr;
  }
  uint32_t chipset = swapHalves(SA_GetControllerPCIValue(cda, QEX_SA_PCI_VENDOR_DEVICE));
  uint32_t board = swapHalves(SA_GetControllerPCIValue(cda, QEX_SA_PCI_SUBSYSTEM));
  return new SCI_CONTROLLER_METADATA(descriptor, cda, chipset, board, pci, serialNumberOf(data));
}

// Moves the caches on by one generation: the old fall-back is released, the current cache becomes
// the fall-back, and a fresh list becomes current. The fall-back lock is dropped before the
// library is queried, so readers that give up on cacheLock can still use the previous records
// during a build.
void qexStorageCoreInterface::cacheBuild() {
  if (!initialized) return;
  std::lock_guard<std::recursive_timed_mutex> hold(cacheLock);
  {
    std::lock_guard<std::mutex> holdFallback(fallbackLock);
    for (SCI_CONTROLLER_METADATA* record : fallbackCache) record->release();
    fallbackCache.clear();
    // The old list goes after the records built from it, since their descriptors belong to it.
    if (previousDescriptorList) SC_DestroyDeviceDescriptorList(previousDescriptorList);
    previousDescriptorList = descriptorList;
    // The reference held by the current cache passes to the fall-back, so nothing is acquired
    // here; controllerCache is replaced below.
    fallbackCache = controllerCache;
  }
  std::vector<SCI_CONTROLLER_METADATA*> fresh;
  std::vector<std::string> unread;
  void* list = SC_CreateControllerDescriptorList();
  void* iterator = list ? SC_CreateDeviceListIterator(list) : nullptr;
  while (iterator && SC_IsDeviceListIteratorEnd(iterator) == 0) {
    SCI_CONTROLLER_METADATA* record = buildRecord(SC_GetDeviceListItemAt(iterator), unread);
    if (record) fresh.push_back(record);
    SC_MoveDeviceListIteratorNext(iterator);
  }
  // Only the iterator ends here. The list is kept, because the fresh records point at its
  // descriptors. If no list could be created, the new cache is simply empty.
  if (iterator) SC_DestroyDeviceListIterator(iterator);
  controllerCache = fresh;
  unreadControllers = unread;
  descriptorList = list;
}

std::vector<std::string> qexStorageCoreInterface::getUnreadControllers() {
  std::lock_guard<std::recursive_timed_mutex> hold(cacheLock);
  return unreadControllers;
}
