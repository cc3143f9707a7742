/*
 * Translates an adapter condition into state and health and derives the PCIe texts of a port from
 * its PCI address; neither method keeps any state.
 */
#include "qexNICInterfaceBase.h"

#include "qexLog.h"
#include "qexPhysLocFactory.h"
#include "qexUtils.h"

namespace {
const char kTag[] = "NIC_OS_INTF_BASE";
}

void qexNICInterfaceBase::getNICStateAndHealthValues(int adapterCondition, QEX_RESOURCE_STATE& state,
                                                     QEX_RESOURCE_HEALTH& health) {
  QEX_LOG_DEBUG(kTag, "The adapterCondition is %d", adapterCondition);
  // qexNICVmwareEventNotifier::computeNICPortAdapterCondition goes the opposite way with the same
  // numbers, so both must change together. Conditions 1 and 2 merge here: 2 becomes Online/OK,
  // which maps back to 1.
  switch (adapterCondition) {
    case 1:
    case 2:
      state = QEX_STATE_ONLINE;
      health = QEX_HEALTH_OK;
      break;
    case 3:
      state = QEX_STATE_OFFLINE;
      health = QEX_HEALTH_CRITICAL;
      break;
    case 4:
      state = QEX_STATE_LINKDOWN;
      health = QEX_HEALTH_OK;
      break;
    case 5:
      state = QEX_STATE_OFFLINE;
      health = QEX_HEALTH_OK;
      break;
    default:
      state = QEX_STATE_OTHER;
      health = QEX_HEALTH_UNKNOWN;
      break;
  }
}

void qexNICInterfaceBase::getNICPCIeProperties(std::string pciAddress, std::string& description, int& formFactor,
                                               std::string& physicalLocation) {
  std::string geoID = qexUtils::getGeoIDStr(pciAddress);
  // The placeholder must not end up in the description. The physical location is looked up from
  // the address and does not depend on this result.
  if (geoID == "NotAvailable") geoID.clear();
  description = "PCI " + pciAddress + " " + geoID;
  physicalLocation = qexPhysLocFactory::getPhysLocInterface()->getPhysLocForNetworkAdapter(pciAddress);
  formFactor = -1;
}
