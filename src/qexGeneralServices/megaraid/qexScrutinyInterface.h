// The process-wide binding to Broadcom's Scrutiny library: loads it on
// demand (a limited number of failed attempts), talks to MegaRAID
// controllers through DCMDs and I2C (ISTWI) request lists, and keeps a
// two-generation cache of the Gen3 MegaRAID controllers and the UBM
// backplanes on their I2C buses.
//
// Lock order: instanceLock, current-cache lock, previous-cache lock.
#ifndef QEX_SCRUTINY_INTERFACE_H
#define QEX_SCRUTINY_INTERFACE_H

#include "ISubject.h"
#include "qexScrutinyTypes.h"
#include "qexSubjectShutdownObserver.h"
#include "qsiControllerInfo.h"
#include "qsiEnclosureSegmentInfo.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class qexScrutinyInterface {
 public:
  using ControllerList = std::vector<qsiControllerInfo*>;
  using SegmentList = std::vector<qsiEnclosureSegmentInfo*>;
  using SegmentMap = std::map<std::string, SegmentList>;

  static constexpr uint64_t INITIALIZE_ATTEMPT_LIMIT = 3;

  static qexScrutinyInterface* getInstance();
  ~qexScrutinyInterface();

  // Loading and unloading.
  bool initialize(ISubject* subject);
  void shutdown();
  void resetInitializeAttempts();
  template <typename Fn>
  bool fetchSymbolAddress(void* handle, const char* name, Fn& address);

  // DCMD and I2C access (buffers handed out come from the C allocator).
  _QSI_STATUS issueMegaRAIDConfigPageRequest(_SCRUTINY_DEVICE_INFO* device, void* buffer, size_t length,
                                             _SCRUTINY_STATUS* status, _SCRUTINY_DCMD_RESPONSE** response);
  // size, when given, receives the length of the buffer handed out.
  _QSI_STATUS readMegaRAIDConfigurationPage43(_SCRUTINY_DEVICE_INFO* device, uint8_t*& page,
                                              size_t* size = nullptr);
  _QSI_STATUS reserveReleaseMegaRAIDI2CBus(_SCRUTINY_DEVICE_INFO* device, uint8_t bus, uint16_t address,
                                           uint8_t type, uint8_t mux31, uint16_t mux32, uint8_t mux30, bool reserve,
                                           _SCRUTINY_STATUS* status, __SCRUTINY_IOC_STATUS** iocStatus);
  _QSI_STATUS executeMegaRAIDISTWIRequestList(_SCRUTINY_DEVICE_INFO* device, _SCRUTINY_ISTWI_REQUEST* requests,
                                              size_t count, _SCRUTINY_STATUS* statuses,
                                              __SCRUTINY_IOC_STATUS* iocStatuses);

  // The discovery cache. Every list handed out carries one reference per
  // element, which the caller releases.
  void cacheBuild();
  ControllerList getControllerList();
  SegmentList getEnclosureSegmentList(std::string pciAddress);
  bool tryCurrCacheLock();
  _QSI_STATUS buildControllerList(ControllerList& list);
  _QSI_STATUS buildControllerInfo(_SCRUTINY_DEVICE_INFO* device, qsiControllerInfo*& info);
  _QSI_STATUS buildEnclosureSegmentList(_SCRUTINY_DEVICE_INFO* device, SegmentList& list);

  // UBM backplane reads.
  _QSI_STATUS buildEnclosureSegmentInfo(_SCRUTINY_DEVICE_INFO* device, uint8_t bus, qsiEnclosureSegmentInfo*& info);
  bool populateEnclosureInfoWithUBMSiliconIdentityVersion(_SCRUTINY_DEVICE_INFO* device, uint8_t bus,
                                                          qsiEnclosureSegmentInfo& info, _QSI_STATUS* status,
                                                          uint8_t* statusByte);
  bool populateEnclosureInfoWithUBMBackplaneInfo(_SCRUTINY_DEVICE_INFO* device, uint8_t bus,
                                                 qsiEnclosureSegmentInfo& info, _QSI_STATUS* status,
                                                 uint8_t* statusByte);
  bool populateEnclosureInfoWithUBMOperationalState(_SCRUTINY_DEVICE_INFO* device, uint8_t bus,
                                                    qsiEnclosureSegmentInfo& info, _QSI_STATUS* status,
                                                    uint8_t* statusByte);
  bool populateEnclosureInfoWithUBMFRUNVRAMData(_SCRUTINY_DEVICE_INFO* device, uint8_t bus,
                                                qsiEnclosureSegmentInfo& info, _QSI_STATUS* status);

  static std::mutex instanceLock;

 private:
  qexScrutinyInterface();
  qexScrutinyInterface(const qexScrutinyInterface&) = delete;
  qexScrutinyInterface& operator=(const qexScrutinyInterface&) = delete;

  bool bindEntryPoints();
  void unload();
  void releaseCache();
  // A controller whose segments could not be read this rebuild keeps those
  // of the last one (a failed read is not an absence).
  void keepLastSegments(const std::string& pciAddress);
  bool shutdownInitiated() const { return shutdownObserver.isSubjectShutdownInitiated(); }
  // One UBM command and its command-status request on one list.
  bool runUBMCommand(_SCRUTINY_DEVICE_INFO* device, uint8_t bus, uint8_t code, uint8_t* answer, uint16_t length,
                     _QSI_STATUS* status, uint8_t* statusByte, _QSI_STATUS& result, uint8_t& commandStatus);

  bool initialized = false;
  uint64_t initializeAttempts = 0;
  ControllerList currControllers;
  SegmentMap currSegments;
  std::timed_mutex currCacheLock;
  ControllerList prevControllers;
  SegmentMap prevSegments;
  std::mutex prevCacheLock;
  void* libraryHandle = nullptr;
  qexScrutinyVoidFn pfnScrutinyInitialize = nullptr;
  qexScrutinyU32PtrFn pfnScrutinyGetLibraryVersion = nullptr;
  qexScrutinyLoggingFn pfnScrutinyInitializeLogging = nullptr;
  qexScrutinyDiscoverFn pfnScrutinyDiscoverDevices = nullptr;
  qexScrutinyU32PtrFn pfnScrutinyGetDeviceCount = nullptr;
  qexScrutinyDeviceInfoFn pfnScrutinyGetDeviceInfo = nullptr;
  qexScrutinyVoidFn pfnScrutinyExit = nullptr;
  qexScrutinyDcmdFn pfnScrutinyControllerDcmdPassthrough = nullptr;
  qexScrutinyIstwiFn pfnScrutinyControllerToolboxIstwiReadWrite = nullptr;
  qexSubjectShutdownObserver shutdownObserver{"QSI"};
};

// Releases the references of a list of records when it goes out of scope.
template <typename Record>
class qsiReleaseGuard {
 public:
  explicit qsiReleaseGuard(std::vector<Record*>& held) : list(held) {}
  ~qsiReleaseGuard() { releaseAll(list); }
  qsiReleaseGuard(const qsiReleaseGuard&) = delete;
  qsiReleaseGuard& operator=(const qsiReleaseGuard&) = delete;

  static void releaseAll(std::vector<Record*>& records) {
    for (Record* r : records)
      if (r) r->release();
    records.clear();
  }

 private:
  std::vector<Record*>& list;
};

#endif
