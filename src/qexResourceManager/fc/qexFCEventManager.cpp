/*
 * Receives Fibre Channel change notifications through variable arguments, unpacks them and passes
 * them on as typed values. Control runs in one direction: notifyChange filters and unpacks,
 * processEventGeneration first sends the event and then stores the new status under the instance
 * name. The class adds no state of its own, so what one notification leaves behind is in the event
 * handler and the inventory store.
 */
#include "qexFCEventManager.h"

#include <cstdarg>
#include <map>

#include "qexEventHandler.h"
#include "qexFCInventoryManager.h"
#include "qexLog.h"
#include "qexUtils.h"

namespace {

const char kTag[] = "FC_EVENT_MANAGER";
const char kSeeMessages[] = "Refer to /var/log/messages for further details.";

// Built on the first call and shared by later ones. Numbers are looked up with find, so one that
// is not listed adds no entry.
const std::map<int, std::string>& eventTexts() {
  static const std::map<int, std::string> texts = {
      {0, "Injected Event"},
      {383, ""},
      {384, ""},
      {385, std::string("The Fibre Channel device port has gone offline. ") + kSeeMessages},
      {386, "Fibre channel device port has changed to a state of link down. Check the FC cabling to this port."},
      {388, std::string("The Fibre Channel device port has failed. ") + kSeeMessages},
      {390, ""},
      {1391, ""},
  };
  return texts;
}

}  // namespace

qexFCEventManager::qexFCEventManager() : qexSingleSubjectObserver("FC_EVENT_MANAGER", QEX_ASPECT_FC_POLLING, kTag) {}

void qexFCEventManager::notifyChange(ISubject* from, qexObservableAspect aspect, std::string text, ...) {
  QEX_LOG_DEBUG(kTag, "%s", "Change notified");
  // This test comes before the arguments are touched, because only the expected subject and aspect
  // promise the argument layout read below.
  if (!isNotifiedBy(from, aspect)) {
    QEX_LOG_DEBUG(kTag, "FC event notification change will not be processed, Subject: %p",
                  static_cast<void*>(getSubject()));
    return;
  }
  va_list args;
  va_start(args, text);
  const std::string* instanceName = va_arg(args, const std::string*);
  int eventId = va_arg(args, int);
  // A bool is promoted to int when passed through an ellipsis, so it must be read as int. The four
  // reads must keep the sender's order and types, since nothing checks them.
  bool serviceEvent = va_arg(args, int) != 0;
  const FCDeviceInfo* record = va_arg(args, const FCDeviceInfo*);
  va_end(args);
  if (instanceName == nullptr || record == nullptr) return;
  processEventGeneration(*instanceName, eventId, serviceEvent, *record);
}

void qexFCEventManager::processEventGeneration(std::string instanceName, int eventId, bool serviceEvent,
                                               FCDeviceInfo record) {
  generateEvent(eventId, serviceEvent, record);
  qexFCInventoryManager::getInstance()->updateInventory(instanceName, record.status);
}

void qexFCEventManager::generateEvent(int eventId, bool serviceEvent, FCDeviceInfo record) {
  Json::Value variableData = getVariableData(record, eventId);
  qexEvent event(eventId, record.physicalLocation, "FCHBA", serviceEvent, qexUtils::getTime(), "Not Available",
                 variableData, "QEX");
  qexEventHandler::generateEvent(event);
}

Json::Value qexFCEventManager::getVariableData(FCDeviceInfo& record, int eventId) {
  Json::Value data(Json::objectValue);
  data["Data"] = record.getFCDeviceInfoJson();
  data["Type"] = "FibreChannelDevice";
  // An unlisted number such as 999 still yields an EventInfo key, with empty text, so the event
  // goes out either way.
  auto it = eventTexts().find(eventId);
  data["EventInfo"] = it != eventTexts().end() ? it->second : std::string();
  return data;
}
