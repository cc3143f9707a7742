// The client's system-information operations: the client reads no SMBIOS,
// so the platform family is always empty and the GeoID map stays empty.
#include "qexLog.h"
#include "qexUtils.h"

namespace {
const char kTag[] = "QEX_UTILS";
}

void qexUtils::initializeSMBIOS() {}

void qexUtils::setSystemInformation() { platformFamily.clear(); }

std::string qexUtils::getPlatformFamily() { return platformFamily; }

void qexUtils::initGeoIDMap() { printGeoIDMap(); }

void qexUtils::printGeoIDMap() {
  QEX_LOG_DEBUG(kTag, "%s", "-----Printing GEoID PCIe location map-----");
  for (const auto& entry : geoIDMap) {
    QEX_LOG_DEBUG(kTag, "%s : %s", entry.first.c_str(), entry.second.c_str());
  }
}
