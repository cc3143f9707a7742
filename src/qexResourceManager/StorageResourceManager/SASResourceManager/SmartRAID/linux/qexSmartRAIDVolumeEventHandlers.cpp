// Volume-level SmartRAID events: status changes by the volume number in the
// event's bytes, rebuilds by the number in its message, and the one
// volume-class event that concerns a drive.
#include "qexConfig.h"
#include "qexControllerEventFields.h"
#include "qexLog.h"
#include "qexLogicalDiskExtInfo.h"
#include "qexSmartRAIDController.h"
#include "qexStorageNotifier.h"

namespace {

constexpr const char* kTag = "STOR_SR";
using namespace qexControllerEventFields;

}  // namespace

// Volume IDs are held as decimal text, hence the conversion. The result points into the
// controller's own list, so changes made through it update the inventory; it is null when no
// volume matches.
qexLogicalDiskInfo* qexSmartRAIDController::findMatchingLogicalDrive(uint16_t number) {
  std::string id = std::to_string(number);
  for (qexLogicalDiskInfo& volume : logicalDisks)
    if (volume.getLogicalDiskID() == id) return &volume;
  return nullptr;
}

void qexSmartRAIDController::raiseVolumeEvent(_ControllerEvent* event, qexLogicalDiskInfo& volume, int number,
                                              bool serviceEvent) {
  // Set before the record takes the volume, so that the event sent carries this text.
  volume.setEventInfoString(formatEventInfoString(event));
  qexLogicalDiskExtInfo record;
  record.logicalDiskInfo = volume;
  getPhyDiskListForLD(volume, record.physicalDiskInfoList);
  qexStorageNotifier::generateEvent(number, serviceEvent, record);
}

// Compares the new health with the one left by the last event, stores the new values and raises at
// most one event: 681 for trouble, 683 for recovery. False means that nothing was raised.
bool qexSmartRAIDController::decideVolumeEvent(_ControllerEvent* event, qexLogicalDiskInfo& volume,
                                               QEX_RESOURCE_STATE state, QEX_RESOURCE_HEALTH health) {
  // Must be read before the setters below replace it.
  QEX_RESOURCE_HEALTH previous = volume.getEventHealth();
  bool recovered = health == QEX_HEALTH_OK && previous != QEX_HEALTH_OK;
  int number = 0;
  // With forwarding enabled, each critical or warning report raises 681, repeats included.
  // Otherwise only a worsening does: OK to warning, or anything else to critical. Critical to
  // warning raises nothing.
  if (qexConfig::getInstance()->isForwardAllSmartRAIDDegradedOrHigherEventsEnabled())
    number = (health == QEX_HEALTH_CRITICAL || health == QEX_HEALTH_WARNING) ? 681 : recovered ? 683 : 0;
  else if ((previous != QEX_HEALTH_CRITICAL && health == QEX_HEALTH_CRITICAL) ||
           (previous == QEX_HEALTH_OK && health == QEX_HEALTH_WARNING))
    number = 681;
  else if (recovered)
    number = 683;
  // Stored even when no event follows, because the next event is compared with these values.
  volume.setEventHealth(health);
  volume.setHealth(health);
  volume.setEventState(state);
  volume.setState(state);
  if (number == 0) return false;
  raiseVolumeEvent(event, volume, number, number == 681);
  return true;
}

void qexSmartRAIDController::processVolumeStatusEvent(_ControllerEvent* event, SCI_CONTROLLER_METADATA* metadata) {
  const unsigned char* data = specificData(*event);
  // Little-endian: bytes 0x05, 0x01 give volume 261.
  uint16_t number = static_cast<uint16_t>(data[0] | (data[1] << 8));
  qexLogicalDiskInfo* volume = findMatchingLogicalDrive(number);
  if (volume == nullptr) {
    QEX_LOG_DEBUG(kTag, "Unable to find LD # %d in inventory list. (%s; [%s])", number,
                  metadata->serialNumber.c_str(), messageForLog(*event).c_str());
    // For an unknown volume this value marks a new one. The inventory is sent and the cache
    // invalidated, but no volume event is raised, so the event is still logged as ignored.
    if (data[2] == 2) {
      QEX_LOG_DEBUG(kTag, "Detected new LD # %d. Updated inventory will be sent to RMC.", number);
      qexStorageNotifier::sendInventorytToRMCOnCacheBuild();
      qexStorageNotifier::invalidateInventoryCache();
    }
    return logIgnoredVolumeEvent(event, metadata);
  }
  // Has to come before the status mapping, which would turn 2 into offline with a warning and
  // could raise 681 for a deleted volume.
  if (data[3] == 2) {
    QEX_LOG_DEBUG(kTag, "Detected deletion of LD # %d. Refreshing inventory.", number);
    qexStorageNotifier::invalidateInventoryCache();
    return logIgnoredVolumeEvent(event, metadata);
  }
  QEX_RESOURCE_STATE state = QEX_STATE_UNKNOWN;
  QEX_RESOURCE_HEALTH health = QEX_HEALTH_UNKNOWN;
  sciVolumeStatusToQEXStatus(data[3], state, health);
  // Logs events that cause no notification, so they still leave a trace.
  if (!decideVolumeEvent(event, *volume, state, health)) logIgnoredVolumeEvent(event, metadata);
}

