// Observer of the Fibre Channel port-state notifier: turns each reported
// change into an event for the RMC (module "FCHBA", the port's record as
// variable data) and writes the port's new status into the inventory store.
#ifndef QEX_FC_EVENT_MANAGER_H
#define QEX_FC_EVENT_MANAGER_H

#include <json/json.h>

#include <string>

#include "FCDeviceInfo.h"
#include "qexSingleSubjectObserver.h"

class qexFCEventManager : public qexSingleSubjectObserver {
 public:
  qexFCEventManager();
  ~qexFCEventManager() override = default;

  // After the text: const std::string* instance name, int event number,
  // int service-event flag, const FCDeviceInfo* record.
  void notifyChange(ISubject* subject, qexObservableAspect aspect, std::string text, ...) override;

  void processEventGeneration(std::string instanceName, int eventId, bool serviceEvent, FCDeviceInfo record);
  void generateEvent(int eventId, bool serviceEvent, FCDeviceInfo record);
  // {"Data": the port's element, "Type": "FibreChannelDevice", "EventInfo": the event's text}.
  static Json::Value getVariableData(FCDeviceInfo& record, int eventId);
};

#endif
