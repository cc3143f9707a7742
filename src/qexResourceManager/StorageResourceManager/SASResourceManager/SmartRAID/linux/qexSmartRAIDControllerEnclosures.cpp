// The SmartRAID controller's storage enclosures and UBM backplanes, with the
// controller firmware that UBM support needs on the gated models.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "qexConfig.h"
#include "qexLog.h"
#include "qexSmartRAIDController.h"
#include "qexSmartRAIDIndexWalk.h"
#include "qexStorageBackplaneUtils.h"
#include "qexStorageCoreInterface.h"
#include "qexStorageHelpers.h"
#include "qexUtils.h"

namespace {

// Rebuilds the controller's list of storage enclosures under the controller mutex, with firmware
// checks at two levels on one platform family. There the controller's own firmware is judged once
// and the verdict kept; if it is too old, no enclosure is read at all. After that, each UBM
// chassis backplane has its firmware checked during the walk, and one that fails is left out while
// the others are still reported. Two flags in the object, the kept verdict and the mark of a
// finished scan, also stop the same warnings from returning on every pass.
constexpr const char* kTag = "STOR_SR";
constexpr const char* kFirstLayout = "PLATFORMID00001";
// Used only in log messages. The comparison uses the two numbers below, so all three have to be
// changed together.
constexpr const char* kMinimumFirmware = "3.19";
constexpr unsigned kMinimumMajor = 3, kMinimumMinor = 19;
constexpr uint32_t kChipset = 0x028F9005;
// The interface type code whose name is "UBM" in interfaceTypeName.
constexpr uint8_t kUBM = 4;
using Lock = std::lock_guard<std::recursive_mutex>;

qexStorageCoreInterface* sci() { return qexStorageCoreInterface::getInstance(); }

// Board 0x14509005 is absent here although enclosureTypeOf counts it as a chassis backplane, so
// its controller firmware is not checked.
bool gatedModel(uint32_t chipsetID, uint32_t boardID) {
  if (chipsetID != kChipset) return false;
  for (uint32_t board : {0x08079005u, 0x06089005u, 0x08009005u, 0x13809005u, 0x12009005u})
    if (board == boardID) return true;
  return false;
}

// known separates a model that is not recognised, which the caller logs, from the recognised one
// whose type is OTHER.
QEX_STORAGE_ENCLOSURE_TYPE enclosureTypeOf(uint32_t chipsetID, uint32_t boardID, bool& known) {
  known = true;
  if (gatedModel(chipsetID, boardID) || (chipsetID == kChipset && boardID == 0x14509005))
    return QEX_ENCLOSURE_TYPE_CHASSIS_BACKPLANE;
  if (chipsetID == kChipset && boardID == 0x08049005) return QEX_ENCLOSURE_TYPE_OTHER;
  known = false;
  return QEX_ENCLOSURE_TYPE_UNKNOWN;
}

const char* interfaceTypeName(uint8_t code) {
  // The code is the position in this table, so the order is fixed. Codes of 6 and above give
  // "Unknown".
  static const char* const names[] = {"None", "Direct SGPIO", "SGPIO over SMP", "SSP", "UBM", "Vendor-specific"};
  return code < sizeof names / sizeof names[0] ? names[code] : "Unknown";
}

template <size_t N, typename Query>
std::string textOf(Query query) {
  // N counts the terminator: textOf<41> reads up to 40 characters. A query that returns null gives
  // an empty text, which the caller cannot tell from an empty answer.
  char buffer[N] = {};
  if (query(buffer, N) == nullptr) return "";
  buffer[N - 1] = '\0';
  return buffer;
}

}  // namespace

// Against 3.19, "3.21-7" passes because 21 is at least 19, and "4.0" passes on the major number
// alone. "3.9" fails since 9 is below 19, though a plain text compare would rank it higher.
bool qexSmartRAIDController::firmwareAtLeast(const std::string& firmware, unsigned major, unsigned minor) {
  unsigned long numbers[2] = {0, 0};
  size_t at = 0;
  for (int part = 0; part < 2; part++) {
    size_t start = at;
    // Nine digits at most, so the largest value is 999999999 and the sum cannot overflow.
    while (at < firmware.size() && at - start < 9 && std::isdigit(static_cast<unsigned char>(firmware[at])))
      numbers[part] = numbers[part] * 10 + static_cast<unsigned long>(firmware[at++] - '0');
    // A part without digits fails the whole text, which covers an empty string, "v3.21" and "3.".
    if (at == start) return false;
    // Steps over the dot as it tests it, so the second round starts at the minor number. Whatever
    // follows the minor number is ignored.
    if (part == 0 && (at >= firmware.size() || firmware[at++] != '.')) return false;
  }
  return numbers[0] != major ? numbers[0] > major : numbers[1] >= minor;
}

