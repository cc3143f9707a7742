// Physical-drive records of the storelib binding: the rebuild of the drive
// maps, serial numbers and manufacturers with retry counters that live on
// through the previous map, and the two SCSI pass-through reads.
#include "qexStoreLibInterface.h"
#include "qexBroadcomExceptions.h"
#include "qexStorelibText.h"

#include "qexDeviceText.h"
#include "qexLog.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
const char* const TAG = "LSI_INTERF";
constexpr uint8_t VPD_PAGE_UNIT_SERIAL_NUMBER = 0x80;
constexpr uint16_t VPD_PAGE_LENGTH_UNIT_SERIAL_NUMBER = 64;
// The pass-through reads compare the SCSI status byte with this after the library status; the two
// are separate, and a command counts as answered only when both allow it.
constexpr uint8_t SCSI_STATUS_SUCCESS = 0;
constexpr uint32_t PASSTHRU_HEADER = sizeof(_SL_SCSI_PASSTHRU_T);

// The high four bits of the drive type pick the name: 0x20 >> 4 is 2, which gives "SAS". The last
// valid index is 5, so everything above 0x5F is turned away before the table is read. The serial
// and vendor lookups compare these exact strings, so a changed name changes which drives they
// query.
std::string protocolOf(uint8_t driveType) {
  if (driveType > 0x5F) return "Unknown";
  static const char* const names[] = {"Unknown", "Parallel SCSI", "SAS", "SATA", "FC", "NVMe"};
  return names[driveType >> 4];
}

// Finds a drive's earlier record by its place, slot plus enclosure, and returns null when the
// controller or the place is new. With sameSerial the serial number must match too, so a different
// drive put into the same slot does not inherit the old counter. The pointer leads into the map
// passed in and lasts only as long as that map's list is left alone.
const qexStoreLibInterface::PD_INFO* findPrevious(const qexStoreLibInterface::PDMap& previous, uint32_t controllerId,
                                                  const qexStoreLibInterface::PD_INFO& drive, bool sameSerial) {
  auto list = previous.find(controllerId);
  if (list == previous.end()) return nullptr;
  for (const qexStoreLibInterface::PD_INFO& old : list->second) {
    if (old.slotNumber != drive.slotNumber || old.enclosureDeviceId != drive.enclosureDeviceId) continue;
    if (sameSerial && old.serialNumber != drive.serialNumber) continue;
    return &old;
  }
  return nullptr;
}

// The pass-through record: frame then data, zero-filled.
std::vector<uint8_t> passThruRecord(int deviceId, uint8_t cdbLength, const uint8_t* cdb, uint32_t dataLength) {
  // One buffer holds both parts because the library gets a single pointer and size; the data it
  // returns is read back from offset PASSTHRU_HEADER.
  std::vector<uint8_t> record(PASSTHRU_HEADER + dataLength, 0);
  _SL_SCSI_PASSTHRU_T frame{};
  frame.deviceId = static_cast<uint16_t>(deviceId);
  frame.one = 1;
  frame.two = 2;
  frame.timeout = 60;
  frame.cdbLength = cdbLength;
  // cdbLength must not exceed the room in frame.cdb; the callers pass 16 and 6.
  std::memcpy(frame.cdb, cdb, cdbLength);
  frame.dataLength = dataLength;
  std::memcpy(record.data(), &frame, sizeof frame);
  return record;
}

// Bytes the library says it transferred, never more than the data buffer.
uint32_t transferred(const _SL_SCSI_PASSTHRU_T& frame, uint32_t room) {
  // The count comes back from the library in the same field that carried the requested size.
  // Callers copy this many bytes, so the limit keeps them inside the record: 600 reported for 512
  // bytes of room gives 512.
  if (frame.dataLength <= room) return frame.dataLength;
  QEX_LOG_ERROR(TAG, "Pass-through reports %u bytes transferred into a %u-byte buffer; reading %u.", frame.dataLength,
                room, room);
  return room;
}
}  // namespace

