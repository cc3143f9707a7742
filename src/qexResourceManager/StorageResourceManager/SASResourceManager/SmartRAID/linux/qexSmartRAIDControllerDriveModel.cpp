// The SmartRAID drive's model (the library's, or the one in its ATA IDENTIFY
// DEVICE data) and its manufacturer ("OZR" for the platform maker's drives,
// else the library's vendor ID).
#include <cstring>

#include "qexLog.h"
#include "qexSmartRAIDController.h"
#include "qexSmartRAIDPassThrough.h"
#include "qexStorageCoreInterface.h"
#include "qexStorageHelpers.h"
#include "qexStorageTables.h"
#include "qexTrimWhitespace.h"

namespace {

// Settles two text fields of a drive record that other code has begun to fill. The model comes
// first, from ATA IDENTIFY data or the library's own text, and the choice between them is kept in
// the drive's preference. The manufacturer step then reads that model and the protocol from the
// same record, so both must be set before it runs. Commands to the drive go through a pass-through
// object that is checked for buffers, sent, then checked for SCSI status.
constexpr const char* kTag = "STOR_SR";
constexpr uint32_t kModelEndByte = 93;  // IDENTIFY word 46, last byte of the model

qexStorageCoreInterface* sci() { return qexStorageCoreInterface::getInstance(); }

// Exact, case-sensitive match. An empty model is turned away first, so it cannot match a row whose
// model is empty.
bool isTableModel(const std::string& model) {
  if (model.empty()) return false;
  for (uint64_t row = 0; row < MAX_STORAGE_DRIVE_LIST; row++)
    if (model == gStorageDriveList[row].model) return true;
  return false;
}

}  // namespace

bool qexSmartRAIDController::ataModelOf(const unsigned char* data, uint32_t length, std::string& model) {
  // Words 27 to 46 are bytes 54 to 93, so 94 bytes is the shortest data accepted. On false the
  // caller's model is left as it was.
  if (data == nullptr || length <= kModelEndByte) return false;
  char text[256] = {};
  get_ata_string(text, data, 27, 20);
  model = trim_surrounding_whitespace(text);
  return true;
}

// An undecided drive has both sources read and the longer model wins. A drive set to TRUE reads
// just the library's text. One set to FALSE reads ATA data and turns to the library only when that
// gives no model.
void qexSmartRAIDController::discoverPhysicalDiskModel(SCI_CONTROLLER_METADATA* metadata, qexDiskInfo& drive,
                                                       uint16_t index) {
  const char* sn = metadata->serialNumber.c_str();
  const char* lib = metadata->pciLocation.c_str();
  TRISTATE_BOOL preference = drive.getPreferSCModelNumber();
  uint32_t info = 0;
  bool haveAta = false, haveSc = false;
  std::string ataModel, scModel;
  if (preference != TRISTATE_TRUE) {
    info = sci()->SA_GetPhysicalDriveBasicInfo(metadata->cda, index);
    // The same bit that marks a drive as SATA in discoverPhysicalDiskAttributes; other drives get
    // no IDENTIFY command.
    if (info & 0x2) {
      unsigned char* data = nullptr;
      uint32_t length = 0;
      int32_t result = issueATAIdentifyDevice(metadata, index, data, length);
      if (result < 0) {
        QEX_LOG_DEBUG(kTag, "Failed to retrieve ATA IDENTIFY DEVICE data! (%d)", result);
      } else {
        haveAta = ataModelOf(data, length, ataModel);
        if (haveAta)
          QEX_LOG_DEBUG(kTag, "SmartRAID controller [%s] @ [%s]: PD [%d]: ATA Identify Device Model: [%s]", sn, lib,
                        index, ataModel.c_str());
        // ataModel holds its own copy of the text by now. On the failure branch data is still
        // null, so there is nothing to free.
        sci()->_SA_free(data, __FILE__, __LINE__);
      }
    }
  }
  if (preference != TRISTATE_FALSE || !haveAta) {
    char text[49] = {};
    if (sci()->SA_GetPhysicalDriveModel(metadata->cda, index, text, sizeof text) == nullptr) {
      QEX_LOG_DEBUG(kTag, "SmartRAID controller [%s] @ [%s]: PD %d: Unable to determine disk model directly.", sn, lib,
                    index);
    } else {
      text[sizeof text - 1] = '\0';
      haveSc = true;
      // The first 8 characters are not part of the model: "ABCDEFGHXY100" gives "XY100". A text of
      // 8 characters or fewer gives an empty model, which still counts as an answer.
      scModel = std::strlen(text) > 8 ? trim_surrounding_whitespace(text + 8) : "";
    }
  }
  if (preference == TRISTATE_UNDECIDED) {
    preference = TRISTATE_TRUE;
    // ATA must be strictly longer: 16 characters against 12 picks ATA, while 16 against 16 stays
    // with the library.
    if ((info & 0x2) && ataModel.size() > scModel.size()) {
      QEX_LOG_DEBUG(kTag, "SmartRAID controller [%s] @ [%s]: PD [%d]: Preferring model number from ATA IDENTIFY DEVICE [%s] over SC [%s].",
                    sn, lib, index, ataModel.c_str(), scModel.c_str());
      preference = TRISTATE_FALSE;
    }
    drive.setPreferSCModelNumber(preference);
  }
  if (haveSc && preference == TRISTATE_TRUE)
    drive.setModel(scModel);
  else if (preference == TRISTATE_FALSE && haveAta)
    drive.setModel(ataModel);
  else if (preference == TRISTATE_FALSE && haveSc)
    drive.setModel(scModel);
}

