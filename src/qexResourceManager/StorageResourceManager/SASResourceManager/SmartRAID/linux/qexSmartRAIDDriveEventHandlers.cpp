// Drive-level SmartRAID events: the drive is found by the port, box and bay
// that the event carries in its bytes or its message; an inserted drive not
// yet in the inventory is read from the library and added.
#include <cctype>

#include "qexConfig.h"
#include "qexControllerEventFields.h"
#include "qexDeviceText.h"
#include "qexLog.h"
#include "qexSmartRAIDController.h"
#include "qexStorageHelpers.h"
#include "qexStorageNotifier.h"

namespace {

// Turns drive events from the controller into status updates of the drive records and into
// numbered notifications. Both entry methods look up the event's three codes in one table, and
// generatePhysicalDriveEvent then works out the bay, finds the drive there or, for an insertion,
// reads and adds it, and passes it to decideDriveEvent. That method compares the new status with
// the event state and health stored in the drive record, which is how repeated events are
// recognised. Code that rereads a drive must therefore preserve these two values.
constexpr const char* kTag = "STOR_SR";
using namespace qexControllerEventFields;
// All bits set marks a value that has not been found, for this constant and the next, so a port,
// box or bay of 255 is treated as missing.
constexpr uint8_t kUnknown8 = 0xFF;
constexpr uint16_t kUnknownPD = 0xFFFF;

// The first three fields are the key; the others say which status the event means for the drive
// and how it is to be handled.
struct DriveRow {
  uint16_t classCode, subclass, detail;
  QEX_RESOURCE_STATE state;
  QEX_RESOURCE_HEALTH health;
  // May be null, in which case the bay can come from the event's message alone.
  qexSmartRAIDController::PDLocationExtractor extractor;
  // Lets the event refresh a drive already listed at the bay, or add one that is not listed.
  // Without it, an event for an unlisted bay is ignored.
  bool insertion;
  // Drops the inventory cache, but only if the event led to a notification.
  bool invalidate;
};

// The key must be unique, as the lookup takes the first match. UNKNOWN as state or health would
// mean that the drive keeps its present value.
const DriveRow kDriveRows[] = {
    {1, 0, 0, QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL, extractInsertionRemovalPDLocation, false, true},
    {1, 0, 1, QEX_STATE_RUNNING, QEX_HEALTH_OK, extractInsertionRemovalPDLocation, true, false},
    {4, 0, 0, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL, extractPDEventPDLocation, false, true},
    {4, 0, 1, QEX_STATE_PREDICTIVE_FAILURE, QEX_HEALTH_WARNING, extractPDEventPDLocation, false, false},
    {4, 0, 2, QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL, extractPDEventPDLocation, false, true},
    {4, 0, 3, QEX_STATE_RUNNING, QEX_HEALTH_OK, extractPDEventPDLocation, false, false},
    {4, 0, 4, QEX_STATE_PREDICTIVE_FAILURE, QEX_HEALTH_WARNING, extractPDEventPDLocation, false, false},
    {4, 1, 3, QEX_STATE_PREDICTIVE_FAILURE, QEX_HEALTH_WARNING, nullptr, false, false},
};

// Returns null for codes without a row, for example 4, 0, 5; the callers then log the event as
// ignored.
const DriveRow* driveRowFor(const _ControllerEvent& e) {
  for (const DriveRow& r : kDriveRows)
    if (r.classCode == classCode(e) && r.subclass == subclassCode(e) && r.detail == detailCode(e)) return &r;
  return nullptr;
}

// Empty fields are kept, and there is at least one field even for an empty text, so the first
// element can be read without a check.
std::vector<std::string> splitSlot(const std::string& slot) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t at = slot.find(':'); at != std::string::npos; at = slot.find(':', start)) {
    fields.push_back(slot.substr(start, at - start));
    start = at + 1;
  }
  fields.push_back(slot.substr(start));
  return fields;
}

// The numbers go through to_string, which prints a uint8_t as a number; appended directly, it
// would be taken as a character.
std::string locationText(uint8_t port, uint8_t box, uint8_t bay) {
  return "CN" + std::to_string(port) + ":" + std::to_string(box) + ":" + std::to_string(bay);
}