void qexSmartRAIDController::processVolumeRebuildEvent(_ControllerEvent* event, SCI_CONTROLLER_METADATA* metadata) {
  uint16_t number = 0;
  // The extractor has already logged the reason when it finds no usable number.
  if (!extractLogicalDriveNumber(event, number)) return logIgnoredVolumeEvent(event, metadata);
  qexLogicalDiskInfo* volume = findMatchingLogicalDrive(number);
  if (volume == nullptr) {
    QEX_LOG_WARNING(kTag, "Unable to find LD # %d in inventory list. (%s; [%s])", number,
                    metadata->serialNumber.c_str(), messageForLog(*event).c_str());
    return logIgnoredVolumeEvent(event, metadata);
  }
  QEX_RESOURCE_HEALTH health = volume->getEventHealth();
  // A rebuild contradicts a healthy record, so the volume is marked degraded first. The
  // notification then shows that state, and a later OK status counts as a recovery and raises 683.
  // A critical or warning volume keeps its values.
  if (health != QEX_HEALTH_CRITICAL && health != QEX_HEALTH_WARNING) {
    QEX_LOG_WARNING(kTag, "Found LD # %d undergoing rebuild operation in healthy state. (%s; [%s])", number,
                    metadata->serialNumber.c_str(), messageForLog(*event).c_str());
    volume->setState(QEX_STATE_DEGRADED);
    volume->setEventState(QEX_STATE_DEGRADED);
    volume->setHealth(QEX_HEALTH_WARNING);
    volume->setEventHealth(QEX_HEALTH_WARNING);
  }
  // Raised for each rebuild event that finds its volume, whatever the forwarding setting.
  raiseVolumeEvent(event, *volume, 681, true);
}

void qexSmartRAIDController::logIgnoredVolumeEvent(_ControllerEvent* event, SCI_CONTROLLER_METADATA* metadata) {
  const _ControllerEvent& e = *event;
  QEX_LOG_INFO(kTag, "Ignoring LD event [CC=%u, SCC=%u, DC=%u, (%s)] on controller [%s] @ [%s].", classCode(e),
               subclassCode(e), detailCode(e), messageForLog(e).c_str(), metadata->serialNumber.c_str(),
               metadata->pciLocation.c_str());
}

void qexSmartRAIDController::processLogicalDriveEvent(_ControllerEvent* event, SCI_CONTROLLER_METADATA* metadata) {
  const _ControllerEvent& e = *event;
  uint16_t subclass = subclassCode(e), detail = detailCode(e);
  // This pair concerns a drive, so it goes to the drive code as a predictive failure; only when
  // that raises nothing is it logged, as a drive event and as an ignored volume event.
  if (subclass == 1 && detail == 0) {
    if (generatePhysicalDriveEvent(event, metadata, QEX_STATE_PREDICTIVE_FAILURE, QEX_HEALTH_WARNING, nullptr, false))
      return;
    QEX_LOG_DEBUG(kTag, "Ignoring LD-class PD event [CC=%u, SCC=%u, DC=%u, (%s)] on controller [%s] @ [%s].",
                  classCode(e), subclass, detail, messageForLog(e).c_str(), metadata->serialNumber.c_str(),
                  metadata->pciLocation.c_str());
    return logIgnoredVolumeEvent(event, metadata);
  }
  if (subclass == 0 && detail == 0) return processVolumeStatusEvent(event, metadata);
  if (subclass == 0 && (detail == 2 || detail == 3)) return processVolumeRebuildEvent(event, metadata);
  // Subclass 5, detail 0 names a volume but says nothing of its state: ignored.
  logIgnoredVolumeEvent(event, metadata);
}
