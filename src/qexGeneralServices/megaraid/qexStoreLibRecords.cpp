// Controller and logical-drive records of the storelib binding, their
// getters, the state and health tables and the RAID level names.
#include "qexStoreLibInterface.h"
#include "qexStorelibText.h"

#include "qexLog.h"

#include <cstring>

namespace {
// Tag given to each log call in the file.
const char* const TAG = "LSI_INTERF";

// Names of volumes with at most one span, keyed by primary RAID level. It also decides which
// levels are known at all: getRAIDLevelString looks here first and gives an empty text for a level
// that is missing.
const std::map<uint8_t, std::string>& basicRaidTypes() {
  static const std::map<uint8_t, std::string> names = {{0, "RAID0"}, {1, "RAID1"},       {3, "RAID3"}, {5, "RAID5"},
                                                       {6, "RAID6"}, {15, "SingleDisk"}, {17, "PRL11"}};
  return names;
}

// Names of the same primary levels when the volume has more than one span. Levels 3 and 15 have no
// entry, so a spanned volume of either gets an empty name.
const std::map<uint8_t, std::string>& hybridRaidTypes() {
  static const std::map<uint8_t, std::string> names = {
      {0, "RAID00"}, {1, "RAID10"}, {5, "RAID50"}, {6, "RAID60"}, {17, "PRL11 with Spanning"}};
  return names;
}

constexpr uint64_t MIB = 1048576;

// Empty when the addressed controller is not a MegaRAID one or either read
// fails; ok tells the two apart.
std::string readSerial(qexStoreLibInterface& lib, bool& ok) {
  ok = true;
  // The mask keeps the index within 0 to 63. An ID such as 0x01000002 has 1 in its top byte and
  // returns here with ok still true, so it does not count as a failed read.
  if ((qexStoreLibInterface::gCtrlList.ctrlId[lib.getSelectedPosition() & 63] >> 24) != 0) return "";
  char safeId[qexStorelib::SAFE_ID_SIZE] = {};
  _MR_MFC_MFG mfg{};
  // The safe ID is read first, and if that fails the manufacturing record is not requested. The ID
  // itself is not used afterwards.
  if (lib.getCtrlSafeID(safeId) != 0 || lib.GetMFCMFG(&mfg, 0) != 0) {
    ok = false;
    return "";
  }
  return qexStorelibText::field(mfg.serialNumber, sizeof mfg.serialNumber);
}
}  // namespace

// Drops the ok flag, so a failed read looks the same here as a controller without a serial.
// buildControllerInfo calls readSerial directly because it needs the difference.
std::string qexStoreLibInterface::getControllerSerialNo() {
  bool ok = false;
  return readSerial(*this, ok);
}

// Gives domain:bus:device.function in hex, zero-padded: domain 0, bus 0x3B, device 0, function 0
// becomes "0000:3b:00.0". Empty when the read fails, which buildControllerInfo uses to fall back
// on the last known location.
std::string qexStoreLibInterface::getCtrlPCILoc() {
  _MR_CTRL_PCI_INFO pci{};
  if (issue(qexStorelib::TYPE_CTRL, qexStorelib::CTRL_PCI_INFO, &pci, sizeof pci) != 0) return "";
  char text[20];
  std::snprintf(text, sizeof text, "%.04x:%.02x:%.02x.%.01x", pci.domain, pci.bus, pci.device, pci.function);
  return text;
}

std::string qexStoreLibInterface::getCtrlFWVersion() {
  _MR_CTRL_INFO info{};
  if (getCtrlInfoFunc(&info) != 0) return "";
  return qexStorelibText::field(info.firmwareVersion, sizeof info.firmwareVersion);
}