// Fills one record from a single drive query and returns false when the query fails or the device
// is not a disk; buildPDInfo then falls back on the earlier record. The order of the steps
// matters: the serial lookup needs protocol, slot, enclosure and device id, and the vendor lookup
// needs the serial number as well.
bool qexStoreLibInterface::buildOnePD(uint16_t deviceId, const std::pair<const uint32_t, uint32_t>& controller,
                                      const PDMap& previous, ConnectorTables& tables, PD_INFO& record) {
  _MR_PD_INFO info{};
  if (FirePDInfo(&info, deviceId) != 0) return false;
  // SCSI device type 0 is a direct-access block device; enclosures and other device types are left
  // out.
  if (info.scsiDevType != 0) return false;
  record.mediaType = info.mediaType ? "SSD" : "HDD";
  record.slotNumber = info.slotNumber;
  record.enclosureDeviceId = info.enclDeviceId;
  // A drive that reports no block size is counted in 512-byte blocks, so a rawSize of 1000 gives
  // 512000 bytes rather than 0.
  uint64_t blockSize = info.userDataBlockSize ? info.userDataBlockSize : 512;
  record.capacityBytes = info.rawSize * blockSize;
  record.firmwareState = getFWStateString(info.fwState);
  record.health = getHealth(info.fwState);
  record.deviceId = deviceId;
  record.protocol = protocolOf(info.driveType);
  populateDiskSerialNumber(record, previous, info, controller);
  record.model = qexStorelibText::compact(info.productId, sizeof info.productId);
  record.revision = qexStorelibText::field(info.revision, sizeof info.revision);
  setDriveVendorName(info, previous, record, controller);
  // Connector names are an extra: a failure here is logged and the record is still kept, with
  // whatever names were gathered before the exception.
  try {
    discoverDriveConnectorNames(controller.second, deviceId, record.connectorNames, &tables, &info);
  } catch (const qexBroadcom::Exception& e) {
    QEX_LOG_DEBUG(TAG, "Controller ID [%u]; PD Device ID [%hu]: Exception when finding connector names: %s",
                  controller.second, deviceId, e.what());
  }
  return true;
}

// A drive list that cannot be read keeps the controller's last drives; a
// drive that cannot be read keeps its last record; later controllers go on.
void qexStoreLibInterface::buildPDInfo() {
  {
    // The previous copy is replaced before any drive is queried, so readers that give up on the
    // cache lock during this rebuild get the full last table.
    std::lock_guard<std::mutex> held(previousLock);
    prevPdMap = pdMap;
  }
  // The swap empties pdMap and keeps its old contents in known, which serves as the source of
  // retry counters and fallback records. Controllers that are no longer in ctrlPositionMap are
  // therefore dropped.
  PDMap known;
  known.swap(pdMap);
  for (const auto& entry : ctrlPositionMap) {
    // The drive commands take their controller from this position and not from an argument, so it
    // must be set before the first one is sent. It stays on the last controller walked when the
    // loop ends.
    selectedPosition = static_cast<int32_t>(entry.first);
    // A controller seen for the first time gets an empty list here, so its fallback is no drives.
    // The reference stays valid because std::map does not move its elements.
    const std::vector<PD_INFO>& last = known[entry.second];
    // Declared inside the loop so that one controller's connector tables are shared by its drives
    // and never reach the next controller's.
    ConnectorTables tables;
    std::unique_ptr<_MR_PD_LIST> list(new (std::nothrow) _MR_PD_LIST());
    if (!list || GetPDListFunc(list.get(), sizeof *list) != 0) {
      pdMap[entry.second] = last;
      continue;
    }
    uint32_t count = list->count;
    // The count comes from the library and bounds the reads of addr below, so it is cut to the
    // size of that array.
    if (count > QEX_MR_MAX_PD) {
      QEX_LOG_ERROR(TAG, "Controller ID [%u] reports %u drives; only %zu are read.", entry.second, count,
                    QEX_MR_MAX_PD);
      count = QEX_MR_MAX_PD;
    }
    QEX_LOG_DEBUG(TAG, "Number of PD found %d", static_cast<int>(count));
    std::vector<PD_INFO> drives;
    for (uint32_t i = 0; i < count; ++i) {
      uint16_t deviceId = list->addr[i].deviceId;
      PD_INFO record;
      if (buildOnePD(deviceId, entry, known, tables, record)) {
        drives.push_back(record);
        continue;
      }
      // Only the device id is compared here; an unread drive without an earlier record is simply
      // missing from the new list.
      for (const PD_INFO& k : last)
        if (k.deviceId == deviceId) drives.push_back(k);
    }
    pdMap[entry.second] = drives;
  }
}

