// Drive discovery of a plain host bus adapter: the SCSI devices whose sysfs
// path runs through the adapter, each described from sysfs, inquiry data
// and, for ATA drives, the IDENTIFY DEVICE data.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "qexLog.h"
#include "qexPassThrough.h"
#include "qexPhysLocFactory.h"
#include "qexScsiDeviceList.h"
#include "qexScsiHostPath.h"
#include "qexScsiHostSysfs.h"
#include "qexStorageController.h"
#include "qexStorageHelpers.h"
#include "qexTrimWhitespace.h"
#include "scsi_info.h"

namespace {

constexpr const char* kTag = "STOR_CTLR";
// Used for log texts only; the entries themselves come from qexScsiDeviceList.
constexpr const char* kScsiDevices = "/sys/class/scsi_device/";
// Reported as the physical location when a drive's slot text cannot be read as a number.
constexpr const char* kInvalidLocation = "FFFFFFFFFFFFFFFF";
// IDENTIFY DEVICE words read: texts, SATA capabilities (76), major version
// (80) and nominal media rotation rate (217).
constexpr size_t kIdentifyBytes = 512;
// Word 217 is the last one used and fills bytes 434 and 435, so at least 436 bytes must have
// arrived.
constexpr size_t kIdentifyNeeded = 2 * 217 + 2;

std::string take(char* text) {
  if (text == nullptr) return "";
  std::string s = text;
  free(text);
  return s;
}

std::string trimmed(std::string text) {
  if (text.empty()) return text;
  // The parameter is a copy, so the helper gets a writable buffer. Its result is turned into a
  // std::string before that buffer goes away.
  return trim_surrounding_whitespace(&text[0]);
}

std::string partNumberOf(const std::string& model) {
  std::string buf = model;
  return getDiskPartNumber(&buf[0]);
}

// Words are stored low byte first: bytes 0x20 0x1C give 0x1C20.
uint16_t word(const unsigned char* id, size_t n) { return static_cast<uint16_t>(id[2 * n] | id[2 * n + 1] << 8); }

std::string ataText(const unsigned char* id, uint64_t first, uint64_t count) {
  // Each word holds two characters and one byte is added for the terminator, so the 10 words of a
  // serial number need 21 bytes.
  std::string buf(2 * count + 1, '\0');
  get_ata_string(&buf[0], id, first, count);
  // Passing c_str() drops the unused zero bytes behind the text, which would otherwise stay in the
  // string and stop comparisons from matching.
  return trimmed(buf.c_str());
}

// The sysfs model text, read once per drive and walk; null when there is none.
struct ModelText {
  explicit ModelText(const std::string& entry) : raw(get_DiskModel(entry.c_str())) {}
  ~ModelText() { free(raw); }
  ModelText(const ModelText&) = delete;
  ModelText& operator=(const ModelText&) = delete;
  std::string text() const { return raw != nullptr ? raw : ""; }
  char* raw;
};

// The drive's size in 512-byte sectors: through the block device that the
// block class names for it, else as its own folder lists it.
unsigned long long sectorsOf(const std::string& entry, const qexScsiDeviceList& devices) {
  std::string block = devices.blockNodes().nameOf(entry);
  if (block.empty()) return get_BlockSize(entry.c_str());
  return get_BlockSizeOfNode(entry.c_str(), block.c_str());
}

// Fills the record from sysfs for each drive, ATA ones included. ataIdentity later replaces the
// serial number, revision, model and part number if it gets enough data, so these values are also
// the fallback.
void sysfsTexts(const std::string& entry, const ModelText& model, const qexScsiDeviceList& devices,
                qexDriveTextMemo& texts, qexDiskInfo& d) {
  const char* e = entry.c_str();
  std::optional<std::string> page80 = texts.serialPage(entry);
  std::string serial;
  char* raw = nullptr;
  if (page80) {
    QEX_LOG_DEBUG(kTag, "%s: Disk serialnum from page 80: %s", e, page80->c_str());
    serial = trimmed(*page80);
    // Set only from page 80, not from the inquiry fallback: the later status check compares this
    // text with a fresh read of the same page and skips the comparison when none was stored.
    d.setSerialPageText(serial);
  } else if ((raw = get_unit_sn_from_sysfs_inquiry(e)) != nullptr) {
    QEX_LOG_DEBUG(kTag, "%s: Disk serialnum from inquiry: %s", e, raw);
    serial = trimmed(take(raw));
  }
  if (!serial.empty()) d.setSerialNumber(serial);
  if (model.raw != nullptr) QEX_LOG_DEBUG(kTag, "%s: Disk Model %s", e, model.raw);
  d.setModel(trimmed(model.text()));
  // Derived from the trimmed model, so it has to follow setModel.
  d.setPartNumber(partNumberOf(d.getModel()));
  unsigned long long sectors = sectorsOf(entry, devices);
  // 1953525168 sectors give 1000204886016 bytes. The ULL factor keeps the product in 64 bits.
  d.setCapacityBytes(sectors * 512ULL);
  QEX_LOG_DEBUG(kTag, "%s: Drv size %llu Blocks, %llu bytes", e, sectors, sectors * 512ULL);
  raw = get_sas_DiskRev(e);
  if (raw != nullptr) QEX_LOG_DEBUG(kTag, "%s: SCSI PhyDrvFWRev %s", e, raw);
  d.setRevision(trimmed(take(raw)));
}

void protocolOf(const std::string& entry, qexDriveTextMemo& texts, qexDiskInfo& d, int fd) {
  const char* e = entry.c_str();
  // Compared untrimmed, with the blanks that pad the vendor field to eight characters; a trimmed
  // text would never match. Such a drive skips the transport query below.
  if (texts.vendor(entry).value_or("") == "ATA     ") {
    QEX_LOG_DEBUG(kTag, "%s: Device %s: Found an ATA disk", e, d.getOSDeviceName().c_str());
    d.setProtocol("ATA");
  }
  if (d.getProtocol().empty()) {
    int id = get_scsi_transport_protocol(fd);
    // The bounds protect the table lookup: the identifier is a direct index, and a negative value
    // means that the query failed.
    if (id >= 0 && id <= 15) {
      QEX_LOG_DEBUG(kTag, "%s: Device %s: Protocol %d (%s)", e, d.getOSDeviceName().c_str(), id,
                    SCSI_Protocol_Identifiers[id]);
      d.setProtocol(SCSI_Protocol_Identifiers[id]);
    }
  }
  // A drive of identifier "0xf" keeps that text as its protocol; it is only logged as
  // unidentified.
  if (d.getProtocol().empty() || d.getProtocol() == "0xf") QEX_LOG_DEBUG(kTag, "%s: Unable to identify disk protocol.", e);
}

void mediaFromRate(qexDiskInfo& d, unsigned rate) {
  // Rate 1 stands for a medium that does not rotate, while 0x0401 to 0xFFFE are revolutions per
  // minute: 7200 is 0x1C20 and gives HDD. Other values leave the media type unset.
  if (rate == 1) d.setMediaType("SSD");
  if (rate >= 0x0401 && rate <= 0xFFFE) d.setMediaType("HDD");
}

void ataIdentity(const std::string& entry, qexDiskInfo& d, int fd) {
  unsigned char id[kIdentifyBytes] = {0};
  // Passes the buffer size in and holds the number of bytes received afterwards.
  size_t length = sizeof id;
  if (get_ata_identify_device_info(fd, id, &length) < 0) return;
  if (length < kIdentifyNeeded) {
    QEX_LOG_DEBUG(kTag, "%s: IDENTIFY DEVICE data too short (%zu of %zu bytes); keeping the sysfs texts.",
                  entry.c_str(), length, kIdentifyNeeded);
    return;
  }
  QEX_LOG_DEBUG(kTag, "Gathering inventory from ATA device.");
  // From here on the drive's own data wins over sysfs: words 10 to 19 hold the serial number, 23
  // to 26 the firmware and 27 to 46 the model.
  d.setSerialNumber(ataText(id, 10, 10));
  d.setRevision(ataText(id, 23, 4));
  d.setModel(ataText(id, 27, 20));
  d.setPartNumber(partNumberOf(d.getModel()));
  mediaFromRate(d, word(id, 217));
  // Both 0 and 0xFFFF mean that no SATA capabilities are reported, and the drive stays "ATA".
  // Otherwise the protocol becomes "SATA", which the status query treats alike.
  if (word(id, 76) != 0 && word(id, 76) != 0xFFFF) d.setProtocol("SATA");
  // Kept for the status query, which reads the temperature page only if one of the bits in 0xFE00
  // is set.
  d.setATAMajorRevision(word(id, 80));
  QEX_LOG_DEBUG(kTag, "%s: ATA Info: Serial#=%s FW=%s Model=%s Part#=%s NMRR=0x%X Capability=0x%X ATA_Rev=0x%X [%s]",
                entry.c_str(), d.getSerialNumber().c_str(), d.getRevision().c_str(), d.getModel().c_str(),
                d.getPartNumber().c_str(), word(id, 217), word(id, 76), word(id, 80),
                (word(id, 80) & 0xFE00) ? "ACS-2 or later" : "Non ACS-2");
}

void mediaType(const std::string& entry, qexDiskInfo& d, int fd) {
  // Relies on protocolOf having run. ATA drives take the rotation rate from IDENTIFY DEVICE data
  // and do not fall through to the SCSI query, even if that read fails.
  if (d.getProtocol() == "ATA") return ataIdentity(entry, d, fd);
  int rate = get_scsi_disk_medium_rotation_rate(fd);
  // A failed query is negative and would turn into a huge unsigned number, so it is mapped to 0,
  // which sets no media type.
  mediaFromRate(d, rate < 0 ? 0 : static_cast<unsigned>(rate));
  if (d.getMediaType().empty()) QEX_LOG_DEBUG(kTag, "%s: Unable to determine media type (0x%x).", entry.c_str(), rate);
}

// The SCSI generic node name of the entry: as the SCSI generic class names
// it, else as the entry's own folder lists it; "" when there is none.
std::string genericNameOf(const std::string& entry, const qexScsiDeviceList& devices) {
  std::string name = devices.genericNodes().nameOf(entry);
  return name.empty() ? take(get_ScsiGeneric(entry.c_str())) : name;
}

// The SCSI generic node of the entry, opened; -1 (logged) when there is none.
int openDrive(const std::string& entry, const qexScsiDeviceList& devices, qexDiskInfo& d) {
  std::string name = genericNameOf(entry, devices);
  if (name.empty()) {
    QEX_LOG_DEBUG(kTag, "%s: Failed to get generic device.", entry.c_str());
    return -1;
  }
  d.setOSDeviceName("/dev/" + name);
  int fd = qex_device_open(d.getOSDeviceName().c_str(), O_RDWR | O_NONBLOCK);
  if (fd < 0)
    QEX_LOG_DEBUG(kTag, "%s: Unable to open %s: (%d %d). Skipping device.", entry.c_str(),
                  d.getOSDeviceName().c_str(), fd, errno);
  // Stored even when the open failed: closeDrive tests the sign and leaves a negative descriptor
  // alone.
  d.setOSSGHandle(fd);
  return fd;
}

// Whether the entry is one of this controller's drives, from its link target.
bool hostedHere(qexStorageController& c, const qexScsiDeviceEntry& device, qexDiskInfo& d) {
  const std::string& entry = device.name;
  std::string path = std::string(kScsiDevices) + entry;
  if (!device.linked) {
    QEX_LOG_DEBUG(kTag, "%s: readlink failed! (%d) Skipping device %s.", entry.c_str(), device.linkError, path.c_str());
    return false;
  }
  const std::string& target = device.target;
  QEX_LOG_DEBUG(kTag, "%s: Scsi Link %s  -- buffer %s", entry.c_str(), target.c_str(), path.c_str());
  const std::string pci = c.getPciLocation();
  // The slashes on both sides make the address match as a whole path component, not as part of a
  // longer name.
  if (target.find("/" + pci + "/") == std::string::npos) {
    QEX_LOG_DEBUG(kTag, "%s: Skipping device since it is not hosted by controller at %s.", entry.c_str(), pci.c_str());
    return false;
  }
  QEX_LOG_DEBUG(kTag, "%s: Device is presented by controller 0x%X 0x%X @ [%s]", entry.c_str(), c.getChipsetID(),
                c.getBoardID(), pci.c_str());
  // Gives -1 for a drive whose path has no ATA port.
  d.setATADeviceNumber(qexScsiHostPath::ataNumber(target));
  return true;
}

bool isLogicalVolume(const ModelText& text) {
  std::string model = text.text();
  // Upper-cased first so that "Logical Volume" is found in whatever case the model text uses. The
  // cast is needed because toupper is undefined for negative char values.
  for (auto& ch : model) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  return model.find("LOGICAL VOLUME") != std::string::npos;
}

void locate(qexStorageController& c, const std::string& entry, qexDiskInfo& d) {
  // The slot has to be found first, since the bay number is parsed from it. A slot text that is no
  // number leaves bay at -1 and the invalid location in place.
  c.discoverPhysicalDiskSlotNumber(d);
  std::string location = kInvalidLocation;
  int bay = -1;
  int32_t rc = string_to_int(d.getSlot().c_str(), bay);
  if (rc == 0)
    location = qexPhysLocFactory::getPhysLocInterface()->getPhysLocForChassisDriveSlot(c.getPciLocation(), 1, bay);
  QEX_LOG_DEBUG(kTag, "%s: Disk Device [%s] @ slot [%s] on HBA pciloc=[%s]: phyloc=[%s] (slot=[%d], ret=[%d])",
                entry.c_str(), d.getOSDeviceName().c_str(), d.getSlot().c_str(), c.getPciLocation().c_str(),
                location.c_str(), bay, rc);
  d.setPhysicalLocation(location);
}

// Describes one SCSI device; false when it is not a drive of this controller.
// The drive's descriptor stays open in the record on success.
bool describe(qexStorageController& c, const qexScsiDeviceList& devices, const qexScsiDeviceEntry& device,
              qexDriveTextMemo& texts, qexDiskInfo& d) {
  const std::string& entry = device.name;
  d.setOSSCSILink(entry);
  // The link check comes first, so drives of other controllers are never opened. On the later
  // refusals the descriptor is still open in the record, and the caller has to close it.
  if (!hostedHere(c, device, d) || openDrive(entry, devices, d) < 0) return false;
  ModelText model(entry);
  if (isLogicalVolume(model)) {
    QEX_LOG_INFO(kTag, "%s: Skipping logical drive %s", entry.c_str(), d.getOSDeviceName().c_str());
    return false;
  }
  if (!is_direct_access_block_device(entry.c_str())) {
    QEX_LOG_INFO(kTag, "%s: Skipping since it is not a direct-access block device", entry.c_str());
    return false;
  }
  sysfsTexts(entry, model, devices, texts, d);
  // The order matters: the protocol decides how mediaType asks the drive, and mediaType may still
  // change "ATA" to "SATA".
  protocolOf(entry, texts, d, d.getOSSGHandle());
  mediaType(entry, d, d.getOSSGHandle());
  std::string manufacturer;
  // The record is passed by value, but the copy carries the same descriptor number, so the drive
  // must still be open here.
  c.discoverPhysicalDiskManufacturer(d, manufacturer);
  d.setManufacturer(manufacturer);
  locate(c, entry, d);
  if (!c.validatePhysicalDisk(d)) {
    QEX_LOG_DEBUG(kTag, "%s: Not allowed as physical drive during validation.", entry.c_str());
    return false;
  }
  return true;
}

void closeDrive(qexDiskInfo& d) {
  if (d.getOSSGHandle() >= 0) qex_device_close(d.getOSSGHandle());
  // Reset so that a second call does nothing and a later status query opens the node itself
  // instead of using a closed descriptor.
  d.setOSSGHandle(-1);
}

}  // namespace

