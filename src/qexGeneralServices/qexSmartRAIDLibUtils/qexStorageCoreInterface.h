// The one meeting point with the Microchip storage-core libraries: loads
// libsyscore_host.so and libstoragecore.so on first demand, binds their 69
// entry points in library order, initialises both once, and keeps the cache
// of SmartRAID controllers they report, with the previous cache as a
// fall-back for readers that cannot wait for a rebuild.
#ifndef QEX_STORAGE_CORE_INTERFACE_H
#define QEX_STORAGE_CORE_INTERFACE_H

#include <mutex>
#include <string>
#include <vector>

#include "qexSciControllerMetadata.h"
#include "qexStorageCoreTypes.h"

// The one initialisation string given to both libraries.
extern const char* const QEX_STORAGE_CORE_INIT_STRING;

class qexStorageCoreInterface {
 public:
  static qexStorageCoreInterface* getInstance();

  // Loads, binds and initialises once; true when initialised.
  bool Initialize();
  void UnInitialize();
  bool isInitialized() const { return initialized; }

  // Rebuilds the cache; nothing before Initialize has succeeded.
  void cacheBuild();
  // A copy of the cache (of the fall-back copy while a rebuild holds the
  // cache lock too long); each record carries one reference for the caller.
  std::vector<SCI_CONTROLLER_METADATA*> getControllerCollection();
  // The controllers of the last rebuild's descriptor list that are in it but
  // could not be read (CDA not allocated or initialised, PCI location or
  // manufacturing data not read): their library PCI location, "" where it
  // was not read.
  // Such a controller is not known to be gone.
  std::vector<std::string> getUnreadControllers();
  // The cached record at this library PCI location, or null; with a
  // reference for the caller unless it is being removed.
  SCI_CONTROLLER_METADATA* getControllerAt(const char* pciLocation);
  // Holds the cache lock with a bounded wait; true when held.
  bool try_cache_lock();
  // The serial number field of the manufacturing data: all 16 bytes, read
  // bounded, then trimmed.
  static std::string serialNumberOf(const _SA_CONTROLLER_MANUFACTURING_DATA& data);
  void cache_unlock() { cacheLock.unlock(); }

#define QEX_SCI_ENTRY_MEMBER(lib, name, type) type name = nullptr;
  QEX_STORAGE_CORE_ENTRIES(QEX_SCI_ENTRY_MEMBER)
#undef QEX_SCI_ENTRY_MEMBER

 private:
  qexStorageCoreInterface() = default;

  template <typename T>
  bool fetchSymbolAddress(void* handle, const char* symbol, T& entry);
  bool bindEntryPoints();
  void closeLibraries();
  // One controller of the descriptor list as a new record, or null; a
  // controller that is there but could not be read is noted in unread.
  SCI_CONTROLLER_METADATA* buildRecord(void* descriptor, std::vector<std::string>& unread);

  bool initialized = false;
  void* descriptorList = nullptr;
  std::vector<SCI_CONTROLLER_METADATA*> controllerCache;
  std::vector<std::string> unreadControllers;  // under cacheLock
  std::recursive_timed_mutex cacheLock;
  void* previousDescriptorList = nullptr;
  std::vector<SCI_CONTROLLER_METADATA*> fallbackCache;
  std::mutex fallbackLock;
  void* sysCoreHandle = nullptr;
  void* storageCoreHandle = nullptr;

  static qexStorageCoreInterface* objInstance;
  static std::mutex instanceLock;
};

#endif