int32_t qexSmartRAIDController::discoverStorageEnclosureInventory(std::vector<qexStorageEnclosureInfo>& enclosures) {
  // Read before the lock is taken, so the configuration is not queried under the controller mutex.
  int64_t healthFlags = qexConfig::getInstance()->getHealthMonitorFlags();
  Lock guard(controllerMutex);
  enclosures.clear();
  QEX_LOG_DEBUG(kTag, "Gathering storage enclosure inventory for SmartRAID controller @ %s [0x%X, 0x%X] [%d].",
                pciLocation.c_str(), chipsetID, boardID, removing.load() ? 1 : 0);
  // Must come before the lists are shifted below, which would empty the last known inventory.
  if (removing.load()) {
    QEX_LOG_DEBUG(kTag, "%s: Return last known SE inventory for removed SmartRAID controller.", pciLocation.c_str());
    enclosures = storageEnclosures;
    return 0;
  }
  previousStorageEnclosures = storageEnclosures;
  storageEnclosures.clear();
  SCI_CONTROLLER_METADATA* metadata = getControllerMetadata();
  if (metadata == nullptr) {
    QEX_LOG_WARNING(kTag, "Invalid metadata for SmartRAID controller 0x%lX.",
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
    return -1;
  }
  bool firstLayout = qexUtils::getPlatformFamily() == kFirstLayout;
  if (firstLayout && gatedModel(chipsetID, boardID)) {
    // The firmware is read once in the object's life and the verdict reused, so the result is also
    // logged just once.
    if (!ubmFirmwareChecked) {
      std::string firmware = readFirmwareVersion(metadata->cda);
      ubmFirmwareChecked = true;
      ubmFirmwareSupported = firmwareAtLeast(firmware, kMinimumMajor, kMinimumMinor);
      if (!ubmFirmwareSupported)
        QEX_LOG_WARNING(kTag,
                        "SmartRAID 31xx controller SN [%s] at PCI address [%s] with firmware version (%s) does not meet "
                        "minimum requirement (%s) for UBM support. Storage enclosures on this controller will not be "
                        "reported.",
                        metadata->serialNumber.c_str(), pciLocation.c_str(), firmware.c_str(), kMinimumFirmware);
      else
        QEX_LOG_DEBUG(kTag,
                      "SmartRAID 31xx controller SN [%s] at PCI address [%s] with firmware version (%s) meets minimum "
                      "requirement (%s) for UBM support.",
                      metadata->serialNumber.c_str(), pciLocation.c_str(), firmware.c_str(), kMinimumFirmware);
    }
    // Too old a firmware is not an error: the caller gets 0 and an empty list, as both lists were
    // cleared above.
    if (!ubmFirmwareSupported) return 0;
  }
  void* cda = metadata->cda;
  const char* sn = metadata->serialNumber.c_str();
  qexSmartRAIDIndexWalk::forEach(
      "SA_EnumerateControllerStorageEnclosures",
      [&](uint16_t after) { return sci()->SA_EnumerateControllerStorageEnclosures(cda, after); },
      [&](uint16_t e) {
        qexStorageEnclosureInfo enclosure;
        enclosure.setSegmentCount(1);
        enclosure.setBayCount(sci()->SA_GetStorageEnclosureDeviceCount(cda, e, 1));
        enclosure.setSerialNumber(textOf<41>([&](char* b, unsigned long n) { return sci()->SA_GetStorageEnclosureSerialNumber(cda, e, b, n); }));
        uint8_t interfaceType = sci()->SA_GetStorageEnclosureBackplaneInterfaceType(cda, e);
        enclosure.setType(interfaceTypeName(interfaceType));
        uint16_t vendorID = 0;
        uint32_t deviceCode = 0;
        // The vendor ID and device code stay 0 for other interface types; the backplane check that
        // uses them is limited to UBM as well.
        if (interfaceType == kUBM) {
          enclosure.setModel(textOf<33>([&](char* b, unsigned long n) { return sci()->SA_GetUBMBackplaneProductString(cda, e, b, n); }));
          enclosure.setFirmwareVersion(textOf<8>([&](char* b, unsigned long n) { return sci()->SA_GetUBMBackplaneVersion(cda, e, b, n); }));
          enclosure.setPartNumber(textOf<33>([&](char* b, unsigned long n) { return sci()->SA_GetUBMBackplanePartNumber(cda, e, b, n); }));
          vendorID = sci()->SA_GetUBMBackplanePCIVendorID(cda, e);
          deviceCode = sci()->SA_GetUBMBackplaneManagerDeviceCode(cda, e);
        }
        bool known = false;
        enclosure.setEnclosureType(enclosureTypeOf(chipsetID, boardID, known));
        if (!known)
          QEX_LOG_DEBUG(kTag, "Storage enclosure attached to unrecognized/unsupported SmartRAID controller model [%08X, %08X] @ [%s].",
                        chipsetID, boardID, pciLocation.c_str());
        // The box is looked up only when bit 0 of the health monitor flags is clear and the
        // enclosure has a path, as the name is asked of path 0. Otherwise the record's box is not
        // set.
        if (!(healthFlags & 1) && sci()->SA_GetStorageEnclosurePathCount(cda, e) != 0) {
          char name[8] = {};
          int box = -1;
          // Remains when the library gives no path name, so the log message can tell that from a
          // name that is not a number.
          int32_t result = -6;
          if (sci()->SA_GetStorageEnclosurePathName(cda, e, 0, 3, name, sizeof name) != nullptr) {
            name[sizeof name - 1] = '\0';
            result = string_to_int(name, box);
          }
          if (result == 0)
            enclosure.setBox(box);
          else
            QEX_LOG_DEBUG(kTag, "SmartRAID controller [%s] @ [%s]: Enclosure %d: Failed to extract box number. (%s, %d, %d)",
                          sn, metadata->pciLocation.c_str(), e, name, result, -1);
        }
        uint32_t status = sci()->SA_GetStorageEnclosureStatusInfo(cda, e);
        QEX_RESOURCE_STATE state = QEX_STATE_UNKNOWN;
        QEX_RESOURCE_HEALTH health = QEX_HEALTH_UNKNOWN;
        sciEnclosureStatusToQEXStatus(status, state, health);
        enclosure.setState(state);
        enclosure.setHealth(health);
        enclosure.setControllerPCILocation(pciLocation);
        // Wider than the controller check above: board 0x14509005 also has the chassis backplane
        // type, so its UBM backplanes are tested here.
        if (firstLayout && enclosure.getEnclosureType() == QEX_ENCLOSURE_TYPE_CHASSIS_BACKPLANE && interfaceType == kUBM) {
          try {
            qexStorageBackplane::verifyUBMBackplaneFirmwareVersionSupported(vendorID, deviceCode,
                                                                           enclosure.getFirmwareVersion());
            QEX_LOG_DEBUG(kTag,
                          "SmartRAID controller with S/N [%s] at PCI address [%s]: Enclosure # [%u]: Backplane firmware "
                          "version (%s) meets minimum requirement.",
                          sn, pciLocation.c_str(), e, enclosure.getFirmwareVersion().c_str());
          } catch (const qexStorageBackplane::Exception& failure) {
            // Warns only until a first scan has finished; later passes leave the enclosure out
            // without a message.
            if (!enclosureScanCompleted)
              QEX_LOG_WARNING(kTag,
                              "SmartRAID controller with S/N [%s] at PCI address [%s]: Enclosure # [%u]: Backplane [%04x, "
                              "%08x, %s] failed to meet minimum firmware version requirement for UBM support; Enclosure "
                              "will not be reported. (%s)",
                              sn, pciLocation.c_str(), e, vendorID, deviceCode, enclosure.getFirmwareVersion().c_str(),
                              failure.what());
            // Leaves the lambda, not the method, so this enclosure is not added to the list.
            return;
          }
        }
        storageEnclosures.push_back(enclosure);
      });
  // Set after the whole walk, so each failing backplane in the first scan gets its own warning.
  enclosureScanCompleted = true;
  enclosures = storageEnclosures;
  return 0;
}
