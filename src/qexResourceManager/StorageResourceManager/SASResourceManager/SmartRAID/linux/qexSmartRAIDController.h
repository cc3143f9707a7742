// A Microchip SmartRAID controller reached through the storage-core library:
// its controller record from the library, the refresh of its data area, and
// the mappings of the library's status words and RAID information.
#ifndef QEX_SMARTRAID_CONTROLLER_H
#define QEX_SMARTRAID_CONTROLLER_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qexResourceStatus.h"
#include "qexSciControllerMetadata.h"
#include "qexSmartRAIDExceptions.h"
#include "qexStorageController.h"
#include "qexStorageCoreTypes.h"

class qexSmartRAIDController : public qexStorageController {
 public:
  enum CONNECTOR_TYPE : int { CONNECTOR_UNKNOWN = 0, CONNECTOR_INTERNAL = 1, CONNECTOR_EXTERNAL = 2 };

  ~qexSmartRAIDController() override;

  // True when the IDs are a SmartRAID controller's; *out gets the new object
  // (null when it could not be made). metadata is an SCI_CONTROLLER_METADATA.
  static bool claimDevice(uint32_t chipsetID, uint32_t boardID, std::string& pciLocation, bool firstPass,
                          void* metadata, qexStorageController** out);

  int32_t discoverInventory(qexStorageControllerInfo& info) override;
  int32_t discoverPhysicalDiskInventory(std::vector<qexDiskInfo>& drives) override;
  int32_t discoverLogicalDiskInventory(std::vector<qexLogicalDiskInfo>& volumes) override;
  int32_t discoverStorageEnclosureInventory(std::vector<qexStorageEnclosureInfo>& enclosures) override;
  bool enableEvents() override;
  bool disableEvents() override;
  void processDeviceRemoval() override;

  virtual SCI_CONTROLLER_METADATA* getControllerMetadata() { return controllerMetadata; }
  virtual bool getDeviceDetected() { return deviceDetected; }
  virtual void setDeviceDetected(bool value) { deviceDetected = value; }
  virtual int64_t getEventRegistrationTimestamp() { return eventRegistrationTimestamp; }
  virtual int64_t getControllerClockOffset() { return controllerClockOffset; }
  virtual uint32_t getLastEventTag() { return lastEventTag; }
  virtual void setLastEventTag(uint32_t value) { lastEventTag = value; }
  virtual bool getFirstEventReceived() { return firstEventReceived; }
  virtual void setFirstEventReceived(bool value) { firstEventReceived = value; }
  virtual void discoverPhysicalDiskManufacturer(SCI_CONTROLLER_METADATA* metadata, uint16_t index,
                                                qexDiskInfo& drive);
  using qexStorageController::discoverPhysicalDiskManufacturer;

  // Re-initialises the controller's data area in the library.
  void refreshCDA();

  // Drives, volumes and enclosures behind the controller.
  void discoverPhysicalDiskAttributes(SCI_CONTROLLER_METADATA* metadata, qexDiskInfo& drive, uint16_t index,
                                      std::vector<qexDiskInfo>* previous);
  std::pair<uint16_t, CONNECTOR_TYPE> discoverPhysicalDiskConnectorType(SCI_CONTROLLER_METADATA* metadata,
                                                                        qexDiskInfo& drive, uint16_t index);
  void discoverPhysicalDiskModel(SCI_CONTROLLER_METADATA* metadata, qexDiskInfo& drive, uint16_t index);
  // 0, or -1 cannot send, -2/-3 no data/sense buffer, -4 failed, -5 SCSI status.
  // With a null buffer the caller receives one of the library's (free with _SA_free).
  int32_t issueATAIdentifyDevice(SCI_CONTROLLER_METADATA* metadata, uint16_t index, unsigned char*& buffer,
                                 uint32_t& length);
  void getPhysicalDrivesForVolume(uint16_t ld, qexLogicalDiskInfo& volume);
  // Appends the drive record of each member; the caller holds the controller mutex.
  void getPhyDiskListForLD(qexLogicalDiskInfo& volume, std::vector<qexDiskInfo>& drives);
  void requestInventoryPushToRMCOnPhysicalDiskChange();
  void requestInventoryPushToRMCOnLogicalDiskChange();
  using qexStorageController::generateEventOnStatusChange;
  bool generateEventOnStatusChange(qexDiskInfo* current, qexDiskInfo* previous);
  bool generateEventOnStatusChange(qexLogicalDiskInfo* current, qexLogicalDiskInfo* previous);