// Takes the serial number from the drive information and, for SAS drives that have none there,
// asks the drive itself through VPD page 0x80. Three failures in a row stop the asking: the
// counter goes 0, 1, 2, 3 over successive rebuilds, and a drive carrying 3 is not queried until
// resetSerialRetryCount clears it.
void qexStoreLibInterface::populateDiskSerialNumber(PD_INFO& drive, const PDMap& previous, const _MR_PD_INFO& info,
                                                    const std::pair<const uint32_t, uint32_t>& controller) {
  drive.serialNumber = qexStorelibText::compact(info.vendorSpecific, sizeof info.vendorSpecific);
  if (drive.protocol != "SAS" || !drive.serialNumber.empty()) return;
  QEX_LOG_DEBUG(TAG, "No disk S/N available from SCSI Standard Inquiry page. Trying VPD Page 0x80...");
  drive.serialRetryCount = 0;
  // The match is by place alone, because the serial number is the very thing that is missing.
  if (const PD_INFO* old = findPrevious(previous, controller.second, drive, false)) {
    drive.serialRetryCount = old->serialRetryCount;
    if (drive.serialRetryCount > 2) return;
  }
  unsigned char page[VPD_PAGE_LENGTH_UNIT_SERIAL_NUMBER] = {};
  unsigned long length = sizeof page;
  uint32_t status = fireSCSIVPDInquiry(static_cast<int>(drive.deviceId), VPD_PAGE_UNIT_SERIAL_NUMBER, page, length);
  // The first four bytes are the page header, so a usable answer must be longer than that and must
  // name the page that was asked for. This check also keeps length - 4 below from wrapping around.
  if (status == 0 && length > 4 && page[1] == VPD_PAGE_UNIT_SERIAL_NUMBER) {
    // Bytes 2 and 3 hold the serial's length, high byte first. The smaller of that and the bytes
    // received is used: a stated 20 in a 64-byte answer gives min(20, 60) = 20.
    size_t n = std::min<size_t>(static_cast<size_t>(page[2]) << 8 | page[3], length - 4);
    // Leaves at least one zero byte at the end of text.
    n = std::min<size_t>(n, 99);
    char text[100] = {};
    std::memcpy(text, page + 4, n);
    drive.serialNumber = qexStorelibText::compact(text, sizeof text);
    drive.serialRetryCount = 0;
    QEX_LOG_DEBUG(TAG, "Disk S/N from VPD Page 0x80 for disk @ [%d:%d]: [%s]", drive.enclosureDeviceId,
                  drive.slotNumber, qexDeviceText::forLog(drive.serialNumber).c_str());
    return;
  }
  ++drive.serialRetryCount;
  QEX_LOG_DEBUG(TAG, "Unable to retrieve disk S/N from VPD Inquiry Page 0x80 for disk @ [%d:%d]. [%d]",
                drive.enclosureDeviceId, drive.slotNumber, drive.serialRetryCount);
}

// SATA drives are first checked for a signature in log 0xD0; any drive still without a
// manufacturer then gets the vendor field of the drive information. The log read has its own
// counter, which works like the serial one and stops the reads at 3.
void qexStoreLibInterface::setDriveVendorName(const _MR_PD_INFO& info, const PDMap& previous, PD_INFO& drive,
                                              const std::pair<const uint32_t, uint32_t>& controller) {
  if (drive.protocol == "SATA") {
    drive.vendorLogRetryCount = 0;
    // The serial number must match here, so a replacement drive in the same slot starts again at
    // zero.
    const PD_INFO* old = findPrevious(previous, controller.second, drive, true);
    if (old) drive.vendorLogRetryCount = old->vendorLogRetryCount;
    if (!old || drive.vendorLogRetryCount <= 2) {
      char page[512] = {};
      unsigned long length = sizeof page;
      // At least 28 bytes are needed because the signature occupies bytes 24 to 27.
      if (!FireATAReadLogExt(static_cast<int>(drive.deviceId), 0xD0, page, &length) || length < 28) {
        ++drive.vendorLogRetryCount;
        QEX_LOG_DEBUG(TAG, "Could not retrieve VPD Page D0 [%d]", drive.vendorLogRetryCount);
      } else {
        if (std::memcmp(page + 24, "VQD0", 4) == 0) drive.manufacturer = "OZR";
        // An answered read clears the counter even without the signature, since only unanswered
        // reads count towards the limit.
        drive.vendorLogRetryCount = 0;
      }
    }
  }
  if (!drive.manufacturer.empty()) return;
  drive.manufacturer = qexStorelibText::compact(info.vendorId, sizeof info.vendorId);
  if (drive.manufacturer.empty())
    QEX_LOG_DEBUG(TAG, "Could not retrieve Vendor information for Physical Drive[SerialNumber : %s]in slot : %d",
                  qexDeviceText::forLog(drive.serialNumber).c_str(), drive.slotNumber);
}

