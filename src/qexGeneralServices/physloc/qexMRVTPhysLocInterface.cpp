#include "qexMRVTPhysLocInterface.h"

#include <cstdio>
#include <utility>

#include "qexGeoIDParts.h"
#include "qexLog.h"
#include "qexUtils.h"

namespace {

const char kTag[] = "MRVTPL_INTF";
const char kUnknownLocation[] = "FFFFFFFFFFFFFFFF";
const size_t kPartCount = 3;  // rack, U position, I/O slot
const size_t kSlotPart = 2;

// Location kinds of libgeoloc2.
const physloc_type_t kPcieSlot = PHYSLOC2_PCIE_SLOT;
const physloc_type_t kDriveSlot = PHYSLOC2_DRIVE_SLOT;
const physloc_type_t kChassisLan = PHYSLOC2_CHASSIS_LAN;
const physloc_type_t kChassisDiskAssembly = PHYSLOC2_CHASSIS_DISK_ASSEMBLY;
const physloc_type_t kExternalDrive = PHYSLOC2_EXTERNAL_DRIVE;

const int32_t kLastDriveBay = 3;

std::string hexCode(unsigned long long code) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llX", code);
  return text;
}

}  // namespace

qexMRVTPhysLocInterface* qexMRVTPhysLocInterface::getInstance(std::string libraryPath) {
  static qexMRVTPhysLocInterface instance(libraryPath);
  return &instance;
}

qexPhysLocInterface* __qexMRVTPhysLocInterface__getInstance(std::string libraryPath) {
  return qexMRVTPhysLocInterface::getInstance(libraryPath);
}

qexMRVTPhysLocInterface::qexMRVTPhysLocInterface(std::string path) : libraryPath(std::move(path)) { Initialize(); }

qexMRVTPhysLocInterface::~qexMRVTPhysLocInterface() { UnInitialize(); }

bool qexMRVTPhysLocInterface::Initialize() {
  if (initialized) return true;
  libraryHandle = qexPhysLocLibrary::open(libraryPath, kTag);
  try {
    physlocInitDataFn = fetchSymbolAddress<physlocInitDataFunction>(libraryHandle, "physloc_init_data");
    physlocEncodeFn = fetchSymbolAddress<physlocEncodeFunction>(libraryHandle, "physloc_encode");
  } catch (const qexPhysLoc::qexPhysLocInterfaceException&) {
    physlocInitDataFn = nullptr;
    physlocEncodeFn = nullptr;
    qexPhysLocLibrary::close(libraryHandle, libraryPath, kTag);
    libraryHandle = nullptr;
    throw;
  }
  QEX_LOG_DEBUG(kTag, "Successfully loaded physical locations library.");
  initialized = true;
  return true;
}

void qexMRVTPhysLocInterface::UnInitialize() {
  if (!initialized) return;
  physlocInitDataFn = nullptr;
  physlocEncodeFn = nullptr;
  if (libraryHandle != nullptr) {
    qexPhysLocLibrary::close(libraryHandle, libraryPath, kTag);
    libraryHandle = nullptr;
  }
  initialized = false;
}

std::string qexMRVTPhysLocInterface::physlocEncode(std::string pciAddress, std::vector<std::string> geoIDParts,
                                                   physloc_type_t type, physloc_rtn_t* returnCode,
                                                   std::string extra) {
  std::string result = kUnknownLocation;
  if (geoIDParts.size() != kPartCount) {
    QEX_LOG_DEBUG(kTag, "Failed to determine physical location for PCI address [%s]. (%zu, [%s])",
                  pciAddress.c_str(), geoIDParts.size(), qexGeoIDParts::join(geoIDParts).c_str());
    if (returnCode != nullptr) *returnCode = PHYSLOC_NOT_IMPLEMENTED;
    return result;
  }
  uint8_t fields[kPartCount];
  for (size_t i = 0; i < kPartCount; ++i) {
    if (!qexGeoIDParts::toRecordByte(geoIDParts[i], fields[i])) {
      QEX_LOG_DEBUG(kTag, "GeoID part [%s] at PCI address [%s] is out of range for physical location encoding. ([%s])",
                    geoIDParts[i].c_str(), pciAddress.c_str(), qexGeoIDParts::join(geoIDParts).c_str());
      if (returnCode != nullptr) *returnCode = PHYSLOC_NOT_IMPLEMENTED;
      return result;
    }
  }
  uint8_t instance = 0;
  const bool hasInstance = extra != NotApplicable;
  if (hasInstance && !qexGeoIDParts::toRecordByte(extra, instance)) {
    QEX_LOG_DEBUG(kTag, "Instance [%s] at PCI address [%s] is out of range for physical location encoding.",
                  extra.c_str(), pciAddress.c_str());
    if (returnCode != nullptr) *returnCode = PHYSLOC_NOT_IMPLEMENTED;
    return result;
  }

  // The socket stays unset: libgeoloc2 derives it from the I/O slot.
  __physloc_data_t record;
  physlocInitDataFn(&record, PHYSLOC_DATA_VERSION);
  record.type = type;
  record.rack = fields[0];
  record.u_position = fields[1];
  record.slot = fields[2];
  if (hasInstance) record.instance = instance;

  unsigned long long code = 0;
  physloc_rtn_t outcome = physlocEncodeFn(&record, &code);
  if (outcome == PHYSLOC_SUCCESS) {
    result = hexCode(code);
    QEX_LOG_DEBUG(kTag, "PCI address [%s]: [%d] - {%s, %s, %s, %s} - PL: [%s]", pciAddress.c_str(),
                  static_cast<int>(type), geoIDParts[0].c_str(), geoIDParts[1].c_str(), geoIDParts[2].c_str(),
                  extra.c_str(), result.c_str());
  } else {
    QEX_LOG_DEBUG(kTag, "Failed to encode physical location for PCI address [%s]. (%d) [%hhu, %hhu, %hhu, %s]",
                  pciAddress.c_str(), static_cast<int>(outcome), record.rack, record.u_position, record.slot,
                  extra.c_str());
  }
  if (returnCode != nullptr) *returnCode = outcome;
  return result;
}

