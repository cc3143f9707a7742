// Subject side of the Ethernet link-state events: the registered observers
// and the state and health last recorded per port.
//
// A change reaches each observer as
//   notifyChange(subject, QEX_ASPECT_ETHERNET_POLLING, "", const char* interfaceName,
//                int eventId, int serviceEvent, const NICDeviceInfo* record)
// the name and the record valid for the duration of the call.
#ifndef QEX_NIC_EVENT_NOTIFIER_BASE_H
#define QEX_NIC_EVENT_NOTIFIER_BASE_H

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "IObserver.h"
#include "ISubject.h"
#include "IqexNICEventNotifier.h"
#include "NICDeviceInfo.h"

class qexNICEventNotifierBase : public ISubject, public IqexNICEventNotifier {
 public:
  ~qexNICEventNotifierBase() override = default;

  qexObservableStatus attach(IObserver* observer, qexObservableAspect aspect) override;
  void detach(IObserver* observer) override;
  size_t getObserverCount() override;
  void updateNICDevicesStatusMap(const std::map<std::string, qexDeviceStatus>& devices) override;

  void detachAllObservers();
  // Records the record's status for a port that has an entry; adds none.
  void updateNICDeviceStatusInfo(std::string interfaceName, NICDeviceInfo record);
  // Names of the recorded status; false (texts unchanged) without an entry.
  bool getNICPrevStatusInfo(std::string interfaceName, std::string& prevState, std::string& prevHealth);
  // Hands one event to every observer; ids of 0 or less are dropped.
  void notifyRegisteredObservers(std::string interfaceName, int eventId, bool serviceEvent, NICDeviceInfo record);
  std::map<std::string, qexDeviceStatus> recordedStatuses();

 protected:
  qexNICEventNotifierBase() = default;
  // Under subjectLock.
  void addNewEntriesToNICDeviceStatusMap(const std::map<std::string, qexDeviceStatus>& devices);
  void removeMissingEntriesFromNICDeviceStatusMap(const std::map<std::string, qexDeviceStatus>& devices);

  std::vector<IObserver*> registeredObservers;
  std::mutex subjectLock;
  static std::map<std::string, qexDeviceStatus> nicDevicesStatusInfo;
};

#endif
