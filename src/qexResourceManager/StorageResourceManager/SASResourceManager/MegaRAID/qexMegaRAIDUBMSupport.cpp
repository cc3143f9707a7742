#include "qexMegaRAIDUBMSupport.h"

#include "qexBroadcomExceptions.h"

bool qexMegaRAIDUBMSupport::initialize(ISubject*) { return false; }

void qexMegaRAIDUBMSupport::cacheBuild() {}

void qexMegaRAIDUBMSupport::shutdown() {}

bool qexMegaRAIDUBMSupport::populateEnclosureSegment(std::vector<qexStorageEnclosureInfo>&, std::string, uint32_t,
                                                     uint32_t, bool&) {
  return true;
}

void qexMegaRAIDUBMSupport::findBackplaneNumberForDriveLocation(std::string pciLocation, std::string, uint8_t,
                                                                int&) {
  throw qexBroadcom::StorageBackplaneNumberForDriveNotFoundException("No controller with address [" + pciLocation +
                                                                     "] found!");
}