int32_t qexSmartRAIDController::issueATAIdentifyDevice(SCI_CONTROLLER_METADATA* metadata, uint16_t index,
                                                       unsigned char*& buffer, uint32_t& length) {
  const char* sn = metadata->serialNumber.c_str();
  const char* lib = metadata->pciLocation.c_str();
  if (sci()->SA_CanSendPhysicalDeviceSCSICommand(metadata->cda, index) == 0) {
    QEX_LOG_DEBUG(kTag, "SmartRAID controller [%s] @ [%s]: PD [%d]: Cannot send ATA IDENTIFY DEVICE to drive.", sn, lib,
                  index);
    return -1;
  }
  // A null buffer is passed with length 0, so the caller's length has no meaning in that case.
  qexSmartRAIDPassThrough command(qexSmartRAIDPassThrough::IDENTIFY_DEVICE, buffer, buffer ? length : 0);
  if (!command.hasData()) {
    QEX_LOG_DEBUG(kTag, "Out of memory for response data!");
    return -2;
  }
  if (!command.hasSense()) {
    QEX_LOG_DEBUG(kTag, "Out of memory for sense data!");
    return -3;
  }
  if (command.send(metadata->cda, index) == 0) {
    QEX_LOG_DEBUG(kTag, "SmartRAID controller [%s] @ [%s]: Failed to execute ATA IDENTIFY DEVICE on PD [%d].", sn, lib,
                  index);
    return -4;
  }
  // A command can be sent and still be refused by the drive, so the SCSI status is tested apart
  // from the result of send.
  if (command.scsiStatus() != 0) {
    QEX_LOG_DEBUG(kTag, "SmartRAID controller [%s] @ [%s]: PD [%d]: ATA IDENTIFY DEVICE pass-thru completed with SCSI status [%d]",
                  sn, lib, index, command.scsiStatus());
    return -5;
  }
  // Both outputs are written only on success; after an error the caller still has the pointer and
  // length it passed in.
  length = command.length();
  buffer = command.takeData();
  return 0;
}

// Tries the model table, then a log page for SATA drives, then whatever manufacturer the record
// already has, and last the library's vendor ID. A failed log read is only logged, and the later
// steps still run.
void qexSmartRAIDController::discoverPhysicalDiskManufacturer(SCI_CONTROLLER_METADATA* metadata, uint16_t index,
                                                              qexDiskInfo& drive) {
  if (isTableModel(drive.getModel())) {
    drive.setManufacturer("OZR");
    return;
  }
  QEX_LOG_DEBUG(kTag, "SmartRAID controller [%s] @ [%s]: PD [%d]: Disk model [%s] not recognized as OZR model number.",
                metadata->serialNumber.c_str(), metadata->pciLocation.c_str(), index, drive.getModel().c_str());
  if (drive.getProtocol() == "SATA") {
    if (sci()->SA_CanSendPhysicalDeviceSCSICommand(metadata->cda, index) == 0) {
      QEX_LOG_DEBUG(kTag, "Cannot send SCSI command to device %u", index);
    } else {
      qexSmartRAIDPassThrough command(qexSmartRAIDPassThrough::READ_LOG_D0, nullptr, 0);
      if (command.hasData() && command.hasSense()) {
        if (command.send(metadata->cda, index) == 0) {
          QEX_LOG_DEBUG(kTag, "Communication error: failed to send command to device %u", index);
        } else if (command.scsiStatus() == 2) {
          QEX_LOG_DEBUG(kTag, "SCSI command failed with Check Condition");
        } else if (command.length() > 27 && std::memcmp(command.data() + 24, "VQD0", 4) == 0) {
          // The mark is the four bytes at offsets 24 to 27, hence the demand for at least 28 bytes
          // before the compare.
          drive.setManufacturer("OZR");
        }
      }
    }
  }
  if (!drive.getManufacturer().empty()) return;
  // Eight characters and a terminator.
  char vendor[9] = {};
  if (sci()->SA_GetPhysicalDriveVendorID(metadata->cda, index, vendor, sizeof vendor) == nullptr) {
    QEX_LOG_DEBUG(kTag, "SmartRAID controller [%s] @ [%s]: PD %d: Failed to fetch disk Manufacturer information.",
                  metadata->serialNumber.c_str(), metadata->pciLocation.c_str(), index);
    return;
  }
  vendor[sizeof vendor - 1] = '\0';
  drive.setManufacturer(vendor);
}
