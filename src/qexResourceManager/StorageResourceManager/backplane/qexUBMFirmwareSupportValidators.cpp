/*
 * Decides whether a backplane's firmware is accepted by passing the request down a tree: vendor
 * first, then device code, then version. Each level looks up its key in a table filled by its
 * constructor and hands the remaining arguments to the validator found there. Returning means
 * acceptance; a refusal is an exception, which passes through the upper levels unchanged.
 */
#include "qexUBMFirmwareSupportValidators.h"

#include "qexLog.h"
#include "qexStorageBackplaneExceptions.h"

#include <cctype>
#include <cstdio>

namespace qexStorageBackplane {

namespace {

const char* const kTag = "UBM_FW_VS";
// Must stay in major.minor form: it is parsed on each check, and a malformed minimum would refuse
// every version.
const std::string kMinimumDevice3 = "1.10";
const std::string kMinimumDevice6 = "1.00";

template <typename T, typename... Args>
std::unique_ptr<T> qex_make_unique(Args&&... args) {
  return std::unique_ptr<T>(new T(std::forward<Args>(args)...));
}

// One number of 0 to 255 at `at`; false when there is none or it is larger.
bool readByte(const std::string& text, size_t& at, unsigned& value) {
  // The range is tested after each digit, so the value cannot overflow: "256" fails at its third
  // digit. On success at stands just past the number.
  size_t start = at;
  value = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
    value = value * 10 + static_cast<unsigned>(text[at] - '0');
    if (value > 255) return false;
    ++at;
  }
  return at > start;
}

}  // namespace

// Returns how many numbers were read: "1.10" gives 2, "1" and "1." give 1, "x" gives 0. Leading
// spaces are skipped and text after the minor number is ignored, so "1.10.3" also gives 2. Use the
// outputs only as far as the count allows.
int parseUBMFirmwareVersion(const std::string& text, unsigned& major, unsigned& minor) {
  major = minor = 0;
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  if (!readByte(text, at, major)) return 0;
  if (at >= text.size() || text[at] != '.') return 1;
  ++at;
  return readByte(text, at, minor) ? 2 : 1;
}

PrincipalUBMFirmwareSupportValidator::PrincipalUBMFirmwareSupportValidator() {
  vendors[QEX_UBM_BACKPLANE_VENDOR_ID] = ValidatorPtr(new OZRUBMFirmwareSupportValidator());
}

void PrincipalUBMFirmwareSupportValidator::operator()(uint16_t vendorID, uint32_t deviceCode,
                                                      std::string firmwareVersion) {
  QEX_LOG_DEBUG(kTag, "Principal validator called for UBM backplane [%04x, %08x] running firmware [%s].", vendorID,
                deviceCode, firmwareVersion.c_str());
  // A vendor missing from the table is refused, not let through.
  auto it = vendors.find(vendorID);
  if (it != vendors.end()) {
    QEX_LOG_DEBUG(kTag, "Found vendor's validators table.");
    (*it->second)(deviceCode, firmwareVersion);
    return;
  }
  // The message is 47 characters long with its four hex digits, so it fits.
  char text[50];
  std::snprintf(text, sizeof text, "Unsupported/Unknown backplane vendor ID [%04x]!", vendorID);
  QEX_LOG_DEBUG(kTag, "%s", text);
  throw UnknownUBMBackplaneVendorException(text);
}

OZRUBMFirmwareSupportValidator::OZRUBMFirmwareSupportValidator() {
  // Devices 1, 2, 4, 5 and 20 accept any version, while 3 and 6 need a minimum. A device code must
  // be entered here to be accepted at all.
  devices[1] = ValidatorPtr(new TrueUBMFirmwareSupportValidator());
  devices[2] = ValidatorPtr(new TrueUBMFirmwareSupportValidator());
  devices[3] = qex_make_unique<MinimumUBMFirmwareSupportValidator>(kMinimumDevice3);
  devices[4] = ValidatorPtr(new TrueUBMFirmwareSupportValidator());
  devices[5] = ValidatorPtr(new TrueUBMFirmwareSupportValidator());
  devices[6] = qex_make_unique<MinimumUBMFirmwareSupportValidator>(kMinimumDevice6);
  devices[20] = ValidatorPtr(new TrueUBMFirmwareSupportValidator());
}

void OZRUBMFirmwareSupportValidator::operator()(uint32_t deviceCode, std::string firmwareVersion) {
  QEX_LOG_DEBUG(kTag, "OZR validator called for UBM controller device [%08x] running firmware [%s].", deviceCode,
                firmwareVersion.c_str());
  auto it = devices.find(deviceCode);
  if (it != devices.end()) {
    QEX_LOG_DEBUG(kTag, "Found validator for device.");
    (*it->second)(firmwareVersion);
    return;
  }
  char text[100];
  std::snprintf(text, sizeof text, "Unsupported/Unknown UBM controller/manager device code [%08x]!", deviceCode);
  QEX_LOG_DEBUG(kTag, "%s", text);
  throw UnknownUBMControllerDeviceModelException(text);
}

MinimumUBMFirmwareSupportValidator::MinimumUBMFirmwareSupportValidator(std::string minimumVersion)
    : minimum(std::move(minimumVersion)) {}

void MinimumUBMFirmwareSupportValidator::operator()(std::string firmwareVersion) {
  QEX_LOG_DEBUG(kTag, "Minimum validator (%s) called with firmware [%s].", minimum.c_str(), firmwareVersion.c_str());
  unsigned minMajor = 0, minMinor = 0, major = 0, minor = 0;
  int minCount = parseUBMFirmwareVersion(minimum, minMajor, minMinor);
  int count = parseUBMFirmwareVersion(firmwareVersion, major, minor);
  // Checked before comparing, because a number that was not read may be 0: "2" would otherwise
  // pass as 2.0.
  if (minCount != 2 || count != 2) {
    char text[100];
    // snprintf cuts a long version text to fit the buffer.
    std::snprintf(text, sizeof text, "Invalid UBM firmware version format! (%d, %d, mfv=[%s], bfv=[%s])", minCount,
                  count, minimum.c_str(), firmwareVersion.c_str());
    QEX_LOG_DEBUG(kTag, "%s", text);
    throw InvalidUBMControllerFirmwareVersionFormatException(text);
  }
  // Compares numbers, not text: 1.9 does not meet 1.10, since 9 is below 10, though it would sort
  // higher as a string. 2.0 meets it on the major number alone.
  bool met = major > minMajor || (major == minMajor && minor >= minMinor);
  QEX_LOG_DEBUG(kTag, "Minimum UBM controller/manager firmware version requirement [%s >= %s] %s.",
                firmwareVersion.c_str(), minimum.c_str(), met ? "met" : "not met");
  if (met) return;
  throw FirmwareVersionNotSupportedException("Minimum UBM controller/manager firmware version requirement [" +
                                             firmwareVersion + " >= " + minimum + "] not met.");
}

// Accepts by returning; the version is not parsed, so even a malformed one passes.
void TrueUBMFirmwareSupportValidator::operator()(std::string firmwareVersion) {
  QEX_LOG_DEBUG(kTag, "True validator called with firmware [%s].", firmwareVersion.c_str());
}

// Refuses every version, well-formed or not.
void FalseUBMFirmwareSupportValidator::operator()(std::string firmwareVersion) {
  QEX_LOG_DEBUG(kTag, "False validator called with firmware [%s].", firmwareVersion.c_str());
  throw FirmwareVersionNotSupportedException("Firmware version not supported.");
}

}  // namespace qexStorageBackplane
