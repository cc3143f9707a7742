// Watches the port state of every Fibre Channel instance from a thread of its
// own: every 10 seconds it queries each port, compares state and health with
// those it recorded, and on a change into Error, Linkdown, Offline or Online
// tells its observers which event to raise (388, 386, 385, 384 or 1391).
//
// notifyChange carries, after the empty text: const std::string* instance
// name, int event number, int service-event flag, const FCDeviceInfo* record.
// Observers are attached before monitoring starts and detached after it
// stopped; only instances the resource manager has fed in are watched.
#ifndef QEX_FC_EVENT_NOTIFIER_H
#define QEX_FC_EVENT_NOTIFIER_H

#include <list>
#include <map>
#include <mutex>
#include <string>

#include "FCDeviceInfo.h"
#include "IObserver.h"
#include "ISubject.h"
#include "qexDeviceStatus.h"
#include "qexPollingThread.h"

class IqexFCEventNotifier {
 public:
  virtual int startMonitoring() = 0;
  virtual int stopMonitoring() = 0;
  virtual void updateFCDevicesStatusMap(const std::map<std::string, qexDeviceStatus>& devices) = 0;

 protected:
  ~IqexFCEventNotifier() = default;
};

class qexFCEventNotifier : public ISubject, public IqexFCEventNotifier {
 public:
  static qexFCEventNotifier* getInstance();

  qexFCEventNotifier();
  ~qexFCEventNotifier() override;
  qexFCEventNotifier(const qexFCEventNotifier&) = delete;
  qexFCEventNotifier& operator=(const qexFCEventNotifier&) = delete;

  qexObservableStatus attach(IObserver* observer, qexObservableAspect aspect) override;
  void detach(IObserver* observer) override;
  size_t getObserverCount() override;
  std::string getSubjectName() override { return subjectName; }
  // 0 when the polling thread runs (also when it already ran), -1 otherwise.
  int startMonitoring() override;
  // Stops and joins the polling thread; 0.
  int stopMonitoring() override;
  // New instances enter with the given status, missing ones leave, known ones
  // keep the status the polling recorded.
  void updateFCDevicesStatusMap(const std::map<std::string, qexDeviceStatus>& devices) override;

  void detachAllObservers();
  void updateFCDeviceStatusInfo(std::string instanceName, FCDeviceInfo record);
  // One poll of one instance (public for the tests).
  void pollAnalyzeAndNotifyObserver(qexObservableAspect aspect, std::string instanceName);
  // The recorded status; false (values untouched) when the instance has none.
  bool getFCPrevStatusInfo(std::string instanceName, QEX_RESOURCE_STATE& state, QEX_RESOURCE_HEALTH& health);
  static bool identifyEventInfo(QEX_RESOURCE_STATE current, QEX_RESOURCE_STATE previous, int& eventId,
                                bool& serviceEvent);

 private:
  void addNewEntriesToFCDeviceStatusMap(const std::map<std::string, qexDeviceStatus>& devices);
  void removeMissingEntriesFromFCDeviceStatusMap(const std::map<std::string, qexDeviceStatus>& devices);
  void startPolling();

  std::string subjectName = "FC_EVENT_NOTIFIER";
  std::list<IObserver*> registeredObservers;
  std::mutex subjectLock;
  std::map<std::string, qexDeviceStatus> fcDevicesStatusInfo;
  qexPollingThread pollingThread;  // its stop flag is never cleared
  std::list<std::string> fcInstances;
};

#endif
