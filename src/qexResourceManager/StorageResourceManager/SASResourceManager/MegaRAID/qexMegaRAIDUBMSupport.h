// UBM backplanes behind MegaRAID controllers, reached through Scrutiny and
// the controllers' I2C sideband buses: forwards the Scrutiny cache's
// lifecycle, reports the backplanes as storage enclosures and places a drive
// in its backplane box.
#ifndef QEX_MEGARAID_UBM_SUPPORT_H
#define QEX_MEGARAID_UBM_SUPPORT_H

#include "ISubject.h"
#include "qexResourceStatus.h"
#include "qexStorageEnclosureInfo.h"
#include "qexUBMUtils.h"

#include <string>
#include <vector>

class qsiEnclosureSegmentInfo;

class qexMegaRAIDUBMSupport {
 public:
  static bool initialize(ISubject* subject);
  static void cacheBuild();
  static void shutdown();
  static void mapEnclosureSegmentStatusToQEXStatus(UBM_CONTROLLER_OPERATIONAL_STATE ubmState,
                                                   QEX_RESOURCE_STATE& state, QEX_RESOURCE_HEALTH& health);
  // Appends one record per reportable backplane of the controller; always 0.
  // warningLogged is set after a pass over a non-empty segment list.
  static int populateEnclosureSegment(std::vector<qexStorageEnclosureInfo>& enclosures, std::string pciAddress,
                                      uint32_t chipsetID, uint32_t boardID, bool& warningLogged);

  // Drive-to-backplane mapping; box is -1 whenever none is found. They throw
  // qexBroadcom::StorageBackplaneNumberForDriveNotFoundException or one of
  // its subclasses.
  static void findBackplaneNumberForDriveLocation(std::string pciAddress, std::string connector, uint8_t bay,
                                                  int& box);
  static void findBackplaneNumberForDriveLocationInternal(std::string pciAddress, uint8_t bus, uint8_t bay, int& box);
  static void verifyBayNumberInFRUDescription(qsiEnclosureSegmentInfo* segment, uint8_t bay);
};

#endif
