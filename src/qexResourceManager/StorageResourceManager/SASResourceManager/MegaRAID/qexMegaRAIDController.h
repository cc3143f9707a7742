// One Broadcom MegaRAID controller. Every fact about the controller, its
// drives and its volumes comes from the storelib binding's cache; the base
// class's own polling and status events are switched off for it.
#ifndef QEX_MEGARAID_CONTROLLER_H
#define QEX_MEGARAID_CONTROLLER_H

#include "qexSASEventDetail.h"
#include "qexStoreLibInterface.h"
#include "qexStorageController.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

class qexMegaRAIDController : public qexStorageController {
 public:
  qexMegaRAIDController();
  ~qexMegaRAIDController() override = default;

  // The pass's need (setPassNeed), once, or asks now.
  int32_t discoverInventory(qexStorageControllerInfo& out) override;
  // For an event's handling: with the tables as fresh as the event asked
  // (askedAt), leaving the pass's need alone; as discoverInventory when the
  // event asked nothing.
  int32_t discoverInventoryFor(qexStorageControllerInfo& out,
                               const std::optional<qexStoreLibInterface::CacheTicket>& askedAt);
  int32_t discoverPhysicalDiskInventory(std::vector<qexDiskInfo>& drives) override;
  int32_t discoverLogicalDiskInventory(std::vector<qexLogicalDiskInfo>& volumes) override;
  int32_t discoverStorageEnclosureInventory(std::vector<qexStorageEnclosureInfo>& enclosures) override;
  bool enableEvents() override;
  bool isEventsEnabled() override;
  bool disableEvents() override;
  void poll() override;
  void processDeviceRemoval() override;
  void processDeviceAddition(IqexStorageController* replaced) override;
  int32_t discoverPhysicalDiskStatus(qexDiskInfo& drive) override;

  virtual std::string getDeviceName() { return deviceName; }
  virtual void setDeviceName(std::string name) { deviceName = std::move(name); }
  virtual bool getDeviceDetected() { return deviceDetected; }
  virtual void setDeviceDetected(bool detected) { deviceDetected = detected; }

  // The pass that hands this controller out asked for fresh storelib tables
  // then: the controller's next discoverInventory shares what was rebuilt
  // since, so one pass rebuilds the tables once for all controllers.
  void setPassNeed(const qexStoreLibInterface::CacheTicket& askedAt);

  uint32_t getControllerId() const { return controllerId; }
  void setControllerId(uint32_t id) { controllerId = id; }

  // Callers hold the controller mutex.
  void discoverPhysicalDiskAttributes(qexDiskInfo& drive, qexStoreLibInterface::PD_INFO& pd);
  void getPhyDiskListForLD(qexLogicalDiskInfo& volume, std::vector<qexDiskInfo>& drives);
  bool generateEventOnStatusChange(qexDiskInfo* current, qexDiskInfo* previous);
  bool generateEventOnStatusChange(qexLogicalDiskInfo* current, qexLogicalDiskInfo* previous);

  // Storelib events of this controller, its drives, volumes and battery;
  // called on storelib's thread. Takes the controller mutex.
  void analyzeAndGenerateEvent(QEX_SAS_EVENT_DETAIL* event);
  // Event-information texts of a firmware event.
  std::string getAddEventInfo(QEX_SAS_EVENT_DETAIL* event);
  std::string getAddEventInfo(QEX_SAS_EVENT_DETAIL* event, std::string& sentence);
  std::string getAddEventInfoWithOptionalDetail(QEX_SAS_EVENT_DETAIL* event, std::string& detail);

  static QEX_RESOURCE_HEALTH getHealthEnum(int healthCode);
  // The index of the state name, ignoring case; Unknown when none matches.
  static QEX_RESOURCE_STATE stateByName(const std::string& name);

  // Class-wide: storelib loaded, controllers counted.
  static std::atomic<bool> isLSILibLoaded;
  static std::atomic<int> totalLSICtrls;

 private:
  // Branches of the event analysis, under the controller mutex.
  void analyzeVolumeEvent(QEX_SAS_EVENT_DETAIL* event);
  void analyzeDriveEvent(QEX_SAS_EVENT_DETAIL* event);
  void analyzeControllerEvent(QEX_SAS_EVENT_DETAIL* event);
  void analyzeBatteryEvent(QEX_SAS_EVENT_DETAIL* event);
  void insertDrive(QEX_SAS_EVENT_DETAIL* event, int enclosure, int slot, bool validSlot, const std::string& key);
  void changeDriveState(QEX_SAS_EVENT_DETAIL* event, qexDiskInfo& drive);
  void raiseVolumeEvent(int eventID, QEX_SAS_EVENT_DETAIL* event, qexLogicalDiskInfo& volume);
  void raiseControllerEvent(int eventID, bool service, QEX_SAS_EVENT_DETAIL* event);
  void raiseDriveEvent(int eventID, bool service, QEX_SAS_EVENT_DETAIL* event, qexDiskInfo& drive);
  // True when no other MegaRAID controller remains in the factory's list.
  bool isLastMegaRAIDController();
  // The whole storelib cache, rebuilt for an event's need, or else for the
  // pass's need (used up), or else asked now.
  void refreshStorelibCache(qexStoreLibInterface& lib,
                            const std::optional<qexStoreLibInterface::CacheTicket>& eventNeed);

  std::string deviceName;
  bool deviceDetected = false;
  uint32_t controllerId = 0;
  bool boxWarningLogged = false;
  bool ubmWarningLogged = false;
  std::mutex passNeedLock;  // guards passNeed
  std::optional<qexStoreLibInterface::CacheTicket> passNeed;
};

#endif