// The drive's slot text as port, box and bay; false (logged) when it has
// three fields that do not read as numbers.
bool slotLocation(const qexDiskInfo& drive, int& port, int& box, int& bay) {
  std::vector<std::string> fields = splitSlot(drive.getSlot());
  if (fields.size() < 3) return false;
  // Finds the end of the prefix before the port number. For "CN1:2:3" the first field is "CN1",
  // the last non-digit is at index 1, and the port text is "1". A first field of digits alone, as
  // in "1:2:3", has no prefix and is rejected.
  size_t last = fields[0].find_last_not_of("0123456789");
  if (last == std::string::npos) {
    QEX_LOG_WARNING(kTag, "Unable to determine port number from location [%s] for drive [%s].",
                    drive.getSlot().c_str(), qexDeviceText::forLog(drive.getSerialNumber()).c_str());
    return false;
  }
  std::string portText = fields[0].substr(last + 1);
  // Values that the conversions below do not reach stay at -1, so the warning shows how far they
  // got.
  port = box = bay = -1;
  // Each conversion runs only if the one before it succeeded.
  int32_t ret = string_to_int(portText.c_str(), port);
  if (ret == 0) ret = string_to_int(fields[1].c_str(), box);
  if (ret == 0) ret = string_to_int(fields[2].c_str(), bay);
  if (ret == 0) return true;
  QEX_LOG_WARNING(kTag, "Failed to convert drive location [%s, %d, %s, %d, %s, %d] to number. (%d)", portText.c_str(),
                  port, fields[1].c_str(), box, fields[2].c_str(), bay, 1);
  return false;
}

}  // namespace

// Returns the first drive at the bay, or null. The pointer leads into the drive vector and can
// become invalid as soon as a drive is added. Drives whose slot text cannot be read are passed
// over.
qexDiskInfo* qexSmartRAIDController::findDriveAt(uint8_t port, uint8_t box, uint8_t bay) {
  for (qexDiskInfo& drive : physicalDrives) {
    int p = -1, x = -1, y = -1;
    if (!slotLocation(drive, p, x, y)) continue;
    if (p == port && x == box && y == bay) return &drive;
  }
  return nullptr;
}

// Rereads a listed drive in place, because the bay may now hold another drive. The event status is
// saved and put back around the read, so that the following decision still compares with what was
// last reported.
void qexSmartRAIDController::refreshInsertedDrive(SCI_CONTROLLER_METADATA* metadata, qexDiskInfo& drive,
                                                  uint16_t pdNumber, const std::string& eventSerial) {
  QEX_RESOURCE_STATE eventState = drive.getEventState();
  QEX_RESOURCE_HEALTH eventHealth = drive.getEventHealth();
  std::string serial = drive.getSerialNumber();
  refreshCDA();
  discoverPhysicalDiskAttributes(metadata, drive, pdNumber, nullptr);
  drive.setEventState(eventState);
  drive.setEventHealth(eventHealth);
  // Either sign of an exchange is enough: the reread serial number differs from the old one, or
  // the event names a different one. If the record still reads A after the reread but the event
  // says B, the second test catches it. An event without a serial number proves nothing and is not
  // compared.
  if (drive.getSerialNumber() != serial || (!eventSerial.empty() && eventSerial != serial)) {
    qexStorageNotifier::sendInventorytToRMCOnCacheBuild();
    qexStorageNotifier::invalidateInventoryCache();
  }
}

qexDiskInfo* qexSmartRAIDController::addInsertedDrive(SCI_CONTROLLER_METADATA* metadata, uint16_t pdNumber,
                                                      uint8_t port, uint8_t box, uint8_t bay,
                                                      _ControllerEvent* event) {
  QEX_LOG_DEBUG(kTag, "No PD exists at location [CN%u:%u:%u] in inventory (%s; [%s]); Updating PD inventory.", port,
                box, bay, metadata->serialNumber.c_str(), messageForLog(*event).c_str());
  refreshCDA();
  qexDiskInfo record;
  discoverPhysicalDiskAttributes(metadata, record, pdNumber, nullptr);
  // Nothing has been reported for this drive yet. Since UNKNOWN is not OK, the insertion event
  // that follows counts as a recovery and sends 540.
  record.setEventState(QEX_STATE_UNKNOWN);
  record.setEventHealth(QEX_HEALTH_UNKNOWN);
  physicalDrives.push_back(record);
  qexStorageNotifier::sendInventorytToRMCOnCacheBuild();
  qexStorageNotifier::invalidateInventoryCache();
  // Taken after the insertion, since push_back may move the whole vector.
  return &physicalDrives.back();
}

