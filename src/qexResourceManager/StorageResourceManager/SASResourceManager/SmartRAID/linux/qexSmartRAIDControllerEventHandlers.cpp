// Controller-level SmartRAID events: hardware, environmental and firmware
// faults, decided against the health last reported for the controller.
#include "qexConfig.h"
#include "qexControllerEventFields.h"
#include "qexLog.h"
#include "qexSmartRAIDController.h"
#include "qexStorageNotifier.h"

namespace {

constexpr const char* kTag = "STOR_SR";
using namespace qexControllerEventFields;

// Ties one subclass and detail pair to the state, health and event number to report. The class is
// not stored, because each table serves a single handler that is called for one class only.
struct ControllerRow {
  uint16_t subclass;
  uint16_t detail;
  QEX_RESOURCE_STATE state;
  QEX_RESOURCE_HEALTH health;
  int eventId;
};

constexpr QEX_RESOURCE_STATE kFailed = QEX_STATE_FAILED;
constexpr QEX_RESOURCE_STATE kDegraded = QEX_STATE_DEGRADED;
constexpr QEX_RESOURCE_HEALTH kCritical = QEX_HEALTH_CRITICAL;
constexpr QEX_RESOURCE_HEALTH kWarning = QEX_HEALTH_WARNING;

// For class 2 events. Subclass 11 with detail 4, 5, 0xC0, 0xD0 or 0xF0 must keep its row here:
// alwaysRaisedHardwareDetail() is asked only after a row was found, so without the row such an
// event would just be logged.
const ControllerRow kHardwareRows[] = {
    {0, 1, kFailed, kCritical, 398},     {0, 3, kFailed, kCritical, 398},     {0, 2, kDegraded, kWarning, 398},
    {1, 0, kFailed, kCritical, 398},     {4, 0, kDegraded, kWarning, 398},    {4, 2, kDegraded, kWarning, 398},
    {7, 0, kFailed, kCritical, 398},     {7, 4, kDegraded, kWarning, 1179},   {11, 4, kDegraded, kWarning, 1179},
    {7, 0xC0, kDegraded, kWarning, 1180}, {11, 0xC0, kDegraded, kWarning, 1180}, {7, 0xF0, kDegraded, kWarning, 1181},
    {11, 0xF0, kDegraded, kWarning, 1181}, {7, 5, kDegraded, kWarning, 1182},  {11, 5, kDegraded, kWarning, 1182},
    {7, 0xD0, kDegraded, kWarning, 1183}, {11, 0xD0, kDegraded, kWarning, 1183},
};

// For class 3 events. The two rows with detail 2 are the only ones in either table that report OK,
// so they are what brings the stored event health back from warning or critical in this code.
const ControllerRow kEnvironmentRows[] = {
    {4, 0, kFailed, kCritical, 398},          {4, 1, kDegraded, kWarning, 398},
    {5, 1, kDegraded, kWarning, 398},         {4, 2, QEX_STATE_RUNNING, QEX_HEALTH_OK, 397},
    {5, 2, QEX_STATE_RUNNING, QEX_HEALTH_OK, 397},
};

template <size_t N>
const ControllerRow* rowFor(const ControllerRow (&rows)[N], const _ControllerEvent& e) {
  // The first row matching both codes wins. The result points into a static table, so it stays
  // valid; a null result means the event has no mapping and callers must test for it.
  for (const ControllerRow& r : rows)
    if (r.subclass == subclassCode(e) && r.detail == detailCode(e)) return &r;
  return nullptr;
}

bool isFirmwareError(const _ControllerEvent& e) { return classCode(e) == 12 && subclassCode(e) == 0 && detailCode(e) == 0; }

bool alwaysRaisedHardwareDetail(const _ControllerEvent& e) {
  if (classCode(e) != 2 || subclassCode(e) != 11) return false;
  uint16_t d = detailCode(e);
  return d == 4 || d == 5 || d == 0xC0 || d == 0xD0 || d == 0xF0;
}

void logIgnored(const char* what, const _ControllerEvent& e, SCI_CONTROLLER_METADATA* metadata) {
  QEX_LOG_INFO(kTag, "Ignoring %s event [CC=%u, SCC=%u, DC=%u, (%s)] on controller [%s] @ [%s].", what, classCode(e),
               subclassCode(e), detailCode(e), messageForLog(e).c_str(), metadata->serialNumber.c_str(),
               metadata->pciLocation.c_str());
}

}  // namespace