int32_t qexMRVTPhysLocInterface::getPCIeSlotForIOSlot(std::string pciAddress, std::string& slot) {
  slot = "0";
  if (!isPCIAddressFormatValid(pciAddress)) {
    QEX_LOG_DEBUG(kTag, "I/O controller PCI address is invalid. ([%s])", pciAddress.c_str());
    return -1;
  }
  std::vector<std::string> parts = qexUtils::getGeoIDInfo(pciAddress);
  if (parts.size() != kPartCount) {
    QEX_LOG_DEBUG(kTag, "PCI address: [%s]; Unexpected GeoID size: [%zu]!", pciAddress.c_str(), parts.size());
    return -2;
  }
  slot = parts[kSlotPart];
  QEX_LOG_DEBUG(kTag, "PCI address: [%s]; GeoID split size: [%zu]; Slot #: [%s]", pciAddress.c_str(), parts.size(),
                slot.c_str());
  return 0;
}

std::string qexMRVTPhysLocInterface::getPhysLocForPCIDevice(std::string pciAddress) {
  if (!isPCIAddressFormatValid(pciAddress)) {
    QEX_LOG_DEBUG(kTag, "I/O controller PCI address is invalid. ([%s])", pciAddress.c_str());
    return kUnknownLocation;
  }
  return physlocEncode(pciAddress, qexUtils::getGeoIDInfo(pciAddress), kPcieSlot, nullptr, NotApplicable);
}

std::string qexMRVTPhysLocInterface::getPhysLocForNetworkAdapter(std::string pciAddress) {
  if (!isPCIAddressFormatValid(pciAddress)) {
    QEX_LOG_DEBUG(kTag, "Network controller PCI address is invalid. ([%s])", pciAddress.c_str());
    return kUnknownLocation;
  }
  std::vector<std::string> parts = qexUtils::getGeoIDInfo(pciAddress);
  if (parts.size() != kPartCount) {
    QEX_LOG_DEBUG(kTag, "Unexpected GeoID split size [%zu] at PCI address [%s] for network adapter.", parts.size(),
                  pciAddress.c_str());
    return kUnknownLocation;
  }
  if (parts[kSlotPart] != "00") return physlocEncode(pciAddress, parts, kPcieSlot, nullptr, NotApplicable);
  // An on-board LAN port: the PCI function is the port.
  std::string function = pciAddress.substr(pciAddress.find('.') + 1);
  return physlocEncode(pciAddress, parts, kChassisLan, nullptr, function);
}

std::string qexMRVTPhysLocInterface::getPhysLocForChassisDriveSlot(std::string pciAddress, int32_t, int32_t bay) {
  if (!isPCIAddressFormatValid(pciAddress)) {
    QEX_LOG_DEBUG(kTag, "Storage controller PCI address is invalid. ([%s])", pciAddress.c_str());
    return kUnknownLocation;
  }
  // The drive-slot code holds rack, U position and bay only: the box plays no part.
  if (bay < 0 || bay > kLastDriveBay) {
    QEX_LOG_DEBUG(kTag, "Invalid internal drive bay # [%d] for physical location encoding at PCI address [%s].", bay,
                  pciAddress.c_str());
    return kUnknownLocation;
  }
  std::vector<std::string> parts = qexUtils::getGeoIDInfo(pciAddress);
  if (parts.size() != kPartCount) {
    QEX_LOG_DEBUG(kTag, "Unexpected GeoID split size [%zu] at PCI address [%s] for chassis drive slot.",
                  parts.size(), pciAddress.c_str());
    return kUnknownLocation;
  }
  parts[kSlotPart] = std::to_string(bay);
  return physlocEncode(pciAddress, parts, kDriveSlot, nullptr, "");
}

