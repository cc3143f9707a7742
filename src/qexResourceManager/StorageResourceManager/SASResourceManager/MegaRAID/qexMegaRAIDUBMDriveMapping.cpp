// Drive-to-backplane mapping: from the controller model's connector rules to
// the UBM backplane on the connector's home (or alternate) I2C bus whose port
// route descriptors name the drive's bay.
#include "qexBroadcomExceptions.h"
#include "qexBroadcomRules.h"
#include "qexLog.h"
#include "qexMegaRAIDUBMSupport.h"
#include "qexScrutinyInterface.h"
#include "qexStorageBackplaneExceptions.h"
#include "qexStorageBackplaneUtils.h"
#include "qexUtils.h"

namespace {
const char* const TAG = "LSIMR_UBM_SUPP";
using namespace qexBroadcom;
using qexBroadcomRules::gControllerRulesets;
}  // namespace

// Success is a plain return and failure an exception. The segment is dereferenced at once and must
// not be null.
void qexMegaRAIDUBMSupport::verifyBayNumberInFRUDescription(qsiEnclosureSegmentInfo* segment, uint8_t bay) {
  for (const qexUBMUtils::UBM_PORT_ROUTE_INFO_DESCRIPTOR& d : segment->getUBMPortRouteInfoVector())
    if (d.driveBayNumber == bay) {
      QEX_LOG_DEBUG(TAG, "Found bay #[%hhu] in enclosure segment 0x%p [%s] with box #[%d].", bay,
                    static_cast<void*>(segment), segment->getProductName().c_str(), segment->getBoxNumber());
      return;
    }
  QEX_LOG_DEBUG(TAG, "Bay #[%hhu] not found in enclosure segment 0x%p [%s] with box #[%d].", bay,
                static_cast<void*>(segment), segment->getProductName().c_str(), segment->getBoxNumber());
  // The exception type steers the caller: it is not the one caught for the home bus, so a missing
  // bay there ends the search, while on an alternate bus the catch of the base class moves on to
  // the next.
  throw SBNFD_NoUBMPortRouteInfoDescriptorForBayException("No UBM port route info descriptor for bay #[" +
                                                          std::to_string(bay) + "] on enclosure segment!");
}

// Tries a single bus: picks its segment, checks the backplane firmware where that applies,
// confirms the bay and only then reports the box.
void qexMegaRAIDUBMSupport::findBackplaneNumberForDriveLocationInternal(std::string pciAddress, uint8_t bus,
                                                                        uint8_t bay, int& box) {
  qexScrutinyInterface::SegmentList segments = qexScrutinyInterface::getInstance()->getEnclosureSegmentList(pciAddress);
  // Releases the listed segments on return and on a throw alike. The segment chosen below points
  // into this list and must not be used beyond this function.
  qsiReleaseGuard<qsiEnclosureSegmentInfo> guard(segments);
  // Set before the first throw below, so a failed attempt leaves no box number from an earlier
  // one.
  box = -1;
  qsiEnclosureSegmentInfo* segment = nullptr;
  // The first segment on the bus wins; a second one with the same bus number is not examined, even
  // if the first lacks the bay.
  for (qsiEnclosureSegmentInfo* s : segments)
    if (s->getI2CBusNumber() == bus) {
      segment = s;
      break;
    }
  if (!segment) {
    QEX_LOG_DEBUG(TAG, "No enclosure segment info found on I2C bus #[%hhu]!", bus);
    // A type of its own, because an empty bus is the one failure of the home bus after which the
    // caller goes on to the alternates.
    throw SBNFD_NoEnclosureSegmentInfoOnI2CBusException("No enclosure segment on I2C Bus #[" + std::to_string(bus) +
                                                        "]!");
  }
  QEX_LOG_DEBUG(TAG, "Found enclosure segment info on I2C bus #[%hhu]!", bus);
  // Other platform families and other backplane types skip the version check and go straight to
  // the bay check.
  if (qexUtils::getPlatformFamily() == "PLATFORMID00001" && segment->getBackplaneType() == "UBM") {
    try {
      qexStorageBackplane::verifyUBMBackplaneFirmwareVersionSupported(segment->getUBMBackplanePCIVendorID(),
                                                                      segment->getUBMControllerDeviceCode(),
                                                                      segment->getUBMBackplaneImageVersion());
      QEX_LOG_DEBUG(TAG,
                    "MegaRAID controller at PCI address [%s]: Enclosure on I2C Bus #[%hhu]: Backplane firmware "
                    "version (%s) meets minimum requirement.",
                    pciAddress.c_str(), segment->getI2CBusNumber(), segment->getUBMBackplaneImageVersion().c_str());
    } catch (const qexStorageBackplane::Exception& e) {
      QEX_LOG_DEBUG(TAG,
                    "MegaRAID controller at PCI address [%s]: Enclosure on I2C Bus #[%hhu]: Backplane [0x%04x, "
                    "0x%08x, %s] failed to meet minimum firmware version requirement for UBM support; Enclosure will "
                    "not be reported. (%s)",
                    pciAddress.c_str(), segment->getI2CBusNumber(), segment->getUBMBackplanePCIVendorID(),
                    segment->getUBMControllerDeviceCode(), segment->getUBMBackplaneImageVersion().c_str(), e.what());
      // Turns the version failure into the mapping's own base exception. Raised for the home bus
      // it leaves the caller as well; raised for an alternate bus it only rules out that bus.
      throw StorageBackplaneNumberForDriveNotFoundException(e.what());
    }
  }
  // Has to come before the assignment, since a throw here must leave box at -1.
  verifyBayNumberInFRUDescription(segment, bay);
  box = segment->getBoxNumber();
}

