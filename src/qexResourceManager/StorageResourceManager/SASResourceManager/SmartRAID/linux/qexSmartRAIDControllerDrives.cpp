// The SmartRAID controller's physical drives: the walk over the library's
// drives, the attributes of one drive, its connector type and location.
#include <cstring>

#include "qexLog.h"
#include "qexPhysLocFactory.h"
#include "qexSmartRAIDController.h"
#include "qexSmartRAIDIndexWalk.h"
#include "qexStorageCoreInterface.h"
#include "qexStorageHelpers.h"

namespace {

// Rebuilds the controller's list of physical drives under the controller mutex, one new record for
// each index the library gives. The old list is set aside first, because a drive found again in it
// takes over its event status from there. Within a record the order matters: the location text
// yields box and bay, the model yields the part number, and the connector type decides how the
// physical location is worked out. The manufacturer comes last since it depends on model and
// protocol. Most failed queries are logged and leave their field unset instead of dropping the
// drive.
constexpr const char* kTag = "STOR_SR";
// Stays in place when the connector type cannot be determined.
constexpr const char* kUnknownLocation = "FFFFFFFFFFFFFFFF";
using Lock = std::lock_guard<std::recursive_mutex>;

qexStorageCoreInterface* sci() { return qexStorageCoreInterface::getInstance(); }

// A text query into a zeroed buffer of N bytes; false when the library gives none.
template <size_t N, typename Query>
bool readText(Query query, char (&buffer)[N]) {
  std::memset(buffer, 0, N);
  if (query(buffer, N) == nullptr) return false;
  // Ends the text even if the query filled the whole buffer.
  buffer[N - 1] = '\0';
  return true;
}

// Consulted only after the library fails to describe a drive's connector; the caller checks the
// chipset ID as well.
bool isChassisInternalOnly(uint32_t boardID) {
  for (uint32_t board : {0x08079005u, 0x06089005u, 0x08009005u, 0x13809005u, 0x14509005u, 0x12009005u})
    if (board == boardID) return true;
  return false;
}

}  // namespace

