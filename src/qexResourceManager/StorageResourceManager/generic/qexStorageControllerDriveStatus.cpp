// Status and manufacturer of a drive the operating system sees directly:
// serial-number check, Informational Exceptions (SAS) or SMART error log
// (SATA), SSD wear and temperature against the drive's maximum.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "qexStorageNotifier.h"
#include "qexLog.h"
#include "qexPassThrough.h"
#include "qexStorageController.h"
#include "qexTrimWhitespace.h"
#include "qexUtils.h"
#include "scsi_info.h"

namespace {

constexpr const char* kTag = "STOR_CTLR";
constexpr int kWearThreshold = 95;
// What get_sas_ssd_wear gives when page 11h does not hold the indicator.
constexpr int kSasWearUnread = 255;

bool pageMissing(int rc) { return rc == SCSI_INFO_ILLEGAL_REQUEST || rc == SCSI_INFO_ABORTED; }

void setStatus(qexDiskInfo& d, QEX_RESOURCE_STATE state, QEX_RESOURCE_HEALTH health, const std::string& text) {
  d.setState(state);
  d.setHealth(health);
  d.setEventInfoString(text);
}

// Takes a C text allocated by the query library.
std::string take(char* text) {
  if (text == nullptr) return "";
  std::string s = text;
  free(text);
  return s;
}

// A heap copy trimmed as the discovery trims texts.
std::string trimmed(std::string text) {
  std::string buf = text;
  return trim_surrounding_whitespace(&buf[0]);
}

// The drive's descriptor for one status query: the one the discovery keeps
// open, else one opened here and closed again when the query ends.
class DriveHandle {
 public:
  explicit DriveHandle(qexDiskInfo& d) : fd_(d.getOSSGHandle()) {}
  ~DriveHandle() {
    if (owned_) qex_device_close(fd_);
  }
  DriveHandle(const DriveHandle&) = delete;
  DriveHandle& operator=(const DriveHandle&) = delete;

  // False with the drive's status set when no descriptor can be had.
  bool open(qexDiskInfo& d) {
    if (fd_ >= 0) return true;
    const std::string link = d.getOSSCSILink();
    std::string name = take(get_ScsiGeneric(link.c_str()));
    if (name.empty()) {
      QEX_LOG_DEBUG(kTag, "%s: Unable to find scsi generic device. Marking disk as offline.", link.c_str());
      setStatus(d, QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL,
                "SCSI generic device for SCSI link " + link + " not available.");
      return false;
    }
    std::string path = "/dev/" + name;
    fd_ = qex_device_open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd_ >= 0) {
      owned_ = true;
      return true;
    }
    refuse(d, link, path, errno);
    return false;
  }
  int fd() const { return fd_; }

 private:
  static void refuse(qexDiskInfo& d, const std::string& link, const std::string& path, int err) {
    bool gone = err == ENODEV || err == ENXIO;
    if (gone)
      QEX_LOG_DEBUG(kTag, "%s: Unable to open %s: (%d %d). Marking disk as offline.", link.c_str(), path.c_str(), -1, err);
    else
      QEX_LOG_DEBUG(kTag, "%s: Unable to open %s: (%d %d). Marking disk as failed.", link.c_str(), path.c_str(), -1, err);
    setStatus(d, gone ? QEX_STATE_OFFLINE : QEX_STATE_FAILED, QEX_HEALTH_CRITICAL,
              "Unable to open SCSI generic device " + path + " (SCSI link: " + link +
                  "). Error number: " + std::to_string(err) + ".");
    qexStorageNotifier::invalidateInventoryCache();
  }
  int fd_;
  bool owned_ = false;
};

// The values a status decision is made from.
struct Health {
  int value = -1;  // errors logged (SATA) or (ASC << 8) + ASCQ (SAS); negative: not read
  int wear = -1;
  int current = -1, maximum = -1;
  bool tempsRead = false;
};