  // Event handling: one library event of this controller, on the library's
  // thread, under the controller mutex.
  void analyzeAndGenerateEvent(_ControllerEvent* event);
  // "[CC# c, SC# s, D# d] message"
  static std::string formatEventInfoString(const _ControllerEvent* event);
  bool generateControllerEvent(_ControllerEvent* event, SCI_CONTROLLER_METADATA* metadata, QEX_RESOURCE_STATE state,
                               QEX_RESOURCE_HEALTH health, int eventId, bool serviceEvent);
  void processHardwareErrorEvent(_ControllerEvent* event, SCI_CONTROLLER_METADATA* metadata);
  void processEnvironmentEvent(_ControllerEvent* event, SCI_CONTROLLER_METADATA* metadata);
  void processControllerFirmwareErrorEvent(_ControllerEvent* event, SCI_CONTROLLER_METADATA* metadata);
  // Fills the location parts still unknown from the event's own bytes.
  using PDLocationExtractor = void (*)(const unsigned char* data, uint16_t& pdNumber, uint8_t& port, uint8_t& box,
                                       uint8_t& bay, std::string& serial);
  bool generatePhysicalDriveEvent(_ControllerEvent* event, SCI_CONTROLLER_METADATA* metadata,
                                  QEX_RESOURCE_STATE state, QEX_RESOURCE_HEALTH health,
                                  PDLocationExtractor extractor, bool insertion);
  void processDeviceRemovalAndInsertionEvent(_ControllerEvent* event, SCI_CONTROLLER_METADATA* metadata);
  void processPhysicalDriveEvent(_ControllerEvent* event, SCI_CONTROLLER_METADATA* metadata);
  void processLogicalDriveEvent(_ControllerEvent* event, SCI_CONTROLLER_METADATA* metadata);
  qexLogicalDiskInfo* findMatchingLogicalDrive(uint16_t number);

  // Box and bay from the second and third ":"-separated fields of a drive's
  // location text (-1 where a field is missing or not a number); 0, or 1
  // when the box field is bad, 2 when the bay field is.
  static int parseBoxAndBay(const char* location, int32_t& box, int32_t& bay);
  // The model that ATA IDENTIFY DEVICE data carries (words 27 to 46,
  // trimmed); false when the data is too short to hold it.
  static bool ataModelOf(const unsigned char* data, uint32_t length, std::string& model);
  // Whether the controller firmware text ("3.21-7") is at least major.minor,
  // compared as numbers; a text that does not parse is not.
  static bool firmwareAtLeast(const std::string& firmware, unsigned major, unsigned minor);

  static void sciControllerStatusToQEXStatus(uint32_t status, QEX_RESOURCE_STATE& state, QEX_RESOURCE_HEALTH& health);
  static void sciDiskStatusToQEXStatus(uint32_t status, QEX_RESOURCE_STATE& state, QEX_RESOURCE_HEALTH& health);
  static void sciVolumeStatusToQEXStatus(uint32_t status, QEX_RESOURCE_STATE& state, QEX_RESOURCE_HEALTH& health);
  static void sciEnclosureStatusToQEXStatus(uint32_t status, QEX_RESOURCE_STATE& state, QEX_RESOURCE_HEALTH& health);
  static std::string sciRAIDInfoToRAIDLevel(uint16_t raidInfo);

  // The library PCI text "domain:bus:device.function" (decimal) as
  // "%04x:%02x:%02x.%x"; false, with fieldsRead set, when it does not parse
  // or a number is out of range for its field.
  static bool formatPciLocation(const std::string& libraryText, std::string& out, int& fieldsRead);