// Picks the notification for a new status and stores that status in the record. Returns true when
// a notification was sent; the record is updated in both cases.
bool qexSmartRAIDController::decideDriveEvent(_ControllerEvent* event, qexDiskInfo& drive, QEX_RESOURCE_STATE state,
                                              QEX_RESOURCE_HEALTH health) {
  // The old values must be read before the setters below overwrite them.
  QEX_RESOURCE_STATE previousState = drive.getEventState();
  QEX_RESOURCE_HEALTH previous = drive.getEventHealth();
  bool predictive = state == QEX_STATE_PREDICTIVE_FAILURE && health == QEX_HEALTH_WARNING;
  bool recovered = health == QEX_HEALTH_OK && previous != QEX_HEALTH_OK;
  int number = 0;
  // With forwarding on, a critical or predictive status is sent each time: two CRITICAL events in
  // a row give 538 twice, but once with it off. A recovery needs a change from a health other than
  // OK in both modes.
  if (qexConfig::getInstance()->isForwardAllSmartRAIDDegradedOrHigherEventsEnabled()) {
    number = health == QEX_HEALTH_CRITICAL ? 538 : predictive ? 539 : recovered ? 540 : 0;
  } else if (previous != QEX_HEALTH_CRITICAL && health == QEX_HEALTH_CRITICAL) {
    number = 538;
  } else if (previousState != QEX_STATE_PREDICTIVE_FAILURE && previous != QEX_HEALTH_WARNING && predictive) {
    // Sent if neither the last state nor the last health already gave this warning. A drive last
    // reported FAILED and CRITICAL that now turns predictive does get 539.
    number = 539;
  } else if (recovered) {
    number = 540;
  }
  // Stored even when the event is then ignored, so that the next event is compared with this one,
  // and before sending, so that the notification gets the new status.
  drive.setEventState(state);
  drive.setState(state);
  drive.setEventHealth(health);
  drive.setHealth(health);
  const _ControllerEvent& e = *event;
  if (number == 0) {
    QEX_LOG_INFO(kTag, "Ignoring PD event [%u, %u, %u, (%s)] indicating %s health. (Previous Health: [%s]; SN: [%s])",
                 classCode(e), subclassCode(e), detailCode(e), messageForLog(e).c_str(),
                 qexStatusInfo::healthName(health).c_str(), qexStatusInfo::healthName(previous).c_str(),
                 qexDeviceText::forLog(drive.getSerialNumber()).c_str());
    return false;
  }
  // Must be set before the drive is handed to the notifier. The service flag in the call is on for
  // 538 and 539 and off for 540.
  drive.setEventInfoString(formatEventInfoString(event));
  qexStorageNotifier::generateEvent(number, drive.getPhysicalLocation(), number != 540, drive);
  return true;
}