// Decides whether an event is raised and stores the new health in either case. A false return
// means it was held back, and the handlers then log it as ignored too. Reached from
// analyzeAndGenerateEvent(), which holds the controller mutex.
bool qexSmartRAIDController::generateControllerEvent(_ControllerEvent* event, SCI_CONTROLLER_METADATA*,
                                                     QEX_RESOURCE_STATE state, QEX_RESOURCE_HEALTH health,
                                                     int eventId, bool serviceEvent) {
  const _ControllerEvent& e = *event;
  // Must be read before setEventHealth() below, or the new health would be compared with itself
  // and no change would be seen.
  QEX_RESOURCE_HEALTH previous = inventory.getEventHealth();
  bool raise = false;
  // With forwarding on, each warning or critical event is raised, repeats included. Otherwise only
  // a step into critical or back to OK counts, apart from the always raised details. For example,
  // a warning after OK is stored but not raised, and the OK that follows is raised because the
  // previous health is then warning.
  if (qexConfig::getInstance()->isForwardAllSmartRAIDDegradedOrHigherEventsEnabled())
    raise = health == QEX_HEALTH_CRITICAL || health == QEX_HEALTH_WARNING ||
            (health == QEX_HEALTH_OK && previous != QEX_HEALTH_OK);
  else
    raise = (previous != QEX_HEALTH_CRITICAL && health == QEX_HEALTH_CRITICAL) ||
            (previous != QEX_HEALTH_OK && health == QEX_HEALTH_OK) || alwaysRaisedHardwareDetail(e);
  // A firmware error leaves the stored health alone, so it cannot hide a later critical event, and
  // a repeat is raised again while the stored event health is not critical.
  if (!isFirmwareError(e)) {
    inventory.setState(state);
    inventory.setEventState(state);
    inventory.setHealth(health);
    inventory.setEventHealth(health);
  }
  if (!raise) {
    QEX_LOG_INFO(kTag, "Ignoring controller event [%u, %u, %u, (%s)] indicating %s health since device is already in %s health.",
                 classCode(e), subclassCode(e), detailCode(e), messageForLog(e).c_str(),
                 qexStatusInfo::healthName(health).c_str(), qexStatusInfo::healthName(previous).c_str());
    return false;
  }
  // Set first, since the inventory handed to the notifier carries this text.
  inventory.setEventInfoString(formatEventInfoString(event));
  qexStorageNotifier::generateEvent(eventId, inventory.getPhysicalLocation(), serviceEvent, inventory);
  return true;
}

void qexSmartRAIDController::processHardwareErrorEvent(_ControllerEvent* event, SCI_CONTROLLER_METADATA* metadata) {
  const ControllerRow* row = rowFor(kHardwareRows, *event);
  if (row && generateControllerEvent(event, metadata, row->state, row->health, row->eventId, true)) return;
  logIgnored("hardware", *event, metadata);
}

void qexSmartRAIDController::processEnvironmentEvent(_ControllerEvent* event, SCI_CONTROLLER_METADATA* metadata) {
  const ControllerRow* row = rowFor(kEnvironmentRows, *event);
  if (row && generateControllerEvent(event, metadata, row->state, row->health, row->eventId, true)) return;
  logIgnored("environmental", *event, metadata);
}

void qexSmartRAIDController::processControllerFirmwareErrorEvent(_ControllerEvent* event,
                                                                 SCI_CONTROLLER_METADATA* metadata) {
  // No table is needed here: one code triple is accepted, and it is reported as failed and
  // critical.
  if (isFirmwareError(*event) && generateControllerEvent(event, metadata, kFailed, kCritical, 398, true)) return;
  logIgnored("firmware error", *event, metadata);
}
