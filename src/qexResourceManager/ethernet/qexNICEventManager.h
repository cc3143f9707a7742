// Observer of the Ethernet link-state notifier: turns each reported change
// into an event for the RMC (module "NICEVENT", source "QEX") and records
// the port's new state and health in the inventory store.
#ifndef QEX_NIC_EVENT_MANAGER_H
#define QEX_NIC_EVENT_MANAGER_H

#include <json/json.h>

#include <string>

#include "NICDeviceInfo.h"
#include "qexEvent.h"
#include "qexSingleSubjectObserver.h"

class qexNICEventManager : public qexSingleSubjectObserver {
 public:
  qexNICEventManager();
  ~qexNICEventManager() override = default;

  // Further arguments: const char* interfaceName, int eventId,
  // int serviceEvent, const NICDeviceInfo* record.
  void notifyChange(ISubject* subject, qexObservableAspect aspect, std::string text, ...) override;

  void processEventGeneration(std::string interfaceName, int eventId, bool serviceEvent, NICDeviceInfo record);
  void generateEvent(int eventId, bool serviceEvent, NICDeviceInfo record);
  // The event generateEvent hands to the event handler.
  static qexEvent buildEvent(int eventId, bool serviceEvent, NICDeviceInfo& record);

  // {"Data": the port's JSON, "Type": "EthernetDevice", "EventInfo": text}.
  static Json::Value getVariableData(NICDeviceInfo& record, int eventId);
  static std::string getEventInfoDescription(int eventId);
};

#endif
