// What the Ethernet resource manager asks of the link-state notifier.
#ifndef QEX_I_NIC_EVENT_NOTIFIER_H
#define QEX_I_NIC_EVENT_NOTIFIER_H

#include <map>
#include <string>

#include "qexDeviceStatus.h"

class IqexNICEventNotifier {
 public:
  // 0 when the polling thread was started.
  virtual int startMonitoring() = 0;
  // 0 once the polling thread has ended.
  virtual int stopMonitoring() = 0;
  // Merges the inventory's statuses into the recorded ones.
  virtual void updateNICDevicesStatusMap(const std::map<std::string, qexDeviceStatus>& devices) = 0;

 protected:
  IqexNICEventNotifier() = default;
  ~IqexNICEventNotifier() = default;
};

#endif