void decide(qexDiskInfo& d, const Health& h, const char* unreadText) {
  if (h.value < 0) return setStatus(d, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL, unreadText);
  bool hot = h.tempsRead && h.current > h.maximum;
  if (h.value == 0 && h.wear < kWearThreshold && !hot) return setStatus(d, QEX_STATE_RUNNING, QEX_HEALTH_OK, "");
  std::string text = "[SSD Wear percentage (" + std::to_string(h.wear) + "); Threshold (95)], ";
  if (h.tempsRead)
    text += "[Current Temp (" + std::to_string(h.current) + " C); Max Operating Temperature (" +
            std::to_string(h.maximum) + " C)], ";
  text += "[" + std::to_string(h.value) +
          " errors reported in Summary SMART error log / Informational Exceptions log page.]";
  setStatus(d, QEX_STATE_PREDICTIVE_FAILURE, QEX_HEALTH_WARNING, text);
}

void logStatus(const char* kind, const qexDiskInfo& d, const Health& h) {
  QEX_LOG_DEBUG(kTag, "%s: %s Disk Status: %s %s [S=%s; H=%s] (H=%d, T=%d, M=%d, W=%d)", d.getOSSCSILink().c_str(),
                kind, d.getOSDeviceName().c_str(), d.getMediaType().c_str(),
                qexStatusInfo::stateName(d.getState()).c_str(), qexStatusInfo::healthName(d.getHealth()).c_str(),
                h.value, h.current, h.maximum, h.wear);
}

void ataWear(qexDiskInfo& d, int fd, Health& h) {
  if (d.getMediaType() != "SSD") return;
  QEX_LOG_DEBUG(kTag, "diskInfo.getIfSSDWearPageSupported() is %d", d.getIfSSDWearPageSupported() ? 1 : 0);
  if (!d.getIfSSDWearPageSupported()) return;
  h.wear = get_sata_ssd_wear(fd);
  if (pageMissing(h.wear)) {
    QEX_LOG_WARNING(kTag, "%s: The SSD Statistics Page(07h) is not supported by Device Statistics Log(04h)",
                    d.getOSSCSILink().c_str());
    d.setIfSSDWearPageSupported(false);
  } else if (h.wear < 0) {
    QEX_LOG_DEBUG(kTag, "%s: Failed to determine ATA SSD wear [%d].", d.getOSSCSILink().c_str(), h.wear);
  }
}