std::string qexMRVTPhysLocInterface::getPhysLocForExternalDrive(std::string pciAddress) {
  if (!isPCIAddressFormatValid(pciAddress)) {
    QEX_LOG_DEBUG(kTag, "Storage controller PCI address is invalid. ([%s])", pciAddress.c_str());
    return kUnknownLocation;
  }
  return physlocEncode(pciAddress, qexUtils::getGeoIDInfo(pciAddress), kExternalDrive, nullptr, NotApplicable);
}

std::string qexMRVTPhysLocInterface::getPhysLocForChassisStorageBackplane(std::string pciAddress, int32_t) {
  if (!isPCIAddressFormatValid(pciAddress)) {
    QEX_LOG_DEBUG(kTag, "Storage controller PCI address is invalid. ([%s])", pciAddress.c_str());
    return kUnknownLocation;
  }
  // The disk-assembly code holds rack and U position only: the box plays no part.
  std::vector<std::string> parts = qexUtils::getGeoIDInfo(pciAddress);
  if (parts.size() != kPartCount) {
    QEX_LOG_DEBUG(kTag, "Unexpected GeoID split size [%zu] at PCI address [%s] for storage backplane.", parts.size(),
                  pciAddress.c_str());
    return kUnknownLocation;
  }
  return physlocEncode(pciAddress, parts, kChassisDiskAssembly, nullptr, NotApplicable);
}

int32_t qexMRVTPhysLocInterface::checkIfPCIDevicesAreLocatedInSameChassis(std::string firstPciAddress,
                                                                          std::string secondPciAddress) {
  if (!isPCIAddressFormatValid(firstPciAddress) || !isPCIAddressFormatValid(secondPciAddress)) {
    QEX_LOG_DEBUG(kTag, "Either or both PCI addresses specified are not valid. ([%s], [%s])", firstPciAddress.c_str(),
                  secondPciAddress.c_str());
    return -1;
  }
  std::vector<std::string> first = qexUtils::getGeoIDInfo(firstPciAddress);
  std::vector<std::string> second = qexUtils::getGeoIDInfo(secondPciAddress);
  if (first.size() != kPartCount || second.size() != kPartCount) {
    QEX_LOG_DEBUG(kTag,
                  "Split size of either or both GeoIDs are invalid [%zu, %zu], at PCI addresses [%s, %s], "
                  "respectively.",
                  first.size(), second.size(), firstPciAddress.c_str(), secondPciAddress.c_str());
    return -2;
  }
  return first[0] == second[0] && first[1] == second[1] ? 2 : 1;
}

PCIDeviceFormFactor qexMRVTPhysLocInterface::getPCIDeviceFormFactor(std::string pciAddress) {
  std::string slot;
  int32_t status = getPCIeSlotForIOSlot(pciAddress, slot);
  if (status != 0) {
    QEX_LOG_DEBUG(kTag, "Unable to determine PCI slot for PCI address [%s]! (%d)", pciAddress.c_str(), status);
    return {-1, status};
  }
  if (slot == "00") {
    QEX_LOG_DEBUG(kTag, "The device at PCI address [%s] is an on-board device.", pciAddress.c_str());
    return {0, 0};
  }
  QEX_LOG_DEBUG(kTag, "The device at PCI address [%s] is an add-in device.", pciAddress.c_str());
  return {1, 0};
}

int32_t qexMRVTPhysLocInterface::getChassisLocationForIOSlot(std::string pciAddress, std::string& chassisLocation) {
  if (!isPCIAddressFormatValid(pciAddress)) {
    QEX_LOG_DEBUG(kTag, "I/O controller PCI address is invalid. ([%s])", pciAddress.c_str());
    return -1;
  }
  std::vector<std::string> parts = qexUtils::getGeoIDInfo(pciAddress);
  if (parts.size() != kPartCount) {
    QEX_LOG_DEBUG(kTag, "Unexpected GeoID split size [%zu] at PCI address [%s] for chassis location.", parts.size(),
                  pciAddress.c_str());
    return -2;
  }
  chassisLocation = "r" + parts[0] + "i" + parts[1];
  return 0;
}
