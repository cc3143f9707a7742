// Gathers the Ethernet inventory of one rebuild: the port names, then one
// record per port (access layer, I/O matrix, status), and keeps the last
// known status of every port it ever saw.
#ifndef QEX_NIC_DEVICE_DATA_COLLECTOR_H
#define QEX_NIC_DEVICE_DATA_COLLECTOR_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "IqexNICDeviceManager.h"
#include "qexDeviceStatus.h"
#include "qexNICIOMatrixInterface.h"

using qexNICStatusMap = std::map<std::string, qexDeviceStatus>;

class qexNICDeviceDataCollector : public IqexNICDeviceManager {
 public:
  qexNICDeviceDataCollector();
  ~qexNICDeviceDataCollector();
  qexNICDeviceDataCollector(const qexNICDeviceDataCollector&) = delete;
  qexNICDeviceDataCollector& operator=(const qexNICDeviceDataCollector&) = delete;

  // Appends the host's port names behind what names already holds.
  void discoverEthernetCards(std::vector<std::string>& names) override;
  // Appends one record per name; false when a stop notice ended it early.
  bool discoverEthernetCardsInventory(std::vector<NICDeviceInfo>& records,
                                      const std::vector<std::string>& names) override;
  void notifyNICRMStop();
  qexNICStatusMap getNICDeviceStatusInfoMap();

 private:
  std::unique_ptr<qexNICIOMatrixInterface> nicIOMatrixInterface;
  bool rmStopNotified = false;
  qexNICStatusMap nicDeviceStatusInfoMap;
};

#endif
