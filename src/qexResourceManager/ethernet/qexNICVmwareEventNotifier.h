// The Ethernet link-state notifier on ESXi: a thread that polls every port's
// state and health every 10 seconds, compares them with the recorded ones
// and raises 678, 680, 1384 or 1390 to the observers.
#ifndef QEX_NIC_VMWARE_EVENT_NOTIFIER_H
#define QEX_NIC_VMWARE_EVENT_NOTIFIER_H

#include <chrono>
#include <string>
#include <vector>

#include "qexNICEventNotifierBase.h"
#include "qexPollingThread.h"

class qexNICVmwareEventNotifier : public qexNICEventNotifierBase {
 public:
  static qexNICVmwareEventNotifier* getInstance();

  std::string getSubjectName() override;
  int startMonitoring() override;
  int stopMonitoring() override;

  void startPolling();
  // One poll of one port; the aspect is not used.
  void analyzePollingNotification(qexObservableAspect aspect, std::string interfaceName);
  void computeNICPortAdapterCondition(std::string state, std::string health, int& adapterCondition);
  void analyzeNICEventGeneration(std::string interfaceName, int adapterCondition, std::string prevState,
                                 std::string prevHealth, NICDeviceInfo record);

  // Pause between two passes over the ports.
  static constexpr std::chrono::seconds kPollPeriod{10};

 private:
  qexNICVmwareEventNotifier();
  ~qexNICVmwareEventNotifier() override;
  qexNICVmwareEventNotifier(const qexNICVmwareEventNotifier&) = delete;
  qexNICVmwareEventNotifier& operator=(const qexNICVmwareEventNotifier&) = delete;

  std::string subjectName;
  qexPollingThread pollingThread;
  std::vector<std::string> nicInstances;
};

#endif
