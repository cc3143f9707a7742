/*
 * Builds one record per adapter name in a fixed order: the host's properties first, because the
 * I/O matrix looks the adapter up by the PCI identity they contain, then the matrix's additions,
 * then the state.
 */
#include "qexFCDeviceDataCollector.h"

#include "qexLog.h"
#include "qexSystemInterfaceFactory.h"

namespace {
const char kTag[] = "FC_DEVICE_DATA_COLLECTOR";
}

qexFCDeviceDataCollector::qexFCDeviceDataCollector()
    : fcIOMatrixInterface(new qexFCIOMatrixInterface()),
      systemInterface(qexSystemInterfaceFactory::getSystemInterface()) {}

void qexFCDeviceDataCollector::discoverFCCards(std::list<std::string>& names) {
  systemInterface->getFCInterface()->populateFCInstances(names);
  QEX_LOG_DEBUG(kTag, "The number of Fibre Channel cards is %zu", names.size());
}

bool qexFCDeviceDataCollector::discoverFCCardsInventory(std::list<FCDeviceInfo>& records,
                                                        const std::list<std::string>& names) {
  for (const std::string& name : names) {
    // Tested before each adapter, so one already begun is finished. Records gathered so far stay
    // in the list.
    if (rmStopNotified) {
      QEX_LOG_DEBUG(kTag, "%s",
                    "FC RM shutdown notification received while fetching inventory information for FC cards");
      return false;
    }
    QEX_LOG_DEBUG(kTag, "Fetching FC device inventory details for %s", name.c_str());
    FCDeviceInfo record;
    systemInterface->getFCInterface()->fetchFCProperties(name, record);
    fcIOMatrixInterface->supplementAdditionalFCProperties(record);
    systemInterface->getFCInterface()->discoverFCStatusInfo(name, record);
    // Keyed by the record's device name, not the discovery name; a repeated name keeps the later
    // status.
    fcDeviceStatusInfoMap[record.getDeviceName()] = record.status;
    records.push_back(record);
  }
  return true;
}