// A known controller whose serial or information read fails keeps its last
// record; a new one gets none until it answers.
void qexStoreLibInterface::buildControllerInfo() {
  // The rest of the method works from ctrlPositionMap and ctrlListGood, so the list is read before
  // anything else.
  getCtrlList();
  QEX_LOG_DEBUG(TAG, "Total controllers found: %zu", ctrlPositionMap.size());
  // Returns before any record is copied or cleared, so both the current and the previous list stay
  // as they were.
  if (!ctrlListGood) {
    QEX_LOG_ERROR(TAG, "Unable to read the list of MegaRAID controllers; keeping the last known records.");
    return;
  }
  // A separate copy, because ctrlInfoList is cleared below while the pointers named last must stay
  // valid through the loop.
  std::vector<CTRL_INFO> known = ctrlInfoList;
  // An empty list is not saved, so prevCtrlInfoList keeps the last one that had records.
  if (!ctrlInfoList.empty()) {
    std::lock_guard<std::mutex> held(previousLock);
    prevCtrlInfoList = ctrlInfoList;
  }
  ctrlInfoList.clear();
  for (const auto& entry : ctrlPositionMap) {
    // The helpers called below take no controller argument and work on the selected position, so
    // it must be set before them. It stays on the last controller after the loop.
    selectedPosition = static_cast<int32_t>(entry.first);
    const CTRL_INFO* last = nullptr;
    for (const CTRL_INFO& k : known)
      if (k.controllerId == entry.second) last = &k;
    CTRL_INFO record;
    record.controllerId = entry.second;
    record.protocol = "SAS/SATA";
    bool serialOk = false;
    record.serialNumber = readSerial(*this, serialOk);
    _MR_CTRL_INFO info{};
    // A controller whose top ID byte is not zero passes the serial test with an empty serial; only
    // real read failures lead into this branch.
    if (!serialOk || getCtrlInfoFunc(&info) != 0) {
      QEX_LOG_DEBUG(TAG, "Controller ID [%u] did not answer; %s.", entry.second,
                    last ? "keeping its last record" : "no record until it does");
      if (last) ctrlInfoList.push_back(*last);
      continue;
    }
    record.firmwareVersion = qexStorelibText::field(info.firmwareVersion, sizeof info.firmwareVersion);
    // Device ID in the high half, vendor ID in the low half: device 0x10E2 and vendor 0x1000 give
    // 0x10E21000, which is CHIPSET_AERO. boardId is built the same way from the subsystem IDs.
    record.chipsetId = static_cast<uint32_t>(info.deviceId) << 16 | info.vendorId;
    record.boardId = static_cast<uint32_t>(info.subDeviceId) << 16 | info.subVendorId;
    // Unlike a controller that does not answer, one with another chipset is dropped even if it had
    // a record before.
    if (record.chipsetId != qexStorelib::CHIPSET_INVADER && record.chipsetId != qexStorelib::CHIPSET_AERO) {
      QEX_LOG_INFO(TAG,
                   "Skipping the controller as chipset is not recognized. (vendorID= \t\t\t\t   0x%04X, chipsetID= "
                   "0x%08X",
                   info.vendorId, record.chipsetId);
      continue;
    }
    record.pciLocation = getCtrlPCILoc();
    if (record.pciLocation.empty() && last) record.pciLocation = last->pciLocation;
    // Bit 20 is ignored in the comparison, so board IDs 0x40001000 and 0x40101000 both match.
    if (record.chipsetId == qexStorelib::CHIPSET_AERO && (record.boardId & ~0x00100000u) == 0x40001000)
      record.protocol = "SAS/SATA/NVMe";
    ctrlInfoList.push_back(record);
  }
}

// One volume's record; false when its information cannot be read.
bool qexStoreLibInterface::buildOneLD(uint8_t targetId, LD_INFO& record) {
  _MR_LD_INFO info{};
  uint32_t status = FireLDInfo(&info, targetId);
  if (status != 0) {
    QEX_LOG_WARNING(TAG, "CtrlId [%d]: FireLDInfo failed: (rval=[0x%x], targetId=[0x%x])",
                    static_cast<int>(selectedControllerId()), status, targetId);
    return false;
  }
  // The record is filled only after the read succeeded, so on false the caller's record is
  // untouched.
  record.targetId = targetId;
  record.raidLevel = getRAIDLevelString(info.primaryRaidLevel, info.raidLevelQualifier, info.secondaryRaidLevel,
                                        info.spanDepth);
  record.state = getLDStateString(info.state);
  record.health = getLDHealth(info.state);
  uint64_t bytes = static_cast<uint64_t>(GetUserDataBlockSizeOfPdInLD(targetId)) * info.size;
  // Rounds down to whole MiB: 4097 blocks of 512 bytes are 2097664 bytes, stored as 2097152.
  record.capacityBytes = bytes / MIB * MIB;
  record.durableName = qexStorelibText::hex(info.durableName, sizeof info.durableName);
  // Serials come from pdMap, so the drive table must be filled before the volumes are built, or
  // the list comes out empty.
  record.drives = getPDInLD(targetId);
  return true;
}

