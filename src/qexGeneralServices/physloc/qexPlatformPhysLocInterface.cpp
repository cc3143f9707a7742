/*
 * Answers physical-location queries by turning a PCI address into GeoID parts and, for locations,
 * encoding those parts with a bound library. An answer checks the address, fetches the parts and
 * compares their number with the layout's; it then reads the parts directly or passes them to
 * physlocEncode. That step has fillRecord check and fill a record, with the derived class setting
 * the location fields, and gives the library's code as hexadecimal text. The two library entries
 * are set by Initialize, which the constructor runs, and cleared by UnInitialize, so encoding is
 * valid only between the two.
 */
#include "qexPlatformPhysLocInterface.h"

#include <cstdio>
#include <utility>

#include "qexDeviceText.h"
#include "qexGeoIDParts.h"
#include "qexLog.h"
#include "qexUtils.h"

namespace {

// The buffer holds 16 digits and the terminating zero. Short codes are padded on the left: 0x1A2B
// becomes "0000000000001A2B".
std::string hexCode(unsigned long long code) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llX", code);
  return text;
}

}  // namespace

// The path and the layout are set before the body runs, as Initialize reads both. A virtual call
// in a constructor reaches this class's version, so an override of Initialize in a derived class
// would not run here.
qexPlatformPhysLocInterface::qexPlatformPhysLocInterface(std::string path, const qexPhysLocLayout& platformLayout)
    : libraryPath(std::move(path)), layout(platformLayout) {
  Initialize();
}

// As in the constructor, the call reaches this class's own UnInitialize; the derived part is
// already gone.
qexPlatformPhysLocInterface::~qexPlatformPhysLocInterface() { UnInitialize(); }

bool qexPlatformPhysLocInterface::Initialize() {
  // A repeated call must not open the library again, or the first handle would be overwritten and
  // never closed.
  if (initialized) return true;
  libraryHandle = qexPhysLocLibrary::open(libraryPath, layout.tag);
  try {
    physlocInitDataFn = fetchSymbolAddress<physlocInitDataFunction>(libraryHandle, "physloc_init_data");
    physlocEncodeFn = fetchSymbolAddress<physlocEncodeFunction>(libraryHandle, "physloc_encode");
  } catch (const qexPhysLoc::qexPhysLocInterfaceException&) {
    // The destructor does not run when the constructor throws, so the half-bound library has to be
    // released here. The bare throw then passes on the exception with its exact type.
    physlocInitDataFn = nullptr;
    physlocEncodeFn = nullptr;
    qexPhysLocLibrary::close(libraryHandle, libraryPath, layout.tag);
    libraryHandle = nullptr;
    throw;
  }
  QEX_LOG_DEBUG(layout.tag, "Successfully loaded physical locations library.");
  // Set last, so that UnInitialize acts only on a complete binding.
  initialized = true;
  return true;
}

void qexPlatformPhysLocInterface::UnInitialize() {
  if (!initialized) return;
  // The entries point into the library and must not outlive the handle closed below. The path is
  // kept, so Initialize can bind again later.
  physlocInitDataFn = nullptr;
  physlocEncodeFn = nullptr;
  if (libraryHandle != nullptr) {
    qexPhysLocLibrary::close(libraryHandle, libraryPath, layout.tag);
    libraryHandle = nullptr;
  }
  initialized = false;
}

bool qexPlatformPhysLocInterface::isControllerAddressValid(std::string& pciAddress, const char* controller) {
  if (isPCIAddressFormatValid(pciAddress)) return true;
  QEX_LOG_DEBUG(layout.tag, "%s controller PCI address is invalid. ([%s])", controller,
                qexDeviceText::forLog(pciAddress).c_str());
  return false;
}

bool qexPlatformPhysLocInterface::splitGeoID(const std::string& pciAddress, const char* purpose,
                                             std::vector<std::string>& parts) const {
  // The parts are stored before the count is checked, so on false the caller holds a list of the
  // wrong length and must not index it.
  parts = qexUtils::getGeoIDInfo(pciAddress);
  if (parts.size() == layout.partCount) return true;
  QEX_LOG_DEBUG(layout.tag, "Unexpected GeoID split size [%zu] at PCI address [%s] for %s.", parts.size(),
                pciAddress.c_str(), purpose);
  return false;
}