// Resolves in three stages: PCI address to chipset and board ID, that pair to a ruleset, and the
// connector to its home bus and, if needed, its alternate buses. Each stage that finds nothing
// throws, with box still at -1.
void qexMegaRAIDUBMSupport::findBackplaneNumberForDriveLocation(std::string pciAddress, std::string connector,
                                                                uint8_t bay, int& box) {
  QEX_LOG_DEBUG(TAG, "Entered findBackplaneNumberForDriveLocation");
  qexScrutinyInterface::ControllerList controllers = qexScrutinyInterface::getInstance()->getControllerList();
  box = -1;
  bool found = false;
  uint32_t chipsetID = 0, boardID = 0;
  {
    // The guard's block ends once the two IDs are copied out, so the controllers are released
    // before the lookups and no pointer to one is used after it.
    qsiReleaseGuard<qsiControllerInfo> guard(controllers);
    for (qsiControllerInfo* c : controllers)
      if (c->getPCIAddress() == pciAddress) {
        chipsetID = c->getChipsetID();
        boardID = c->getBoardID();
        found = true;
        break;
      }
  }
  if (!found) {
    QEX_LOG_DEBUG(TAG, "Unable to find controller with PCI address [%s] via scrutiny library.", pciAddress.c_str());
    throw StorageBackplaneNumberForDriveNotFoundException("No controller with address [" + pciAddress + "] found!");
  }
  // Both IDs form the key, so a known chipset with an unlisted board has no ruleset and ends in
  // the exception below.
  auto rules = gControllerRulesets.find({chipsetID, boardID});
  if (rules == gControllerRulesets.end()) {
    QEX_LOG_DEBUG(TAG, "No rulesets found for controller model: Chipset ID:[0x%08x], Board ID:[0x%08x].", chipsetID,
                  boardID);
    throw StorageBackplaneNumberForDriveNotFoundException("No ruleset for controller model! (Chipset ID: [" +
                                                          std::to_string(chipsetID) + "]; Board ID: [" +
                                                          std::to_string(boardID) + "])");
  }
  // The connector name must equal the rule's key; a name without a rule throws here, before any
  // bus is tried.
  auto home = rules->second.connectorHomeBus.find({connector});
  if (home == rules->second.connectorHomeBus.end()) {
    QEX_LOG_DEBUG(TAG,
                  "No I2C bus found for connector [%s] in the mapping rules of controller with Chipset ID:[0x%08x], "
                  "Board ID:[0x%08x].",
                  connector.c_str(), chipsetID, boardID);
    throw StorageBackplaneNumberForDriveNotFoundException("No sideband mapping rule for connector [" + connector +
                                                          "]!");
  }
  uint8_t homeBus = home->second.bus;
  // Only an empty home bus falls through to the alternates. If the home bus has a segment that
  // does not describe bay 5, the exception leaves this method and no alternate is tried.
  try {
    findBackplaneNumberForDriveLocationInternal(pciAddress, homeBus, bay, box);
    QEX_LOG_DEBUG(TAG,
                  "Home FRU: I2C Bus #[%hhu]: Controller connector [%s]: Drive bay #[%hhu] is located on backplane "
                  "#[%d]. (ChipsetID: [0x%08x]; Board ID: [0x%08x]; PCI address: [%s])",
                  homeBus, connector.c_str(), bay, box, chipsetID, boardID, pciAddress.c_str());
    return;
  } catch (const SBNFD_NoEnclosureSegmentInfoOnI2CBusException&) {
  }
  QEX_LOG_DEBUG(TAG,
                "No UBM PIC/FRU found behind controller connector [%s]. (ChipsetID: [0x%08x]; Board ID: [0x%08x]; "
                "PCI address: [%s])",
                connector.c_str(), chipsetID, boardID, pciAddress.c_str());
  // Reached only when no segment sits on the home bus. A connector without an entry here has
  // nowhere else to look.
  auto alternates = rules->second.connectorAlternateBuses.find({connector});
  if (alternates == rules->second.connectorAlternateBuses.end()) {
    QEX_LOG_DEBUG(TAG,
                  "No alternate UBM PIC/FRU found for connector [%s] in UBM FRU location rules for OZR Premium BP "
                  "with straight cables. (Controller Chipset ID:[0x%08x], Board ID:[0x%08x])",
                  connector.c_str(), chipsetID, boardID);
    throw StorageBackplaneNumberForDriveNotFoundException(
        "No alternate UBM FRU found for connector [" + connector +
        "] in FRU rules of OZR Premium BP with straight cables!");
  }
  // Buses are tried in the rule's order and the first that describes the bay wins. With alternates
  // 3 and 4 and bay 5 described only on 4, bus 3 throws and is logged, then bus 4 supplies the
  // box.
  for (const qexBroadcomRules::QEX_STORAGE_CONTROLLER_BUS_ID& alternate : alternates->second) {
    try {
      findBackplaneNumberForDriveLocationInternal(pciAddress, alternate.bus, bay, box);
      QEX_LOG_DEBUG(TAG,
                    "Alternate FRU: I2CBus #[%hhu]: Controller connector [%s]: Drive bay #[%hhu] is located on "
                    "backplane #[%d]. (ChipsetID: [0x%08x]; Board ID: [0x%08x]; PCI address: [%s])",
                    alternate.bus, connector.c_str(), bay, box, chipsetID, boardID, pciAddress.c_str());
      return;
    } catch (const StorageBackplaneNumberForDriveNotFoundException&) {
      // Catching the base class covers an empty bus, outdated firmware and a missing bay alike;
      // box is back at -1 at this point.
      QEX_LOG_DEBUG(TAG,
                    "Alternate UBM FRU on I2C Bus #[%hhu] does not describe drive bay #[%hhu] at connector [%s]. "
                    "(PCI address: [%s])",
                    alternate.bus, bay, connector.c_str(), pciAddress.c_str());
    }
  }
  QEX_LOG_DEBUG(TAG,
                "No alternate UBM FRU(s) describe drive bay #[%hhu] at connector [%s]! (ChipsetID: [0x%08x]; Board "
                "ID: [0x%08x]; PCI address: [%s])",
                bay, connector.c_str(), chipsetID, boardID, pciAddress.c_str());
  // Also reached when the rule's list of alternates is empty.
  throw StorageBackplaneNumberForDriveNotFoundException("Failed to find storage backplane number for PD bay #[" +
                                                        std::to_string(bay) + "]!");
}