void ataTemperature(qexDiskInfo& d, int fd, Health& h) {
  if (!(d.getATAMajorRevision() & 0xFE00) || !d.getIfTempPageSupported()) return;
  const std::string link = d.getOSSCSILink();
  char* raw = nullptr;
  size_t length = 0;
  int rc = get_sata_temp(fd, &raw, &length);
  std::unique_ptr<char, decltype(&free)> page(raw, &free);
  if (pageMissing(rc)) {
    QEX_LOG_WARNING(kTag, "%s: The Temperature Statistics Page(05h) is not supported by Device Statistics Log(04h)",
                    link.c_str());
    d.setIfTempPageSupported(false);
    return;
  }
  if (rc != 0 || raw == nullptr) {
    QEX_LOG_DEBUG(kTag, "%s: Failed to retrieve ATA temp. (%d)", link.c_str(), rc);
    return;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(raw);
  if (length > 95)
    QEX_LOG_DEBUG(kTag, "%s: ATA Temperature Info: [Rev=0x%02x%02x, Page=0x%02x, CT=0x%02x, Flags=0x%02x, MT=0x%02x, Flags=0x%02x]",
                  link.c_str(), p[1], p[0], p[2], p[8], p[15], p[88], p[95]);
  int current = -1, maximum = -1;
  if (sata_parse_current(p, length, &current) && sata_parse_mcot(p, length, &maximum)) {
    h.current = current;
    h.maximum = maximum;
    h.tempsRead = true;
  } else {
    QEX_LOG_DEBUG(kTag, "%s: Failed to read ATA temp values from log page. ", link.c_str());
  }
}

void ataStatus(qexDiskInfo& d, int fd) {
  Health h;
  ataWear(d, fd, h);
  ataTemperature(d, fd, h);
  h.value = get_sata_health(fd);
  decide(d, h, "Failed to read Summary SMART Error Log from disk drive.");
  logStatus("ATA", d, h);
}

void sasStatus(qexDiskInfo& d, int fd) {
  Health h;
  const std::string link = d.getOSSCSILink();
  if (d.getMediaType() == "SSD") {
    h.wear = get_sas_ssd_wear(fd);
    if (h.wear < 0 || h.wear == kSasWearUnread)
      QEX_LOG_DEBUG(kTag, "%s: Failed to determine SAS SSD wear [%d].", link.c_str(), h.wear);
    if (h.wear == kSasWearUnread) h.wear = -1;
  }
  std::unique_ptr<unsigned char, decltype(&free)> page(get_sas_temp(fd), &free);
  if (page) {
    h.current = sas_parse_current(page.get());
    // A current temperature of FFh is no reading, and without a reference
    // temperature there is no maximum to judge against.
    if (sas_current_available(page.get()) && sas_has_reference(page.get())) {
      h.maximum = sas_parse_mcot(page.get());
      h.tempsRead = true;
    }
  } else {
    QEX_LOG_DEBUG(kTag, "%s: Failed to determine SAS temp. Looking up unit temp.", link.c_str());
    h.current = get_unit_temp(fd);
  }
  h.value = get_sas_health(fd);
  decide(d, h, "Failed to read Informational Exceptions log page from disk drive.");
  logStatus("SAS", d, h);
}

// True when the drive's VPD page 0x80 now gives another text than the walk
// read from it; its status then says so. The page is compared with itself,
// not with the reported serial number, which IDENTIFY DEVICE may have given:
// a drive whose two sources differ has not changed. Without a page at the
// walk there is nothing to compare with.
bool serialChanged(qexDriveTextMemo& texts, qexDiskInfo& d) {
  const std::string link = d.getOSSCSILink();
  std::optional<std::string> raw = texts.serialPage(link);
  if (!raw) return false;
  QEX_LOG_DEBUG(kTag, "%s: Disk serialnum from sysfs VPD page 80: %s", link.c_str(), raw->c_str());
  std::string serial = trimmed(*raw);
  const std::optional<std::string>& known = d.getSerialPageText();
  if (!known || serial == *known) return false;
  QEX_LOG_DEBUG(kTag, "%s: Detected change in disk serial number: [%s, %s].", link.c_str(), serial.c_str(),
                d.getSerialNumber().c_str());
  setStatus(d, QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL,
            "Detected change in disk serial number (Current serial number: " + serial +
                "; Last known serial number: " + d.getSerialNumber() + ").");
  qexStorageNotifier::invalidateInventoryCache();
  return true;
}

}  // namespace

int32_t qexStorageController::discoverPhysicalDiskStatus(qexDiskInfo& disk) {
  DriveHandle handle(disk);
  if (!handle.open(disk) || serialChanged(driveTexts, disk)) return 0;
  const std::string protocol = disk.getProtocol();
  if (protocol == "SATA" || protocol == "ATA") {
    ataStatus(disk, handle.fd());
  } else if (protocol == "SAS") {
    sasStatus(disk, handle.fd());
  } else if (protocol.empty()) {
    setStatus(disk, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL, "Unable to determine the transport protocol of the disk drive.");
  } else {
    QEX_LOG_DEBUG(kTag, "%s: Unknown disk protocol [%s]", disk.getOSSCSILink().c_str(), protocol.c_str());
    setStatus(disk, QEX_STATE_UNKNOWN, QEX_HEALTH_UNKNOWN,
              "Unknown transport protocol (" + protocol + ") for disk drive. (SCSI link: " + disk.getOSSCSILink() + ")");
  }
  return 0;
}

void qexStorageController::discoverPhysicalDiskManufacturer(qexDiskInfo disk, std::string& manufacturer) {
  const std::string link = disk.getOSSCSILink();
  std::optional<std::string> text = driveTexts.vendor(link);
  if (text) {
    std::string vendor = *text;
    if (vendor.find("ATA") != std::string::npos) {
      unsigned char page[512] = {0};
      size_t length = 0;
      if (get_sata_log_vpd_pgD0(disk.getOSSGHandle(), page, &length) == 0 && length >= 28 &&
          std::memcmp(page + 24, "VQD0", 4) == 0)
        manufacturer = "OZR";
    }
    if (manufacturer.empty()) qexUtils::trimLeadingTrailingSpaces(vendor, manufacturer);
  }
  if (manufacturer.empty()) QEX_LOG_DEBUG(kTag, "Unable to fetch manufacturer name for scsi device : %s", link.c_str());
}