// Reads one 512-byte sector of an ATA log through the SCSI pass-through. On entry length holds the
// room in buffer, on success the bytes copied, and on failure 0.
bool qexStoreLibInterface::FireATAReadLogExt(int deviceId, int logAddress, char* buffer, unsigned long* length) {
  // An ATA PASS-THROUGH (16) command carrying READ LOG EXT (0x2F) in byte 14; byte 6 asks for one
  // sector and byte 8 holds the log address.
  const uint8_t cdb[16] = {0x85, 0x08, 0x0E, 0, 0, 0, 0x01, 0, static_cast<uint8_t>(logAddress), 0, 0, 0, 0, 0,
                           0x2F, 0};
  std::vector<uint8_t> record = passThruRecord(deviceId, 16, cdb, 512);
  // This must be send and not issue, which would zero the frame just built. The library writes its
  // answer into the same record.
  uint32_t rc = send(qexStorelib::TYPE_PASSTHRU, qexStorelib::PASSTHRU_SCSI, record.data(),
                     static_cast<uint32_t>(record.size()), static_cast<uint16_t>(deviceId));
  _SL_SCSI_PASSTHRU_T frame;
  // The frame is copied out because the byte vector promises no alignment for the struct.
  std::memcpy(&frame, record.data(), sizeof frame);
  bool overUnder = rc == qexStorelib::STATUS_DATA_OVERRUN || rc == qexStorelib::STATUS_DATA_UNDERRUN;
  // An overrun or underrun only says that the transfer size differed from the request, so with a
  // SCSI status of 0 the data is still used.
  if (rc != 0 && !(overUnder && frame.scsiStatus == 0)) {
    QEX_LOG_DEBUG(TAG, "ProcessLibCommandCall failed!! retVal 0x%x", rc);
    *length = 0;
    return false;
  }
  QEX_LOG_DEBUG(TAG, "Returned SCSI status for the command : 0x%x", frame.scsiStatus);
  QEX_LOG_DEBUG(TAG, "ProcessLibCommandCall retVal 0x%x (%s)", rc,
                rc == qexStorelib::STATUS_DATA_OVERRUN    ? "SCSI DATA OVERRUN"
                : rc == qexStorelib::STATUS_DATA_UNDERRUN ? "SCSI DATA UNDERRUN"
                                                          : "SUCCESS");
  uint32_t count = transferred(frame, 512);
  const uint8_t* data = record.data() + PASSTHRU_HEADER;
  // The log must repeat its own address in byte 1; the count test makes sure that this byte was
  // really transferred.
  if (count > 1 && data[1] == static_cast<uint8_t>(logAddress)) {
    unsigned long n = std::min<unsigned long>(count, *length);
    std::memcpy(buffer, data, n);
    *length = n;
    return true;
  }
  QEX_LOG_DEBUG(TAG, "SCSI command failed to retrieve log page D0");
  *length = 0;
  return false;
}

// Sends an INQUIRY for one VPD page and returns 0 on success, otherwise the library status, the
// SCSI status or 0xFFFFFFFF when memory runs out. A library or memory failure leaves length at its
// input value, so callers must look at the result before trusting length.
uint32_t qexStoreLibInterface::fireSCSIVPDInquiry(int deviceId, int pageCode, unsigned char* buffer,
                                                  unsigned long& length) {
  // The allocation length in the command has 16 bits, sent high byte first: 64 becomes 0x00, 0x40.
  // A larger request is cut to 65535.
  uint32_t n = static_cast<uint32_t>(std::min<unsigned long>(length, 65535));
  const uint8_t cdb[6] = {0x12, 0x01, static_cast<uint8_t>(pageCode), static_cast<uint8_t>(n >> 8),
                          static_cast<uint8_t>(n & 0xFF), 0};
  std::vector<uint8_t> record;
  try {
    record = passThruRecord(deviceId, 6, cdb, n);
  } catch (const std::bad_alloc&) {
    QEX_LOG_DEBUG(TAG, "Out of memory for SCSI VPD inquiry!");
    return 0xFFFFFFFF;
  }
  uint32_t rc = send(qexStorelib::TYPE_PASSTHRU, qexStorelib::PASSTHRU_SCSI, record.data(),
                     static_cast<uint32_t>(record.size()), static_cast<uint16_t>(deviceId));
  if (rc != 0) {
    QEX_LOG_DEBUG(TAG, "ProcessLibCommandCall failed!! retVal 0x%X\n", rc);
    return rc;
  }
  _SL_SCSI_PASSTHRU_T frame;
  std::memcpy(&frame, record.data(), sizeof frame);
  if (frame.scsiStatus != SCSI_STATUS_SUCCESS) {
    QEX_LOG_DEBUG(TAG, "ProcessLibCommandCall completed with SCSI status [0x%X].\n", frame.scsiStatus);
    length = 0;
    return frame.scsiStatus;
  }
  uint32_t count = transferred(frame, n);
  std::memcpy(buffer, record.data() + PASSTHRU_HEADER, count);
  length = count;
  return 0;
}

// Lets the next rebuild query the drive's serial page again: the change is made in pdMap, which
// buildPDInfo then uses as its source of earlier counters. It takes the cache lock, so it must not
// be called with that lock held. Unknown controllers and drives are ignored.
void qexStoreLibInterface::resetSerialRetryCount(uint32_t controllerId, uint16_t deviceId) {
  std::lock_guard<std::mutex> held(cache_lock);
  auto list = pdMap.find(controllerId);
  if (list == pdMap.end()) return;
  for (PD_INFO& drive : list->second) {
    if (drive.deviceId != deviceId) continue;
    drive.serialRetryCount = 0;
    return;
  }
}