// Returns true only when a notification was sent, so false also covers events that updated the
// drive silently.
bool qexSmartRAIDController::generatePhysicalDriveEvent(_ControllerEvent* event, SCI_CONTROLLER_METADATA* metadata,
                                                        QEX_RESOURCE_STATE state, QEX_RESOURCE_HEALTH health,
                                                        PDLocationExtractor extractor, bool insertion) {
  const _ControllerEvent& e = *event;
  uint16_t pdNumber = kUnknownPD;
  uint8_t port = kUnknown8, box = kUnknown8, bay = kUnknown8;
  std::string serial;
  if (extractor) extractor(specificData(e), pdNumber, port, box, bay, serial);
  // The message is parsed after the event bytes and into the same variables, so it can supply what
  // the bytes did not give.
  extractPDLocationFromMessage(message(e), port, box, bay, serial);
  if (port == kUnknown8 || box == kUnknown8 || bay == kUnknown8) {
    QEX_LOG_WARNING(kTag, "Unable to determine PD location from incoming event. (%s; [%s])",
                    metadata->serialNumber.c_str(), messageForLog(e).c_str());
    return false;
  }
  qexDiskInfo* drive = findDriveAt(port, box, bay);
  // The drive is known, so a missing drive number prevents just the refresh and the event is still
  // decided with the present record. For an unlisted drive the same lack ends the handling, as
  // there is no record to work with.
  if (drive && insertion && pdNumber == kUnknownPD) {
    QEX_LOG_WARNING(kTag,
                    "Unable to refresh existing PD attributes for event (%s), since PD # is not available for drive "
                    "located at [%s] on controller [%s].",
                    messageForLog(e).c_str(), drive->getSlot().c_str(), metadata->serialNumber.c_str());
  } else if (drive && insertion) {
    refreshInsertedDrive(metadata, *drive, pdNumber, serial);
  } else if (!drive && !insertion) {
    QEX_LOG_INFO(kTag,
                 "Ignoring PD event [%u, %u, %u, (%s)] indicating %s health since no PD exists in inventory @ location "
                 "[CN%u:%u:%u]. (PD SN: [%s]; CTLR SN: [%s])",
                 classCode(e), subclassCode(e), detailCode(e), messageForLog(e).c_str(),
                 qexStatusInfo::healthName(health).c_str(), port, box, bay,
                 qexDeviceText::forLog(serial).c_str(), metadata->serialNumber.c_str());
    return false;
  } else if (!drive && pdNumber == kUnknownPD) {
    QEX_LOG_WARNING(kTag,
                    "Unable to fetch PD attributes for event (%s), since PD # is not available for drive located at "
                    "[%s] on controller [%s].",
                    messageForLog(e).c_str(), locationText(port, box, bay).c_str(), metadata->serialNumber.c_str());
    return false;
  } else if (!drive) {
    drive = addInsertedDrive(metadata, pdNumber, port, box, bay, event);
  }
  // UNKNOWN from the caller means no statement, so the drive's present value is used for the
  // decision.
  if (state == QEX_STATE_UNKNOWN) state = drive->getState();
  if (health == QEX_HEALTH_UNKNOWN) health = drive->getHealth();
  return decideDriveEvent(event, *drive, state, health);
}

void qexSmartRAIDController::processDeviceRemovalAndInsertionEvent(_ControllerEvent* event,
                                                                   SCI_CONTROLLER_METADATA* metadata) {
  const DriveRow* row = driveRowFor(*event);
  // The lookup does not check the event class, so the table alone decides what is handled. The log
  // line below is also reached when a row was found but no notification was sent.
  if (row && generatePhysicalDriveEvent(event, metadata, row->state, row->health, row->extractor, row->insertion)) {
    if (row->invalidate) qexStorageNotifier::invalidateInventoryCache();
    return;
  }
  const _ControllerEvent& e = *event;
  QEX_LOG_INFO(kTag, "Ignoring device removal and insertion event [CC=%u, SCC=%u, DC=%u, (%s)] on controller [%s] @ [%s].",
               classCode(e), subclassCode(e), detailCode(e), messageForLog(e).c_str(), metadata->serialNumber.c_str(),
               metadata->pciLocation.c_str());
}

// Follows the same path as the method above and differs in the wording of its log line.
void qexSmartRAIDController::processPhysicalDriveEvent(_ControllerEvent* event, SCI_CONTROLLER_METADATA* metadata) {
  const DriveRow* row = driveRowFor(*event);
  if (row && generatePhysicalDriveEvent(event, metadata, row->state, row->health, row->extractor, row->insertion)) {
    // Comes after the notification. Among the class 4 rows this concerns FAILED and OFFLINE;
    // predictive and recovered drives leave the cache alone.
    if (row->invalidate) qexStorageNotifier::invalidateInventoryCache();
    return;
  }
  const _ControllerEvent& e = *event;
  QEX_LOG_INFO(kTag, "Ignoring PD event [CC=%u, SCC=%u, DC=%u, (%s)] on controller [%s] @ [%s].", classCode(e),
               subclassCode(e), detailCode(e), messageForLog(e).c_str(), metadata->serialNumber.c_str(),
               metadata->pciLocation.c_str());
}