// Returns 0 with the new list, or with the last known one while the controller is being removed.
// Without metadata it returns -1; the caller's list and physicalDrives are then both empty, and
// the last drives remain in previousPhysicalDrives.
int32_t qexSmartRAIDController::discoverPhysicalDiskInventory(std::vector<qexDiskInfo>& drives) {
  Lock guard(controllerMutex);
  drives.clear();
  QEX_LOG_DEBUG(kTag, "Gathering disk inventory for SmartRAID controller @ %s [0x%X, 0x%X] [%d].",
                pciLocation.c_str(), chipsetID, boardID, removing.load() ? 1 : 0);
  // Tested before the lists are shifted. Past this point physicalDrives is cleared, and the last
  // known inventory could no longer be returned from it.
  if (removing.load()) {
    QEX_LOG_DEBUG(kTag, "%s: Return last known PD inventory for removed SmartRAID controller.", pciLocation.c_str());
    drives = physicalDrives;
    return 0;
  }
  // Copied before the clear, because discoverPhysicalDiskAttributes searches this copy while the
  // new list is being filled.
  previousPhysicalDrives = physicalDrives;
  physicalDrives.clear();
  SCI_CONTROLLER_METADATA* metadata = getControllerMetadata();
  if (metadata == nullptr) {
    QEX_LOG_WARNING(kTag, "Invalid metadata for SmartRAID controller 0x%lX.",
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
    return -1;
  }
  qexSmartRAIDIndexWalk::forEach(
      "SA_EnumerateControllerPhysicalDrives",
      [&](uint16_t after) { return sci()->SA_EnumerateControllerPhysicalDrives(metadata->cda, after); },
      [&](uint16_t index) {
        qexDiskInfo drive;
        discoverPhysicalDiskAttributes(metadata, drive, index, &previousPhysicalDrives);
        physicalDrives.push_back(drive);
      });
  // Called once both lists are settled: physicalDrives holds this pass and previousPhysicalDrives
  // the one before.
  requestInventoryPushToRMCOnPhysicalDiskChange();
  drives = physicalDrives;
  return 0;
}

// "1I:2:5" gives box 2, bay 5 and returns 0. "1I:x:5" returns 1 with both still -1, and "1I:2:x"
// returns 2 but keeps box 2. A text that ends early, such as "1I:2", is no error: it returns 0
// with bay -1. Since strtok_r skips empty fields, "1I::5" is read as box 5 without a bay.
int qexSmartRAIDController::parseBoxAndBay(const char* location, int32_t& box, int32_t& bay) {
  box = -1;
  bay = -1;
  // strtok_r writes into the text it splits, so it works on a copy. The copy holds 24 characters,
  // as many as the location buffer in discoverPhysicalDiskAttributes, and the zeroed last byte
  // ends it.
  char text[25] = {};
  std::strncpy(text, location ? location : "", sizeof text - 1);
  char* rest = nullptr;
  if (strtok_r(text, ":", &rest) == nullptr) return 0;
  char* field = strtok_r(nullptr, ":", &rest);
  if (field == nullptr) return 0;
  // Conversion goes through a separate variable, so a field that fails to convert leaves box or
  // bay at -1.
  int value = -1;
  if (string_to_int(field, value) != 0) return 1;
  box = value;
  field = strtok_r(nullptr, ":", &rest);
  if (field == nullptr) return 0;
  if (string_to_int(field, value) != 0) return 2;
  bay = value;
  return 0;
}

// Fills one record from the library's answers for this index. previous may be null, in which case
// no event status is carried over. The caller appends the record to a list itself.
void qexSmartRAIDController::discoverPhysicalDiskAttributes(SCI_CONTROLLER_METADATA* metadata, qexDiskInfo& drive,
                                                            uint16_t index, std::vector<qexDiskInfo>* previous) {
  void* cda = metadata->cda;
  const char* sn = metadata->serialNumber.c_str();
  const char* lib = metadata->pciLocation.c_str();
  uint32_t info = sci()->SA_GetPhysicalDriveBasicInfo(cda, index);
  // The first matching bit wins, so a value with both 0x1 and 0x2 set becomes SAS. With none of
  // the three set, the protocol stays as it was, and the SATA test in the manufacturer step sees
  // that value.
  if (info & 0x1) drive.setProtocol("SAS");
  else if (info & 0x2) drive.setProtocol("SATA");
  else if (info & 0x4) drive.setProtocol("NVMe");
  else QEX_LOG_DEBUG(kTag, "SmartRAID controller [%s] @ [%s]: PD %d: Unable to determine disk protocol. [0x%08x]", sn, lib, index, info);
  if (info & 0x10) drive.setMediaType("SSD");
  else if (info & 0x20) drive.setMediaType("HDD");
  else QEX_LOG_DEBUG(kTag, "SmartRAID controller [%s] @ [%s]: PD %d: Unable to determine disk media type. [0x%08x]", sn, lib, index, info);
  // Each size includes the terminator: 40, 8 and 24 characters of text.
  char serial[41], revision[9], location[25];
  if (readText([&](char* b, unsigned long n) { return sci()->SA_GetPhysicalDriveSerialNumber(cda, index, b, n); }, serial))
    drive.setSerialNumber(serial);
  else
    QEX_LOG_DEBUG(kTag, "SmartRAID controller [%s] @ [%s]: PD %d: Failed to fetch disk serial number.", sn, lib, index);
  if (readText([&](char* b, unsigned long n) { return sci()->SA_GetPhysicalDriveFirmwareVersion(cda, index, b, n); }, revision))
    drive.setRevision(revision);
  else
    QEX_LOG_DEBUG(kTag, "SmartRAID controller [%s] @ [%s]: PD %d: Failed to fetch disk firmware revision.", sn, lib, index);
  drive.setCapacityBytes(sci()->SA_GetPhysicalDriveSize(cda, index, 2));
  uint32_t status = sci()->SA_GetPhysicalDriveStatusInfo(cda, index);
  QEX_RESOURCE_STATE state = QEX_STATE_UNKNOWN;
  QEX_RESOURCE_HEALTH health = QEX_HEALTH_UNKNOWN;
  sciDiskStatusToQEXStatus(status, state, health);
  drive.setState(state);
  drive.setHealth(health);
  // -1 stands for unknown. It stays when the location cannot be read or parsed, and the chassis
  // slot lookup is then given -1.
  int32_t box = -1, bay = -1;
  if (readText([&](char* b, unsigned long n) { return sci()->SA_GetPhysicalDriveLocation(cda, index, 1, b, n); }, location)) {
    // The slot keeps the whole location text even when its box or bay cannot be parsed; the match
    // against the previous list compares this text.
    drive.setSlot(location);
    int bad = parseBoxAndBay(location, box, bay);
    if (bad == 1)
      QEX_LOG_DEBUG(kTag, "SmartRAID controller [%s] @ [%s]: PD %d: Failed to extract box number. (%s, 0x%lX, 0x%lX, 0x%lX, %d, %d)",
                    sn, lib, index, location, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(location)), 0ul, 0ul, bad, box);
    if (bad == 2)
      QEX_LOG_DEBUG(kTag, "SmartRAID controller [%s] @ [%s]: PD %d: Failed to extract bay number. (%s, 0x%lX, 0x%lX, 0x%lX, %d, %d)",
                    sn, lib, index, location, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(location)), 0ul, 0ul, bad, bay);
  } else {
    QEX_LOG_DEBUG(kTag, "SmartRAID controller [%s] @ [%s]: PD %d: Failed to fetch physical drive location.", sn, lib, index);
  }
  // Has to run before the part number lookup and the manufacturer step, which both read the model
  // from the record.
  discoverPhysicalDiskModel(metadata, drive, index);
  std::pair<uint16_t, CONNECTOR_TYPE> connector = discoverPhysicalDiskConnectorType(metadata, drive, index);
  std::string physicalLocation = kUnknownLocation;
  qexPhysLocInterface* physloc = qexPhysLocFactory::getPhysLocInterface();
  // Internal drives get a part number and a location built from the controller's PCI address, box
  // and bay. External drives get a location from the PCI address alone and no part number here.
  if (connector.second == CONNECTOR_INTERNAL) {
    std::string model = drive.getModel();
    // getDiskPartNumber is given a writable, terminated copy, so the model held in the record is
    // out of its reach.
    std::vector<char> text(model.begin(), model.end());
    text.push_back('\0');
    std::string partNumber = getDiskPartNumber(text.data());
    QEX_LOG_DEBUG(kTag, "Part Number: %s", partNumber.c_str());
    drive.setPartNumber(partNumber);
    physicalLocation = physloc->getPhysLocForChassisDriveSlot(pciLocation, box, bay);
  } else if (connector.second == CONNECTOR_EXTERNAL) {
    physicalLocation = physloc->getPhysLocForExternalDrive(pciLocation);
  } else {
    QEX_LOG_DEBUG(kTag, "Unrecognized or unsupported SmartRAID controller model [%08X, %08X] @ [%s].", chipsetID,
                  boardID, pciLocation.c_str());
  }
  QEX_LOG_DEBUG(kTag, "Disk on SmartRAID HBA @ pciloc=[%s] at slot=[%s]: phyloc=[%s]", pciLocation.c_str(),
                drive.getSlot().c_str(), physicalLocation.c_str());
  drive.setPhysicalLocation(physicalLocation);
  if (previous) {
    bool found = false;
    for (qexDiskInfo& last : *previous) {
      QEX_LOG_DEBUG(kTag, "  Checking with last known disk [%s] @ [%s].", last.getSerialNumber().c_str(),
                    last.getSlot().c_str());
      // Serial number and slot must both agree. A drive moved to another bay, or a different drive
      // put in the same bay, counts as new and takes nothing over.
      if (last.getSerialNumber() == drive.getSerialNumber() && last.getSlot() == drive.getSlot()) {
        // No library query above supplies the event state and health, so without this copy they
        // would be lost at each rebuild of the list.
        drive.setEventState(last.getEventState());
        drive.setEventHealth(last.getEventHealth());
        drive.setPreferSCModelNumber(last.getPreferSCModelNumber());
        found = true;
        break;
      }
    }
    if (!found)
      QEX_LOG_DEBUG(kTag, "  Previous details not found for [%s] @ [%s].", drive.getSerialNumber().c_str(),
                    drive.getSlot().c_str());
  }
  discoverPhysicalDiskManufacturer(metadata, index, drive);
  QEX_LOG_DEBUG(kTag,
                "SmartRAID controller [%s] @ [%s]: Added PD %d: infoValue=[0x%08x] %s %s; Model=[%s] PN=[%s]; SN=[%s]; "
                "FW=[%s]; Capacity=[%lu]; Slot=[%s] Manufacturer=[%s] Connector Index=[%u] Connector Type=[%s] "
                "StatusInfo=[0x%08x] Status=[%s] Health=[%s]",
                sn, lib, index, info, drive.getProtocol().c_str(), drive.getMediaType().c_str(),
                drive.getModel().c_str(), drive.getPartNumber().c_str(), drive.getSerialNumber().c_str(),
                drive.getRevision().c_str(), static_cast<unsigned long>(drive.getCapacityBytes()),
                drive.getSlot().c_str(), drive.getManufacturer().c_str(), connector.first,
                connectorTypeNames[connector.second].c_str(), status, qexResourceStateMap[state],
                qexResourceHealthMap[health]);
}

