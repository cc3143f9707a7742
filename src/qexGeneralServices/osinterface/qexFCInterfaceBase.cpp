/*
 * Gathers the description, physical location and manufacturer of a PCI function from shared
 * helpers and grades a port state into a health, keeping no state between calls.
 */
#include "qexFCInterfaceBase.h"

#include "PCIeManufacturerResolver.h"
#include "qexPhysLocFactory.h"
#include "qexUtils.h"

void qexFCInterfaceBase::getFCPCIeProperties(std::string pciAddress, std::string& description,
                                         std::string& physicalLocation) {
  std::string geoID = qexUtils::getGeoIDStr(pciAddress);
  // The placeholder is blanked, so the description then ends in the space after the address, as in
  // "PCI 0000:3b:00.0 ".
  if (geoID == "NotAvailable") geoID.clear();
  description = "PCI " + pciAddress + " " + geoID;
  physicalLocation = qexPhysLocFactory::getPhysLocInterface()->getPhysLocForNetworkAdapter(pciAddress);
}

void qexFCInterfaceBase::getFCManufacturer(std::string pciAddress, std::string& manufacturer) {
  PCIeManufacturerResolver resolver;
  // Stays empty on purpose: an empty ID makes the resolver look it up from the address.
  std::string subVendorId;
  resolver.fetchManufacturer(pciAddress, subVendorId, manufacturer);
}

QEX_RESOURCE_HEALTH qexFCInterfaceBase::getFCDeviceHealthValue(QEX_RESOURCE_STATE state) {
  switch (state) {
    case QEX_STATE_ONLINE: return QEX_HEALTH_OK;
    case QEX_STATE_OFFLINE:
    case QEX_STATE_DIAGNOSTIC_MODE:
    case QEX_STATE_LOOPBACK:
    case QEX_STATE_BYPASSED: return QEX_HEALTH_WARNING;
    case QEX_STATE_LINKDOWN:
    case QEX_STATE_ERROR: return QEX_HEALTH_CRITICAL;
    default: return QEX_HEALTH_UNKNOWN;
  }
}
