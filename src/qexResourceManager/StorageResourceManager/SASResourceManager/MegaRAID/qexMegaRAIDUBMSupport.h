// UBM backplanes behind MegaRAID controllers, reached through Scrutiny. In
// this form Scrutiny is never initialised: there are no backplane segments,
// and a drive's backplane cannot be found.
#ifndef QEX_MEGARAID_UBM_SUPPORT_H
#define QEX_MEGARAID_UBM_SUPPORT_H

#include "ISubject.h"
#include "qexStorageEnclosureInfo.h"

#include <string>
#include <vector>

class qexMegaRAIDUBMSupport {
 public:
  static bool initialize(ISubject* subject);
  static void cacheBuild();
  static void shutdown();
  // Appends one record per backplane of the controller; always true.
  static bool populateEnclosureSegment(std::vector<qexStorageEnclosureInfo>& enclosures, std::string pciLocation,
                                       uint32_t chipsetID, uint32_t boardID, bool& warningLogged);
  // Throws qexBroadcom::StorageBackplaneNumberForDriveNotFoundException when
  // the backplane cannot be found.
  static void findBackplaneNumberForDriveLocation(std::string pciLocation, std::string connector, uint8_t bay,
                                                  int& box);
};

#endif