// Asks the library first and falls back to the board ID when it has no answer. Both failures are
// thrown and caught inside this method, so they share one fallback. The index is returned along
// with the type even if the type came from the fallback, so it may be QEX_SA_INDEX_NONE.
std::pair<uint16_t, qexSmartRAIDController::CONNECTOR_TYPE> qexSmartRAIDController::discoverPhysicalDiskConnectorType(
    SCI_CONTROLLER_METADATA* metadata, qexDiskInfo& drive, uint16_t index) {
  // Only the low 16 bits are kept, so 0xFFFFFFFF becomes 0xFFFF before the compare with
  // QEX_SA_INDEX_NONE.
  uint16_t connector = static_cast<uint16_t>(sci()->SA_GetPhysicalDriveConnectorIndex(metadata->cda, index) & 0xFFFF);
  CONNECTOR_TYPE type = CONNECTOR_UNKNOWN;
  const char* pci = metadata->pciLocation.c_str();
  try {
    if (connector == QEX_SA_INDEX_NONE) {
      QEX_LOG_DEBUG(kTag, "Invalid Connector Index : %u for SmartRAID controller [%s] at slot= [%s] : with PD number %d",
                    connector, pci, drive.getSlot().c_str(), index);
      throw qexSmartRAID::InvalidConnectorIndexException();
    }
    _CONTROLLER_CONNECTOR_INFO record{};
    if (sci()->SA_GetControllerConnectorInfo(metadata->cda, connector, &record) == 0) {
      QEX_LOG_DEBUG(kTag,
                    "connector mode info was not successfully written to connector_info forSmartRAID controller [%s] "
                    "at slot= [%s]:  with PD number %d is attached by connector %u",
                    pci, drive.getSlot().c_str(), index, connector);
      throw qexSmartRAID::ConnectorInfoNotAvailableException();
    }
    // Any other connector type the library reports is taken as internal.
    if (record.connectorType == QEX_SA_CONNECTOR_EXTERNAL) {
      type = CONNECTOR_EXTERNAL;
      QEX_LOG_DEBUG(kTag, "Connector type is external for SmartRAID controller [%s]: with PD number %d is attached by connector %u",
                    pci, index, connector);
    } else {
      type = CONNECTOR_INTERNAL;
      QEX_LOG_DEBUG(kTag, "Connector type is internal for SmartRAID controller [%s]: with PD number %d is attached by connector %u",
                    pci, index, connector);
    }
  } catch (const qexSmartRAID::StorageCoreAPIFailureException&) {
    type = CONNECTOR_UNKNOWN;
    // The chipset must match too; the same board ID under another chipset leaves the type unknown.
    if (chipsetID == 0x028F9005 && isChassisInternalOnly(boardID)) {
      type = CONNECTOR_INTERNAL;
      QEX_LOG_DEBUG(kTag, "SmartRAID controller with internal-only ports.");
    } else if (chipsetID == 0x028F9005 && boardID == 0x08049005) {
      type = CONNECTOR_EXTERNAL;
      QEX_LOG_DEBUG(kTag, "SmartRAID controller with external-only ports.");
    } else {
      QEX_LOG_DEBUG(kTag, "Connector type cannot be determined for the drives connected to SmartRAID controller [%08X, %08X] @ pciloc=[%s]",
                    chipsetID, boardID, pciLocation.c_str());
    }
  }
  return {connector, type};
}