 protected:
  qexSmartRAIDController() = default;

  SCI_CONTROLLER_METADATA* controllerMetadata = nullptr;
  bool deviceDetected = false;
  int64_t eventRegistrationTimestamp = 0;
  int64_t controllerClockOffset = 0;
  // An event-queue call is at the library, made without the controller
  // mutex (the library's event thread takes it); a second one waits its turn.
  bool eventCallPending = false;
  uint32_t lastEventTag = 0;
  bool firstEventReceived = false;
  std::map<CONNECTOR_TYPE, std::string> connectorTypeNames{
      {CONNECTOR_UNKNOWN, "Unknown"}, {CONNECTOR_INTERNAL, "Internal"}, {CONNECTOR_EXTERNAL, "External"}};
  bool ubmFirmwareChecked = false;
  bool ubmFirmwareSupported = false;
  bool enclosureScanCompleted = false;

 private:
  // The drive of the current list at this port, box and bay, or null.
  qexDiskInfo* findDriveAt(uint8_t port, uint8_t box, uint8_t bay);
  // A new drive record read from the library for an inserted drive, appended.
  qexDiskInfo* addInsertedDrive(SCI_CONTROLLER_METADATA* metadata, uint16_t pdNumber, uint8_t port, uint8_t box,
                                uint8_t bay, _ControllerEvent* event);
  void refreshInsertedDrive(SCI_CONTROLLER_METADATA* metadata, qexDiskInfo& drive, uint16_t pdNumber,
                            const std::string& eventSerial);
  bool decideDriveEvent(_ControllerEvent* event, qexDiskInfo& drive, QEX_RESOURCE_STATE state,
                        QEX_RESOURCE_HEALTH health);
  void processVolumeStatusEvent(_ControllerEvent* event, SCI_CONTROLLER_METADATA* metadata);
  void processVolumeRebuildEvent(_ControllerEvent* event, SCI_CONTROLLER_METADATA* metadata);
  void logIgnoredVolumeEvent(_ControllerEvent* event, SCI_CONTROLLER_METADATA* metadata);
  bool decideVolumeEvent(_ControllerEvent* event, qexLogicalDiskInfo& volume, QEX_RESOURCE_STATE state,
                         QEX_RESOURCE_HEALTH health);
  void raiseVolumeEvent(_ControllerEvent* event, qexLogicalDiskInfo& volume, int number, bool serviceEvent);
  void reportBackOnline();
  // Stamps a registration that has just succeeded; under the controller mutex.
  void recordRegistration(void* cda, int64_t registeredAt);
  void markOffline(bool eventsWereEnabled);
  bool eventStampBeforeRegistration(_ControllerEvent* event, SCI_CONTROLLER_METADATA* metadata);

  bool metadataReference = false;  // a reference on controllerMetadata is held
  void refreshIdentity(SCI_CONTROLLER_METADATA* metadata);
  std::string readFirmwareVersion(void* cda);
};

// The callback given to the storage-core library: finds the controller that
// owns the CDA and hands the event over.
void smartRAIDEventSink(void* cda, _ControllerEvent* event, void* parameter);

// Text helpers of the event code.
std::string formatHexBytes(const unsigned char* data, size_t count);
void tokenizeEventMessage(const std::string& text, std::vector<std::string>& tokens);
bool extractLogicalDriveNumber(const _ControllerEvent* event, uint16_t& number);
void extractInsertionRemovalPDLocation(const unsigned char* data, uint16_t& pdNumber, uint8_t& port, uint8_t& box,
                                       uint8_t& bay, std::string& serial);
void extractPDEventPDLocation(const unsigned char* data, uint16_t& pdNumber, uint8_t& port, uint8_t& box,
                              uint8_t& bay, std::string& serial);
// Port, box, bay and serial from the message's keywords, for parts still unknown.
void extractPDLocationFromMessage(const std::string& message, uint8_t& port, uint8_t& box, uint8_t& bay,
                                  std::string& serial);

#endif