int32_t qexStorageController::discoverPhysicalDiskInventory(std::vector<qexDiskInfo>& out) {
  std::lock_guard<std::recursive_mutex> guard(controllerMutex);
  QEX_LOG_DEBUG(kTag, "Gathering disk inventory for controller @ %s [0x%X, 0x%X] [%d].", pciLocation.c_str(),
                chipsetID, boardID, removing.load() ? 1 : 0);
  if (removing.load()) {
    QEX_LOG_DEBUG(kTag, "%s: Return last known PD inventory for removed controller.", pciLocation.c_str());
    // Handed out as stored, including drives marked missing, which the other two paths leave out.
    out = physicalDrives;
    return 0;
  }
  // A shared listing serves one call only: it is taken out of the member here, and a call without
  // a new one makes its own, so an old listing is not used again.
  std::shared_ptr<const qexScsiDeviceList> devices = std::move(scsiDevices);
  scsiDevices.reset();
  if (!devices) devices = std::make_shared<qexScsiDeviceList>();
  if (!devices->listed()) {
    // A listing that fails says nothing about the drives: the last known
    // ones stay, without a comparison or an event, until one works again.
    if (!driveListFailing)
      QEX_LOG_WARNING(kTag, "%s: Unable to list %s (errno %d); keeping the last known drives.", pciLocation.c_str(),
                      kScsiDevices, devices->listError());
    // Remembered across calls so that a lasting failure is warned about once, and its end is
    // logged once.
    driveListFailing = true;
    out.clear();
    for (const auto& d : physicalDrives)
      if (!d.getDeviceMissing()) out.push_back(d);
    return 0;
  }
  if (driveListFailing) QEX_LOG_INFO(kTag, "%s: %s can be listed again.", pciLocation.c_str(), kScsiDevices);
  driveListFailing = false;
  // The last result is set aside before the list is rebuilt, for the comparison with the new
  // drives.
  previousPhysicalDrives = physicalDrives;
  physicalDrives.clear();
  {
    qexDriveTextMemo::Walk walk(driveTexts);
    // Entries come in alphabetical, not numeric order, so 10:0:0:0 is described before 2:0:0:0.
    for (const auto& entry : devices->entries()) {
      qexDiskInfo drive;
      if (describe(*this, *devices, entry, driveTexts, drive))
        physicalDrives.push_back(drive);
      else
        closeDrive(drive);
    }
    // Runs while the accepted drives are still open and inside the scope of the walk, so a status
    // query made from here can use the stored descriptor and the same text memo.
    synchronizePhysicalDrivesInventory();
  }
  // Done before the copies below, so callers get records with descriptor -1 and own nothing that
  // needs closing.
  for (auto& d : physicalDrives) closeDrive(d);
  out.clear();
  // Missing drives stay in physicalDrives for the next comparison but are not reported.
  for (const auto& d : physicalDrives)
    if (!d.getDeviceMissing()) out.push_back(d);
  return 0;
}

void qexStorageController::setScsiDeviceList(std::shared_ptr<const qexScsiDeviceList> devices) {
  std::lock_guard<std::recursive_mutex> guard(controllerMutex);
  // Has to be set before the inventory call that should use it; a second call before then replaces
  // the first listing.
  scsiDevices = std::move(devices);
}
