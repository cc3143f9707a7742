// Keeps the drive list of the chipset's SATA RAID controller in step from
// one discovery to the next: a drive is followed by its bay (location or
// slot) or its SCSI link, keeps the attributes a later reading may lack,
// and raises drive events when it went away, appeared or was replaced.
#include <cstdio>
#include <vector>

#include "qexLewisburgSATARAIDController.h"
#include "qexLog.h"
#include "qexStorageNotifier.h"

namespace {

constexpr const char* kTag = "STOR_LB";
constexpr const char* kInvalidLocation = "FFFFFFFFFFFFFFFF";

bool usableLocation(const qexDiskInfo& d) {
  return !d.getPhysicalLocation().empty() && d.getPhysicalLocation() != kInvalidLocation;
}
bool usableSlot(const qexDiskInfo& d) { return d.getSlot() != "-1"; }
bool usableLink(const qexDiskInfo& d) { return !d.getOSSCSILink().empty(); }

// Whether candidate c is where earlier drive p was, or is p by its link.
bool follows(const qexDiskInfo& p, const qexDiskInfo& c) {
  return (usableLocation(p) && p.getPhysicalLocation() == c.getPhysicalLocation()) ||
         (usableSlot(p) && p.getSlot() == c.getSlot()) || (usableLink(p) && p.getOSSCSILink() == c.getOSSCSILink());
}

// Whether earlier drive p sat in the bay of drive n (links not compared).
bool samePlace(const qexDiskInfo& n, const qexDiskInfo& p) {
  return (usableLocation(n) && p.getPhysicalLocation() == n.getPhysicalLocation()) ||
         (usableSlot(n) && p.getSlot() == n.getSlot());
}

void markOffline(qexDiskInfo& d) {
  d.setState(QEX_STATE_OFFLINE);
  d.setHealth(QEX_HEALTH_CRITICAL);
}

std::string serialChangeText(const std::string& now, const std::string& before) {
  char text[256];
  snprintf(text, sizeof text,
           "Detected change in disk serial number (Current serial number: %s; Last known serial number: %s).",
           now.c_str(), before.c_str());
  return text;
}

std::string offlineText(const std::string& link) {
  char text[256];
  snprintf(text, sizeof text, "Disk (SCSI link: %s) detected to be offline in the current discovery cycle.",
           link.c_str());
  return text;
}

bool partOf(const std::string& now, const std::string& before) {
  return now != before && before.find(now) != std::string::npos;
}

// Attributes of the same drive that this reading lacks come from the
// earlier one; true when what remains differs.
bool carryOver(qexDiskInfo& n, const qexDiskInfo& p) {
  if (n.getSerialNumber().empty()) n.setSerialNumber(p.getSerialNumber());
  if (n.getPartNumber().empty()) n.setPartNumber(p.getPartNumber());
  if (n.getModel().empty() || partOf(n.getModel(), p.getModel())) n.setModel(p.getModel());
  if (n.getCapacityBytes() == 0) n.setCapacityBytes(p.getCapacityBytes());
  const std::string protocol = n.getProtocol();
  if (protocol.empty() || protocol == "ATA" || protocol == "0xf") n.setProtocol(p.getProtocol());
  if (n.getMediaType().empty()) n.setMediaType(p.getMediaType());
  if (n.getRevision().empty() || partOf(n.getRevision(), p.getRevision())) n.setRevision(p.getRevision());
  if (n.getOSDeviceName().empty()) n.setOSDeviceName(p.getOSDeviceName());
  n.setIfTempPageSupported(p.getIfTempPageSupported());
  n.setIfSSDWearPageSupported(p.getIfSSDWearPageSupported());
  return n.getProtocol() != p.getProtocol() || n.getRevision() != p.getRevision() ||
         n.getMediaType() != p.getMediaType() || n.getModel() != p.getModel() ||
         n.getPartNumber() != p.getPartNumber() || n.getCapacityBytes() != p.getCapacityBytes();
}

}  // namespace

