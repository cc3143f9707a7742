/*
 * Builds the Ethernet inventory in two steps: the caller first obtains the port names, then passes
 * them back to get one record for each, filled from the VMware access layer and the I/O matrix.
 * The status of each finished record also goes into a map that outlives the call. A stop notice
 * ends the second step between two ports.
 */
#include "qexNICDeviceDataCollector.h"

#include "qexDeviceText.h"
#include "qexLog.h"
#include "qexNICVmwareInterface.h"

namespace {
const char kTag[] = "NIC_DEVICE_DATA_COLLECTOR";
}

qexNICDeviceDataCollector::qexNICDeviceDataCollector() : nicIOMatrixInterface(new qexNICIOMatrixInterface) {}

qexNICDeviceDataCollector::~qexNICDeviceDataCollector() = default;

void qexNICDeviceDataCollector::discoverEthernetCards(std::vector<std::string>& names) {
  qexNICVmwareInterface::getInstance()->populateNICInstances(names);
  QEX_LOG_DEBUG(kTag, "The number of Ethernet cards is %zu", names.size());
}

bool qexNICDeviceDataCollector::discoverEthernetCardsInventory(std::vector<NICDeviceInfo>& records,
                                                               const std::vector<std::string>& names) {
  qexNICVmwareInterface* access = qexNICVmwareInterface::getInstance();
  for (const std::string& name : names) {
    // Tested before each port, so a stop keeps the records and map entries already finished. The
    // flag is not cleared here, so later calls with names return false too.
    if (rmStopNotified) {
      QEX_LOG_DEBUG(kTag, "%s",
                    "NIC RM shutdown notification received while fetching inventory information for NIC cards");
      return false;
    }
    QEX_LOG_DEBUG(kTag, "Fetching NIC device inventory details for %s", qexDeviceText::forLog(name).c_str());
    NICDeviceInfo record;
    access->fetchNICProperties(name, record);
    nicIOMatrixInterface->supplementAdditionalNICProperties(record);
    access->discoverNICStatusInfo(name, record);
    nicDeviceStatusInfoMap[name] = record.status;
    records.push_back(record);
  }
  return true;
}

void qexNICDeviceDataCollector::notifyNICRMStop() { rmStopNotified = true; }

qexNICStatusMap qexNICDeviceDataCollector::getNICDeviceStatusInfoMap() { return nicDeviceStatusInfoMap; }
