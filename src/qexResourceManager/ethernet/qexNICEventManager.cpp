/*
 * Receives link-state changes from a notifier, re-reads the port's properties, hands an event to
 * qexEventHandler and then writes the reported status to qexNICInventoryManager. notifyChange
 * unpacks the variable arguments and leads into processEventGeneration. The functions that
 * assemble the event and its JSON are static, and the class adds no fields, so nothing is carried
 * from one change to the next.
 */
#include "qexNICEventManager.h"

#include <cstdarg>

#include "qexEvent.h"
#include "qexEventHandler.h"
#include "qexLog.h"
#include "qexNICIOMatrixInterface.h"
#include "qexNICInventoryManager.h"
#include "qexNICVmwareInterface.h"
#include "qexUtils.h"

namespace {
const char kTag[] = "NIC_EVENT_MANAGER";
}

qexNICEventManager::qexNICEventManager()
    : qexSingleSubjectObserver("qexNICEventManager", QEX_ASPECT_ETHERNET_POLLING, kTag) {}

void qexNICEventManager::notifyChange(ISubject* subject, qexObservableAspect aspect, std::string text, ...) {
  QEX_LOG_DEBUG(kTag, "%s", "Change notified");
  if (!isNotifiedBy(subject, aspect)) return;
  va_list args;
  va_start(args, text);
  // Types and order must match the call in notifyRegisteredObservers exactly, since va_arg checks
  // neither. The service flag is read as int because a bool is promoted to int in a variable
  // argument list.
  const char* name = va_arg(args, const char*);
  const int eventId = va_arg(args, int);
  const bool serviceEvent = va_arg(args, int) != 0;
  const NICDeviceInfo* record = va_arg(args, const NICDeviceInfo*);
  va_end(args);
  if (name == nullptr || record == nullptr) return;
  processEventGeneration(name, eventId, serviceEvent, *record);
}

void qexNICEventManager::processEventGeneration(std::string interfaceName, int eventId, bool serviceEvent,
                                                NICDeviceInfo record) {
  NICDeviceInfo fresh;
  qexNICVmwareInterface::getInstance()->fetchNICProperties(interfaceName, fresh);
  qexNICIOMatrixInterface().supplementAdditionalNICProperties(fresh);
  generateEvent(eventId, serviceEvent, fresh);
  // Only the status is taken from the notifier's record; the event carried the freshly read
  // properties. A port absent from the inventory is not added.
  qexNICInventoryManager::getInstance()->updateInventory(interfaceName, record.status);
}

void qexNICEventManager::generateEvent(int eventId, bool serviceEvent, NICDeviceInfo record) {
  qexEventHandler::generateEvent(buildEvent(eventId, serviceEvent, record));
}

qexEvent qexNICEventManager::buildEvent(int eventId, bool serviceEvent, NICDeviceInfo& record) {
  Json::Value variableData = getVariableData(record, eventId);
  return qexEvent(eventId, record.physicalLocation, "NICEVENT", serviceEvent, qexUtils::getTime(), "Not Available",
                  variableData, "QEX");
}

Json::Value qexNICEventManager::getVariableData(NICDeviceInfo& record, int eventId) {
  Json::Value data(Json::objectValue);
  data["Data"] = record.getNICDeviceInfoJson();
  data["Type"] = "EthernetDevice";
  data["EventInfo"] = getEventInfoDescription(eventId);
  return data;
}

std::string qexNICEventManager::getEventInfoDescription(int eventId) {
  switch (eventId) {
    // notifyRegisteredObservers drops ids of 0 or less, so this id does not arrive by that route.
    case 0:
      return "Injected Event";
    case 678:
      return "Errors detected on NIC, use 'ip' command for status. Refer to syslog for further details.";
    case 1384:
      return "The connectivity between the Ethernet port and the switch has been lost.";
    // Known ids without a text: the result is empty as in the default case, but nothing is logged.
    case 680:
    case 1390:
      return std::string();
    default:
      QEX_LOG_INFO(kTag, "An Un-Recognized event id %d found", eventId);
      return std::string();
  }
}
