/*
 * Compares the health held in a controller record with that of a new reading and, for a transition
 * that counts, hands NVMeResourceManager a controller event and then a drive event.
 * trackStatusChange lets only differing health through. analyzeAndGenerateEvent then gets the
 * event numbers from fetchPropertiesToGenerateEvent and, for a service event, the text from
 * getEventInfoDescription. The drive's own stored health is not consulted. The controller must
 * still hold its earlier health when it comes in: once the reading has been written to it, both
 * sides are equal and nothing is raised.
 */
#include "qexNvmeEventManager.h"

#include "NVMeResourceManager.h"
#include "qexLog.h"

namespace {

const char* const kTag = "NVME_EVENT_MGR";

struct FlagText {
  // A pointer to member, so that one loop can test each flag of whatever reading it is given.
  bool qexNvmeSmartInfo::*flag;
  const char* bit;
  const char* description;
};

// In the order of priority in which the flags are described.
const FlagText kFlagTexts[] = {
    {&qexNvmeSmartInfo::volatileMemoryBackupFailed, "0x10", "The Volatile Memory Backup device has failed"},
    {&qexNvmeSmartInfo::readOnlyMode, "0x8", "The NVMe media has been placed in Read Only mode"},
    {&qexNvmeSmartInfo::reliabilityDegraded, "0x4",
     "The NVMe subsystem reliability has been degraded due to significant media related/internal errors"},
    {&qexNvmeSmartInfo::temperatureWarning, "0x2",
     "The Temperature is above an over temperature threshold or below an under temperature threshold"},
    {&qexNvmeSmartInfo::availableSpareBelowThreshold, "0x1",
     "The available spare space has fallen below the available spare threshold"},
};

}  // namespace

qexNvmeEventManager* qexNvmeEventManager::getInstance() {
  static qexNvmeEventManager instance;
  return &instance;
}

// The result reports a difference in health, not that events went out: a step from Critical to
// Warning returns true, yet raises nothing.
bool qexNvmeEventManager::trackStatusChange(qexStorageControllerInfo controller, qexNVMeDiskInfo drive,
                                            qexNvmeSmartInfo reading) {
  if (controller.getHealth() == reading.status.health) return false;
  QEX_LOG_DEBUG(kTag, "State Change Detected for %s", controller.getDeviceName().c_str());
  analyzeAndGenerateEvent(controller, drive, reading);
  return true;
}

bool qexNvmeEventManager::fetchPropertiesToGenerateEvent(const qexStorageControllerInfo& controller,
                                                         const qexNvmeSmartInfo& reading, int& controllerEvent,
                                                         int& driveEvent, bool& serviceEvent) {
  const QEX_RESOURCE_HEALTH before = controller.getHealth();
  const QEX_RESOURCE_HEALTH now = reading.status.health;
  const bool wasBad = before == QEX_HEALTH_CRITICAL || before == QEX_HEALTH_WARNING;
  // Recovery is tested first and counts from Critical as well as from Warning. Unknown on either
  // side matches no branch, so a failed reading and the first good one after it both stay silent.
  if (wasBad && now == QEX_HEALTH_OK) {
    controllerEvent = 835, driveEvent = 540, serviceEvent = false;
  } else if ((before == QEX_HEALTH_OK || before == QEX_HEALTH_WARNING) && now == QEX_HEALTH_CRITICAL) {
    // Covers Warning to Critical too, so a device that worsens in two steps raises 836/539 and
    // then 837/538.
    controllerEvent = 837, driveEvent = 538, serviceEvent = true;
  } else if (before == QEX_HEALTH_OK && now == QEX_HEALTH_WARNING) {
    controllerEvent = 836, driveEvent = 539, serviceEvent = true;
  } else {
    QEX_LOG_DEBUG(kTag, "No corresponding status change identified for %s", controller.getDeviceName().c_str());
    return false;
  }
  return true;
}

void qexNvmeEventManager::analyzeAndGenerateEvent(qexStorageControllerInfo controller, qexNVMeDiskInfo drive,
                                                  qexNvmeSmartInfo reading) {
  int controllerEvent = 0;
  int driveEvent = 0;
  bool serviceEvent = false;
  if (!fetchPropertiesToGenerateEvent(controller, reading, controllerEvent, driveEvent, serviceEvent)) {
    QEX_LOG_DEBUG(kTag, "%s", "Ignoring generating NVMe controller and drive events");
    return;
  }
  std::string description;
  // A recovery goes out with an empty description, since the warning flags explain a fault only.
  if (serviceEvent) getEventInfoDescription(reading, description);
  controller.setEventInfoString(description);
  drive.setEventInfoString(description);
  // The text was set on by-value parameters, so it travels with these events and not with the
  // caller's objects.
  NVMeResourceManager::generateEvent(controllerEvent, controller.getPhysicalLocation(), serviceEvent, controller);
  NVMeResourceManager::generateEvent(driveEvent, drive.qexNVMeOemInfo::getPhysicalLocation(), serviceEvent, drive);
}

void qexNvmeEventManager::getEventInfoDescription(qexNvmeSmartInfo reading, std::string& description) {
  for (const FlagText& text : kFlagTexts) {
    if (!(reading.*text.flag)) continue;
    // The first set flag ends the search. With readOnlyMode and temperatureWarning both set, 3
    // percent used and 120 hours, the text is the Read Only sentence followed by ", [SMART Info :
    // 0x8, PercentageUsed : 3, PowerOnHours : 120]".
    description = std::string(text.description) + ", [SMART Info : " + text.bit +
                  ", PercentageUsed : " + std::to_string(reading.percentageUsed) +
                  ", PowerOnHours : " + std::to_string(reading.powerOnHours) + "]";
    return;
  }
  QEX_LOG_DEBUG(kTag, "%s", "Smart Log Critical Warning bit fields are not set");
}