void qexLewisburgSATARAIDController::reconcilePrevious(qexDiskInfo& p, size_t i, bool events) {
  if (!usableLocation(p) && !usableSlot(p) && !usableLink(p)) {
    QEX_LOG_DEBUG(kTag, "Skipping disk @ index %zu due to invalid location info and SCSI link. [%s, %s]", i,
                  p.getPhysicalLocation().c_str(), p.getSlot().c_str());
    return;
  }
  qexDiskInfo* n = nullptr;
  for (auto& c : physicalDrives)
    if (follows(p, c)) {
      n = &c;
      break;
    }
  if (n == nullptr) {
    qexDiskInfo gone = p;
    QEX_LOG_DEBUG(kTag, "%s - %s: Disk detected as offline in the current discovery cycle.",
                  gone.getOSSCSILink().c_str(), gone.getPhysicalLocation().c_str());
    gone.setEventInfoString(offlineText(gone.getOSSCSILink()));
    markOffline(gone);
    qexStorageNotifier::sendInventorytToRMCOnCacheBuild();
    if (events) generateEventOnStatusChange(&gone, &p);
    return;
  }
  const std::string serial = n->getSerialNumber();
  if (serial.empty() && !p.getSerialNumber().empty()) {
    // No serial number read is no reading of the drive: the bay keeps its
    // last record and the next cycle compares again.
    QEX_LOG_DEBUG(kTag, "%s - %s: Serial number of disk %s not read in this cycle; keeping its last record.",
                  n->getOSSCSILink().c_str(), n->getPhysicalLocation().c_str(), p.getSerialNumber().c_str());
    // The record keeps this reading's descriptor, which the walk closes.
    const int descriptor = n->getOSSGHandle();
    *n = p;
    n->setOSSGHandle(descriptor);
    statusRefreshed[static_cast<size_t>(n - physicalDrives.data())] = true;
    return;
  }
  if (!serial.empty() && serial != p.getSerialNumber()) qexStorageNotifier::sendInventorytToRMCOnCacheBuild();
  if (events && serial != p.getSerialNumber()) {
    // The drive that left is reported against its last record, before that
    // record is marked as gone for the comparison with its successor.
    qexDiskInfo departed = p;
    departed.setEventInfoString(serialChangeText(serial, p.getSerialNumber()));
    markOffline(departed);
    generateEventOnStatusChange(&departed, &p);
    markOffline(p);
    n->setEventInfoString("");
  }
  if (serial.empty() || serial == p.getSerialNumber()) {
    if (carryOver(*n, p)) {
      QEX_LOG_DEBUG(kTag, "%s - %s: Detected change in inventory attributes. Updated inventory will be pushed to RMC.",
                    n->getOSSCSILink().c_str(), n->getPhysicalLocation().c_str());
      qexStorageNotifier::sendInventorytToRMCOnCacheBuild();
    }
  }
  if (n->getSlot() == "-1") n->setSlot(p.getSlot());
  if (!usableLocation(*n)) n->setPhysicalLocation(p.getPhysicalLocation());
  discoverPhysicalDiskStatus(*n);
  statusRefreshed[static_cast<size_t>(n - physicalDrives.data())] = true;
  if (events) generateEventOnStatusChange(n, &p);
}

void qexLewisburgSATARAIDController::reconcileCurrent(qexDiskInfo& n, size_t j, bool events) {
  if (!usableLocation(n) && !usableSlot(n)) {
    QEX_LOG_DEBUG(kTag, "Skipping disk @ index %zu due to invalid location info. [%s, %s]", j,
                  n.getPhysicalLocation().c_str(), n.getSlot().c_str());
    // Not followed from cycle to cycle, but its inventory shows its status.
    if (!statusRefreshed[j]) discoverPhysicalDiskStatus(n);
    return;
  }
  for (const auto& p : previousPhysicalDrives)
    if (samePlace(n, p)) return;
  discoverPhysicalDiskStatus(n);
  qexStorageNotifier::sendInventorytToRMCOnCacheBuild();
  if (!events) return;
  qexDiskInfo empty = n;
  QEX_LOG_DEBUG(kTag, "%s - %s: Detected new disk at previously-empty location in current discovery cycle.",
                empty.getOSSCSILink().c_str(), empty.getPhysicalLocation().c_str());
  markOffline(empty);
  generateEventOnStatusChange(&n, &empty);
}

void qexLewisburgSATARAIDController::synchronizePhysicalDrivesInventory() {
  std::lock_guard<std::recursive_mutex> guard(controllerMutex);
  const bool events = (eventFlags & (QEX_EVENTS_ENABLED | QEX_EVENTS_DRIVES_BY_CLASS)) == QEX_EVENTS_ENABLED;
  statusRefreshed.assign(physicalDrives.size(), false);
  for (size_t i = 0; i < previousPhysicalDrives.size(); i++) reconcilePrevious(previousPhysicalDrives[i], i, events);
  for (size_t j = 0; j < physicalDrives.size(); j++) reconcileCurrent(physicalDrives[j], j, events);
  previousPhysicalDrives = physicalDrives;
}
