// System information, platform family and the GeoID map, from SMBIOS.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qexGeoIDDesignation.h"
#include "qexLog.h"
#include "qexUtils.h"
#include "smbiosReader.h"

namespace {

const char kTag[] = "QEX_UTILS";
// Four groups: "r001u02p3i04" splits into 001, 02, 3 and 04. The anchors require the whole GeoID
// to have this form.
const char kFirstLayoutSplit[] = "^r([0-9]{3})u([0-9]{2})p([0-9])i([0-9]{2})$";
// Three groups: "r001i02s03" splits into 001, 02 and 03.
const char kSecondLayoutSplit[] = "^r([0-9]{3})i([0-9]{2})s([0-9]{2})$";

std::string regexErrorText(int code, const regex_t* expression) {
  char text[256];
  regerror(code, expression, text, sizeof text);
  return text;
}

std::string pciAddressKey(unsigned segment, unsigned bus, unsigned devFunc) {
  char key[256];
  // devFunc holds the function in its low three bits and the device above them. Segment 0, bus
  // 0x3b and devFunc 0x1a give "0000:3b:03.2". The digits are lower case and zero-padded, and
  // getGeoIDStr matches this text exactly.
  std::snprintf(key, sizeof key, "%04x:%02x:%02x.%x", segment, bus, devFunc >> 3, devFunc & 7);
  return key;
}

// SMBIOS designations are fixed-size buffers; never read past them.
template <size_t N>
std::string designationText(const char (&designation)[N]) {
  // strnlen stops at the first zero byte or at N, so a buffer filled to the end without a
  // terminator is still read correctly.
  return std::string(designation, strnlen(designation, N));
}

void addSlotRecords() {
  void* records = nullptr;
  uint32_t count = 0;
  if (getSmbiosRecordsByType(SMBIOS_TYPE_SYSTEM_SLOTS, &records, &count) != 0) {
    QEX_LOG_DEBUG(kTag, "Unable to fetch smbios type 9 record");
    return;
  }
  const auto* slots = static_cast<const DmiSystemSlot*>(records);
  for (uint32_t i = 0; records != nullptr && i < count; ++i) {
    const DmiSystemSlot& slot = slots[i];
    std::string designation = designationText(slot.designation);
    QEX_LOG_DEBUG(kTag, "designation: %s, segmentGroupNum: 0x%x, busNum: 0x%x, evFuncNum: 0x%x",
                  designation.c_str(), slot.segmentGroupNum, slot.busNum, slot.devFuncNum);
    std::string key = pciAddressKey(slot.segmentGroupNum, slot.busNum, slot.devFuncNum);
    // A later record with the same address replaces the earlier one. Onboard devices are added
    // after the slots, so they win over a slot with the same key. The first getPlatformFamily call
    // may itself read SMBIOS, which must still be open then.
    qexUtils::geoIDMap[key] = qexGeoIDDesignation::fromSlot(qexUtils::getPlatformFamily(), designation);
  }
  std::free(records);
}

void addOnboardDeviceRecords() {
  void* records = nullptr;
  uint32_t count = 0;
  if (getSmbiosRecordsByType(SMBIOS_TYPE_ONBOARD_DEVICES_EX, &records, &count) != 0) {
    QEX_LOG_DEBUG(kTag, "Unable to fetch smbios type 41 record");
    return;
  }
  const auto* devices = static_cast<const DmiOnboardDevicesEx*>(records);
  for (uint32_t i = 0; records != nullptr && i < count; ++i) {
    const DmiOnboardDevicesEx& device = devices[i];
    std::string designation = designationText(device.designation);
    QEX_LOG_DEBUG(kTag, "designation: %s, segmentGroupNum: 0x%x, busNum: 0x%x, evFuncNum: 0x%x",
                  designation.c_str(), device.segmentGroupNum, device.busNum, device.devFuncNum & 7u);
    std::string key = pciAddressKey(device.segmentGroupNum, device.busNum, device.devFuncNum);
    qexUtils::geoIDMap[key] = qexGeoIDDesignation::fromOnboardDevice(qexUtils::getPlatformFamily(), designation);
  }
  // The record array is owned by this function once fetched; the designations were copied into
  // strings, so nothing in the map points into it.
  std::free(records);
}

// Chooses and compiles the split pattern once; false (logged) when the
// platform is unknown or the pattern does not compile, to be tried again.
bool compileGeoIDSplit(const std::string& geoID) {
  // The acquire load pairs with the release store below: a thread that sees true also sees the
  // finished expression and can use it without the lock.
  if (qexUtils::geoIDSplitRegexCompiled.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> guard(qexUtils::geoIDSplitMutex);
  // Another thread may have compiled the pattern while this one waited. Compiling again would
  // overwrite an expression already in use.
  if (qexUtils::geoIDSplitRegexCompiled.load(std::memory_order_acquire)) return true;
  std::string family = qexUtils::getPlatformFamily();
  if (family == "PLATFORMID00001") {
    qexUtils::geoIDSplitExpression = kFirstLayoutSplit;
  } else if (family == "PLATFORMID00002" || family == "PLATFORMID00003") {
    qexUtils::geoIDSplitExpression = kSecondLayoutSplit;
  } else {
    QEX_LOG_WARNING(kTag, "Failed to decode GeoID [%s]: Unknown or unsupported platform type.", geoID.c_str());
    return false;
  }
  int rc = regcomp(&qexUtils::geoIDSplitExp, qexUtils::geoIDSplitExpression.c_str(), REG_EXTENDED);
  if (rc != 0) {
    QEX_LOG_WARNING(kTag, "Error compiling regex [%s]: [%d] - [%s]", qexUtils::geoIDSplitExpression.c_str(), rc,
                    regexErrorText(rc, &qexUtils::geoIDSplitExp).c_str());
    return false;
  }
  // Set only after regcomp has succeeded, so the failure paths above leave the flag clear.
  qexUtils::geoIDSplitRegexCompiled.store(true, std::memory_order_release);
  return true;
}

}  // namespace

void qexUtils::initializeSMBIOS() {
  if (SmBiosInit() != 0) {
    // errno is copied first because the calls that follow may change it.
    int error = errno;
    QEX_LOG_DEBUG(kTag, "Error starting SMBIOS table, Error : %d , Reason : %s", error, std::strerror(error));
    return;
  }
  smbiosVmwareInit = true;
  QEX_LOG_DEBUG(kTag, "SMBIOS table initiated");
}

void qexUtils::setSystemInformation() {
  // Cleared first, so a failed read leaves the family empty and compileGeoIDSplit then refuses to
  // choose a pattern. systemManufacturer is replaced only when a record is found.
  platformFamily.clear();
  if (!smbiosVmwareInit) {
    QEX_LOG_WARNING(kTag, "SMBIOS module could not be initialized. Hence, QEX system information will not be populated.");
    return;
  }
  void* records = nullptr;
  uint32_t count = 0;
  if (getSmbiosRecordsByType(SMBIOS_TYPE_SYSTEM_INFO, &records, &count) != 0) {
    QEX_LOG_DEBUG(kTag, "Could not retrieve system information from SMBIOS table.");
  }
  // Only the first record is used, even if several come back.
  if (records != nullptr && count > 0) {
    const auto* info = static_cast<const DmiSystemInfo*>(records);
    platformFamily = designationText(info->family);
    QEX_LOG_DEBUG(kTag, "platformFamily is [%s]", platformFamily.c_str());
    systemManufacturer = designationText(info->manufacturer);
    QEX_LOG_DEBUG(kTag, "System Manufacturer is [%s]", systemManufacturer.c_str());
  }
  // Reached with or without records, as free accepts null.
  std::free(records);
}

namespace {

void readSystemInformationOnce() {
  if (qexUtils::systemInformationCached.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> guard(qexUtils::systemInformationMutex);
  if (qexUtils::systemInformationCached.load(std::memory_order_acquire)) return;
  qexUtils::setSystemInformation();
  // The flag is set even when nothing could be read, so the first caller settles both values.
  // initializeSMBIOS must therefore run before the first getPlatformFamily or
  // getSystemManufacturer.
  qexUtils::systemInformationCached.store(true, std::memory_order_release);
}

}  // namespace

std::string qexUtils::getPlatformFamily() {
  readSystemInformationOnce();
  // Read without the lock: through this path the strings are written once, before the flag is
  // published.
  return platformFamily;
}

std::string qexUtils::getSystemManufacturer() {
  readSystemInformationOnce();
  return systemManufacturer;
}

std::string qexUtils::getGeoIDFromDesignation(std::string designation) {
  regex_t expression;
  // The word boundaries stop a match inside a longer word.
  int rc = regcomp(&expression, "\\b(r[0-9]{3}u[0-9]{2}p[0-9]i[0-9]{2})\\b", REG_EXTENDED);
  if (rc != 0) {
    QEX_LOG_WARNING(kTag, "Error Compiling Regex, Return Value: %d, Error Info: %s", rc,
                    regexErrorText(rc, &expression).c_str());
    return "";
  }
  regmatch_t match[1];
  std::string geoID;
  rc = regexec(&expression, designation.c_str(), 1, match, 0);
  if (rc != 0) {
    QEX_LOG_DEBUG(kTag, "Error detecting GeoId : %s", regexErrorText(rc, &expression).c_str());
  } else {
    // Offsets count from the start of the text. In "Slot r001u02p3i04" the match runs from 5 to
    // 17, which gives 12 characters.
    geoID = designation.substr(match[0].rm_so, match[0].rm_eo - match[0].rm_so);
  }
  regfree(&expression);
  return geoID;
}

void qexUtils::initGeoIDMap() {
  if (!smbiosVmwareInit) {
    QEX_LOG_WARNING(kTag, "Unable to fetch SMBIOS record, so could not populate GeoID values");
  } else {
    addSlotRecords();
    addOnboardDeviceRecords();
    // SMBIOS is closed only after both record types have been copied into the map.
    SmBiosDeinit();
  }
  printGeoIDMap();
}

void qexUtils::printGeoIDMap() {
  QEX_LOG_DEBUG(kTag, "-----Printing GEoID PCIe location map-----");
  for (const auto& entry : geoIDMap) {
    QEX_LOG_DEBUG(kTag, "%s       %s", entry.first.c_str(), entry.second.c_str());
  }
}

std::string qexUtils::getGeoIDStr(std::string pciAddress) {
  auto found = geoIDMap.find(pciAddress);
  // getGeoIDInfo compares against this exact text to detect a missing entry, so change both
  // together.
  return found == geoIDMap.end() ? "NotAvailable" : found->second;
}

std::vector<std::string> qexUtils::getGeoIDInfo(std::string pciAddress) {
  std::vector<std::string> fields;
  std::string geoID = getGeoIDStr(pciAddress);
  if (geoID == "NotAvailable") {
    QEX_LOG_DEBUG(kTag, "GeoID not available for PCI address [%s].", pciAddress.c_str());
    return fields;
  }
  if (!compileGeoIDSplit(geoID)) return fields;
  // One entry for the whole match and up to four for the groups.
  regmatch_t groups[5];
  std::memset(groups, 0, sizeof groups);
  int rc = regexec(&geoIDSplitExp, geoID.c_str(), 5, groups, 0);
  if (rc != 0) {
    QEX_LOG_DEBUG(kTag, "Error decoding GeoID [%s]: [%d] - [%s]", geoID.c_str(), rc,
                  regexErrorText(rc, &geoIDSplitExp).c_str());
    return fields;
  }
  // Entry 0, the whole match, is skipped. regexec sets entries without a group to -1, so the
  // three-group layout stops after three fields.
  for (int g = 1; g <= 4 && groups[g].rm_so != -1; ++g) {
    fields.push_back(geoID.substr(groups[g].rm_so, groups[g].rm_eo - groups[g].rm_so));
  }
  return fields;
}