// All checks come before the first write to the record. On false the record is still uninitialized
// and must not be read.
bool qexPlatformPhysLocInterface::fillRecord(const std::string& pciAddress, const std::vector<std::string>& geoIDParts,
                                             physloc_type_t type, const std::string& extra,
                                             __physloc_data_t& record) const {
  if (geoIDParts.size() != layout.partCount) {
    QEX_LOG_DEBUG(layout.tag, "Failed to determine physical location for PCI address [%s]. (%zu, [%s])",
                  pciAddress.c_str(), geoIDParts.size(), qexGeoIDParts::join(geoIDParts).c_str());
    return false;
  }
  // Each decimal text becomes one byte: {"001", "05", "03"} gives 1, 5 and 3. One part out of
  // range rejects the whole record.
  std::vector<uint8_t> fields(layout.partCount);
  for (size_t i = 0; i < layout.partCount; ++i) {
    if (!qexGeoIDParts::toRecordByte(geoIDParts[i], fields[i])) {
      QEX_LOG_DEBUG(layout.tag,
                    "GeoID part [%s] at PCI address [%s] is out of range for physical location encoding. ([%s])",
                    geoIDParts[i].c_str(), pciAddress.c_str(), qexGeoIDParts::join(geoIDParts).c_str());
      return false;
    }
  }
  uint8_t instance = 0;
  // Any text other than NotApplicable counts as an instance and has to fit a byte.
  const bool hasInstance = extra != NotApplicable;
  if (hasInstance && !qexGeoIDParts::toRecordByte(extra, instance)) {
    QEX_LOG_DEBUG(layout.tag, "Instance [%s] at PCI address [%s] is out of range for physical location encoding.",
                  extra.c_str(), pciAddress.c_str());
    return false;
  }

  // The init call comes first, because it works on the whole record and could otherwise undo the
  // fields set below. A record without an instance keeps what this call left there.
  physlocInitDataFn(&record, PHYSLOC_DATA_VERSION);
  record.type = type;
  fillLocation(record, fields);
  if (hasInstance) record.instance = instance;
  return true;
}

// The result starts as the unknown location and is replaced only when the library reports success.
// If the checks in fillRecord fail, the library's encode entry is not called and returnCode gets
// PHYSLOC_NOT_IMPLEMENTED.
std::string qexPlatformPhysLocInterface::physlocEncode(std::string pciAddress, std::vector<std::string> geoIDParts,
                                                       physloc_type_t type, physloc_rtn_t* returnCode,
                                                       std::string extra) {
  std::string result = UnknownLocation;
  __physloc_data_t record;
  if (!fillRecord(pciAddress, geoIDParts, type, extra, record)) {
    if (returnCode != nullptr) *returnCode = PHYSLOC_NOT_IMPLEMENTED;
    return result;
  }

  unsigned long long code = 0;
  physloc_rtn_t outcome = physlocEncodeFn(&record, &code);
  if (outcome == PHYSLOC_SUCCESS) {
    result = hexCode(code);
    logEncoded(pciAddress, type, geoIDParts, extra, result);
  } else {
    logNotEncoded(pciAddress, outcome, record, extra);
  }
  if (returnCode != nullptr) *returnCode = outcome;
  return result;
}

int32_t qexPlatformPhysLocInterface::getPCIeSlotForIOSlot(std::string pciAddress, std::string& slot) {
  // Gives the caller a defined value on the failure paths, distinct from the "00" of an on-board
  // device.
  slot = "0";
  if (!isControllerAddressValid(pciAddress, "I/O")) return -1;
  std::vector<std::string> parts = qexUtils::getGeoIDInfo(pciAddress);
  if (parts.size() != layout.partCount) {
    QEX_LOG_DEBUG(layout.tag, "PCI address: [%s]; Unexpected GeoID size: [%zu]!", pciAddress.c_str(), parts.size());
    return -2;
  }
  // The slot stays text with its leading zero, for example "03"; getPCIDeviceFormFactor depends on
  // this when it compares with "00".
  slot = parts[slotPart()];
  QEX_LOG_DEBUG(layout.tag, "PCI address: [%s]; GeoID split size: [%zu]; Slot #: [%s]", pciAddress.c_str(),
                parts.size(), slot.c_str());
  return 0;
}

