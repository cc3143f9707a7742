// Gathers the Fibre Channel inventory of one rebuild: the adapters' host
// names from the Fibre Channel access, then one record per name with its
// properties, the I/O matrix's model and part number, and its state; it keeps
// the last known status of every device name it has seen.
#ifndef QEX_FC_DEVICE_DATA_COLLECTOR_H
#define QEX_FC_DEVICE_DATA_COLLECTOR_H

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "FCDeviceInfo.h"
#include "qexDeviceStatus.h"
#include "qexFCIOMatrixInterface.h"
#include "qexOSInterface.h"

class IqexFCDeviceDataCollector {
 public:
  virtual void discoverFCCards(std::list<std::string>& names) = 0;
  virtual bool discoverFCCardsInventory(std::list<FCDeviceInfo>& records, const std::list<std::string>& names) = 0;

 protected:
  ~IqexFCDeviceDataCollector() = default;
};

class qexFCDeviceDataCollector final : public IqexFCDeviceDataCollector {
 public:
  qexFCDeviceDataCollector();
  ~qexFCDeviceDataCollector() = default;

  void discoverFCCards(std::list<std::string>& names) override;
  // False when a stop notice ended the loop before every name was handled.
  bool discoverFCCardsInventory(std::list<FCDeviceInfo>& records, const std::list<std::string>& names) override;
  void notifyFCRMStop() { rmStopNotified = true; }
  std::map<std::string, qexDeviceStatus> getFCDeviceStatusInfoMap() const { return fcDeviceStatusInfoMap; }

 private:
  std::unique_ptr<qexFCIOMatrixInterface> fcIOMatrixInterface;
  qexOSInterface* systemInterface;
  std::atomic<bool> rmStopNotified{false};  // set by the loop while a build may run on another thread
  std::map<std::string, qexDeviceStatus> fcDeviceStatusInfoMap;
};

#endif