// A volume list that cannot be read keeps the controller's last volumes; a
// volume that cannot be read keeps its last record; later controllers go on.
void qexStoreLibInterface::buildLDInfo() {
  LDMap known = ldMap;
  {
    // The inner block releases the lock before the library is called. Unlike the controller list,
    // an empty map is saved too.
    std::lock_guard<std::mutex> held(previousLock);
    prevLdMap = ldMap;
  }
  ldMap.clear();
  QEX_LOG_DEBUG(TAG, "Entering buildLDInfo");
  for (const auto& entry : ctrlPositionMap) {
    selectedPosition = static_cast<int32_t>(entry.first);
    // Adds an empty entry to the local copy for a controller without history, so last can be used
    // without a check.
    const std::vector<LD_INFO>& last = known[entry.second];
    _MR_LD_LIST list{};
    if (issue(qexStorelib::TYPE_CTRL, qexStorelib::CTRL_LD_LIST, &list, sizeof list) != 0) {
      QEX_LOG_ERROR(TAG, "An Error occurred in gathering list of logical drives from storelib library");
      ldMap[entry.second] = last;
      continue;
    }
    uint32_t count = list.count;
    // The count comes from the library and list.ld has 256 entries, so a larger value would read
    // past the array.
    if (count > QEX_MR_MAX_LD) {
      QEX_LOG_ERROR(TAG, "Controller ID [%u] reports %u logical drives; only %zu are read.", entry.second, count,
                    QEX_MR_MAX_LD);
      count = QEX_MR_MAX_LD;
    }
    QEX_LOG_DEBUG(TAG, "# of Logical Drives : %d", static_cast<int>(count));
    std::vector<LD_INFO> volumes;
    for (uint32_t i = 0; i < count; ++i) {
      LD_INFO record;
      if (buildOneLD(list.ld[i].targetId, record)) {
        volumes.push_back(record);
        continue;
      }
      // A volume that fails and has no earlier record is left out of the result.
      for (const LD_INFO& k : last)
        if (k.targetId == list.ld[i].targetId) volumes.push_back(k);
    }
    ldMap[entry.second] = volumes;
  }
}


// Returns serials in the order of the member list. A member missing from pdMap is skipped, so the
// result can be shorter than the volume's member count; a failed read gives an empty list.
std::vector<std::string> qexStoreLibInterface::getPDInLD(uint8_t targetId) {
  std::vector<std::string> serials;
  _MR_LD_PD_LIST members{};
  if (issue(qexStorelib::TYPE_LD, qexStorelib::LD_PD_LIST, &members, sizeof members, 0, targetId) != 0)
    return serials;
  uint32_t count = members.count;
  if (count > QEX_MR_MAX_LD) {
    QEX_LOG_ERROR(TAG, "Logical drive [%u] reports %u members; only %zu are read.", targetId, count, QEX_MR_MAX_LD);
    count = QEX_MR_MAX_LD;
  }
  // The drive table is keyed by controller ID, not by position, so the position is translated
  // first.
  auto controller = ctrlPositionMap.find(static_cast<uint32_t>(selectedPosition));
  if (controller == ctrlPositionMap.end()) return serials;
  const std::vector<PD_INFO>& drives = pdMap[controller->second];
  for (uint32_t i = 0; i < count; ++i) {
    for (const PD_INFO& drive : drives) {
      if (drive.deviceId != members.deviceId[i]) continue;
      serials.push_back(drive.serialNumber);
      break;
    }
  }
  return serials;
}

// 512 when the member list or the first member cannot be read, as for a
// drive that reports no block size.
int qexStoreLibInterface::GetUserDataBlockSizeOfPdInLD(int targetId) {
  _MR_LD_PD_LIST members{};
  if (issue(qexStorelib::TYPE_LD, qexStorelib::LD_PD_LIST, &members, sizeof members, 0,
            static_cast<uint8_t>(targetId)) != 0 ||
      members.count == 0)
    return 512;
  _MR_PD_INFO info{};
  // The first member's block size stands for the whole volume. A zero must not get through, since
  // buildOneLD multiplies by it and would report no capacity.
  if (PDInfo(&info, members.deviceId[0]) != 0 || info.userDataBlockSize == 0) return 512;
  return info.userDataBlockSize;
}