std::string qexPlatformPhysLocInterface::getPhysLocForPCIDevice(std::string pciAddress) {
  if (!isControllerAddressValid(pciAddress, "I/O")) return UnknownLocation;
  // The number of parts is not checked here, since fillRecord rejects a wrong count.
  return physlocEncode(pciAddress, qexUtils::getGeoIDInfo(pciAddress), layout.ioSlotKind, nullptr, NotApplicable);
}

std::string qexPlatformPhysLocInterface::getPhysLocForNetworkAdapter(std::string pciAddress) {
  if (!isControllerAddressValid(pciAddress, "Network")) return UnknownLocation;
  std::vector<std::string> parts;
  if (!splitGeoID(pciAddress, "network adapter", parts)) return UnknownLocation;
  // The split check above must come first, as this line indexes the slot part. Any slot but "00"
  // is an add-in adapter and is encoded like other PCI devices, without a port.
  if (parts[slotPart()] != "00") return physlocEncode(pciAddress, parts, layout.ioSlotKind, nullptr, NotApplicable);
  // An on-board LAN port: the PCI function is the port.
  std::string function = pciAddress.substr(pciAddress.find('.') + 1);
  // For 0000:3b:00.1 the text after the dot is "1", so the record gets instance 1.
  return physlocEncode(pciAddress, parts, layout.chassisLanKind, nullptr, function);
}

std::string qexPlatformPhysLocInterface::getPhysLocForExternalDrive(std::string pciAddress) {
  if (!isControllerAddressValid(pciAddress, "Storage")) return UnknownLocation;
  return physlocEncode(pciAddress, qexUtils::getGeoIDInfo(pciAddress), layout.externalDriveKind, nullptr,
                       NotApplicable);
}

int32_t qexPlatformPhysLocInterface::checkIfPCIDevicesAreLocatedInSameChassis(std::string firstPciAddress,
                                                                              std::string secondPciAddress) {
  if (!isPCIAddressFormatValid(firstPciAddress) || !isPCIAddressFormatValid(secondPciAddress)) {
    QEX_LOG_DEBUG(layout.tag, "Either or both PCI addresses specified are not valid. ([%s], [%s])",
                  firstPciAddress.c_str(), secondPciAddress.c_str());
    return -1;
  }
  std::vector<std::string> first = qexUtils::getGeoIDInfo(firstPciAddress);
  std::vector<std::string> second = qexUtils::getGeoIDInfo(secondPciAddress);
  if (first.size() != layout.partCount || second.size() != layout.partCount) {
    QEX_LOG_DEBUG(layout.tag,
                  "Split size of either or both GeoIDs are invalid [%zu, %zu], at PCI addresses [%s, %s], "
                  "respectively.",
                  first.size(), second.size(), firstPciAddress.c_str(), secondPciAddress.c_str());
    return -2;
  }
  // Only rack and U position are compared, as text. {"001", "05", "03"} and {"001", "05", "00"}
  // give 2; a U position of "06" in one of them gives 1.
  return first[0] == second[0] && first[1] == second[1] ? 2 : 1;
}

PCIDeviceFormFactor qexPlatformPhysLocInterface::getPCIDeviceFormFactor(std::string pciAddress) {
  std::string slot;
  // The address check and the split happen inside this call, and its negative status is passed on
  // unchanged with form factor -1.
  int32_t status = getPCIeSlotForIOSlot(pciAddress, slot);
  if (status != 0) {
    QEX_LOG_DEBUG(layout.tag, "Unable to determine PCI slot for PCI address [%s]! (%d)",
                  qexDeviceText::forLog(pciAddress).c_str(), status);
    return {-1, status};
  }
  if (slot == "00") {
    QEX_LOG_DEBUG(layout.tag, "The device at PCI address [%s] is an on-board device.", pciAddress.c_str());
    return {0, 0};
  }
  QEX_LOG_DEBUG(layout.tag, "The device at PCI address [%s] is an add-in device.", pciAddress.c_str());
  return {1, 0};
}

int32_t qexPlatformPhysLocInterface::getChassisLocationForIOSlot(std::string pciAddress,
                                                                 std::string& chassisLocation) {
  if (!isControllerAddressValid(pciAddress, "I/O")) return -1;
  std::vector<std::string> parts;
  if (!splitGeoID(pciAddress, "chassis location", parts)) return -2;
  // Parts "001" and "05" with unit mark "i" give "r001i05". On the failure returns above,
  // chassisLocation keeps the caller's value.
  chassisLocation = "r" + parts[0] + layout.unitMark + parts[1];
  return 0;
}