// The unnamed qualifier has no influence. Primary 5 with secondary 0 gives "RAID5" at span depth 1
// and "RAID50" at depth 2.
std::string qexStoreLibInterface::getRAIDLevelString(uint8_t primary, uint8_t, uint8_t secondary,
                                                     uint8_t spanDepth) {
  auto basic = basicRaidTypes().find(primary);
  if (basic == basicRaidTypes().end()) return "";
  // Takes precedence over the span depth, but only for a primary level found in the basic table.
  if (secondary == 3) return "SRL 3";
  if (spanDepth <= 1) return basic->second;
  auto hybrid = hybridRaidTypes().find(primary);
  return hybrid == hybridRaidTypes().end() ? "" : hybrid->second;
}

std::string qexStoreLibInterface::getLDStateString(uint16_t state) {
  switch (state) {
    case 0: return "Offline";
    case 1: return "Partially degraded";
    case 2: return "Degraded";
    case 3: return "Optimal";
    default: return "Undefined";
  }
}

// Covers the same codes as getLDStateString, so a new state belongs in both. Both degraded states
// are warnings.
uint32_t qexStoreLibInterface::getLDHealth(uint16_t state) {
  switch (state) {
    case 0: return HEALTH_CRITICAL;
    case 1:
    case 2: return HEALTH_WARNING;
    case 3: return HEALTH_OK;
    default: return HEALTH_UNKNOWN;
  }
}

std::string qexStoreLibInterface::getFWStateString(uint16_t state) {
  switch (state) {
    case 0: case 2: case 24: case 32: case 64: return "Online";
    case 20: return "Rebuild";
    case 1: return "Unconfigured bad";
    case 16: return "Offline";
    case 17: return "Failed";
    default: return "Unknown";
  }
}

// Groups the codes of getFWStateString: a rebuilding drive (20) counts as healthy, and a code
// listed in neither is unknown.
uint32_t qexStoreLibInterface::getHealth(uint16_t state) {
  switch (state) {
    case 0: case 2: case 24: case 32: case 64: case 20: return HEALTH_OK;
    case 1: case 16: case 17: return HEALTH_CRITICAL;
    default: return HEALTH_UNKNOWN;
  }
}

// Callers recognise an unknown controller by the ID 0xFFFFFFFF.
qexStoreLibInterface::CTRL_INFO qexStoreLibInterface::getControllerInventory(uint32_t controllerId) {
  for (const CTRL_INFO& info : getControllerCollection())
    if (info.controllerId == controllerId) return info;
  CTRL_INFO none;
  none.controllerId = 0xFFFFFFFF;
  return none;
}

// Returns a copy made under a lock, so callers can keep it while the tables are rebuilt. A
// controller without an entry gives an empty vector.
template <typename T>
std::vector<T> qexStoreLibInterface::copyForController(const std::map<uint32_t, std::vector<T>>& current,
                                                       const std::map<uint32_t, std::vector<T>>& previous,
                                                       uint32_t controllerId) {
  // On success takeLock has left cache_lock held; adopt_lock takes it over without locking again
  // and releases it on return. Otherwise the saved tables are read under previousLock.
  if (takeLock()) {
    std::lock_guard<std::mutex> held(cache_lock, std::adopt_lock);
    auto found = current.find(controllerId);
    return found == current.end() ? std::vector<T>() : found->second;
  }
  std::lock_guard<std::mutex> held(previousLock);
  auto found = previous.find(controllerId);
  return found == previous.end() ? std::vector<T>() : found->second;
}

// If the cache lock is not obtained, the answer is the copy buildLDInfo saved before clearing
// ldMap.
std::vector<qexStoreLibInterface::LD_INFO> qexStoreLibInterface::getLDInventoryForCtrl(uint32_t controllerId) {
  return copyForController(ldMap, prevLdMap, controllerId);
}

std::vector<qexStoreLibInterface::PD_INFO> qexStoreLibInterface::getPDInventoryForCtrl(uint32_t controllerId) {
  return copyForController(pdMap, prevPdMap, controllerId);
}
