// Stand-in for libstoragecore.so: the SA_ operations on a controller data
// area (CDA). Each call re-reads storagecore.json, finds its controller by
// the PCI text the CDA was bound to, honours that controller's knobs (result
// codes, null or unterminated texts, delays) and logs the call with its CDA.
// A call on a freed CDA is logged as an error and fails.
#include <cstdio>
#include <cstring>

#include "qexSimStorageCore.h"
#include "qexStorageCoreTypes.h"

using namespace qexSimStorageCore;

namespace {

struct Call {
  Json::Value controllerValue;
  const Json::Value* controller = nullptr;  // &controllerValue when found
  bool usable = false;
  Call() = default;
  Call(const Call& other) : controllerValue(other.controllerValue), usable(other.usable) {
    controller = other.controller ? &controllerValue : nullptr;
  }
  Call& operator=(const Call&) = delete;
};

// Logs the call and finds the CDA's controller; usable when the CDA is live,
// bound and its controller still listed.
Call begin(const char* name, void* cda) {
  Call call;
  Block* header = headerOf(cda);
  std::string id = header ? std::to_string(header->id) : "?";
  if (header && header->state == BLOCK_FREED) {
    logLine(std::string("ERROR freed-cda ") + name + " cda=" + id);
    return call;
  }
  logLine(std::string("call ") + name + " cda=" + id);
  Cda* c = static_cast<Cda*>(cda);
  if (header == nullptr || c->magic != kCdaMagic || !c->initialized) return call;
  Json::Value root = scenario();
  const Json::Value& list = root["controllers"];
  for (Json::ArrayIndex i = 0; list.isArray() && i < list.size(); i++)
    if (list[i].isObject() && list[i]["pci"].asString() == c->pci) {
      call.controllerValue = list[i];
      call.controller = &call.controllerValue;
      break;
    }
  if (call.controller) delayFor((*call.controller)["delayMs"], name);
  call.usable = call.controller != nullptr;
  return call;
}

long resultKnob(const Call& call, const char* name, long normal) {
  if (!call.controller) return normal;
  const Json::Value& v = (*call.controller)["results"][name];
  return v.isInt64() ? static_cast<long>(v.asInt64()) : normal;
}

// Writes a text the way the controller's knob for this call says.
char* textOut(const Call& call, const char* name, const std::string& text, char* buffer, unsigned long size) {
  if (!call.usable || buffer == nullptr || size == 0) return nullptr;
  std::string mode = (*call.controller)["texts"][name].asString();
  if (mode == "null") return nullptr;
  if (mode == "unterminated") {
    std::memset(buffer, 'Z', size);
    return buffer;
  }
  std::snprintf(buffer, size, "%s", text.c_str());
  return buffer;
}

std::string field(const Call& call, const char* key) {
  return call.usable ? (*call.controller)[key].asString() : std::string();
}

unsigned int number(const Call& call, const char* key) {
  if (!call.usable) return 0;
  const Json::Value& v = (*call.controller)[key];
  if (v.isUInt()) return v.asUInt();
  if (v.isString()) return static_cast<unsigned int>(std::strtoul(v.asCString(), nullptr, 0));
  return 0;
}

}  // namespace

QEX_SC_EXPORT void InitializeStorageCore(const char* text) {
  logLine(std::string("init storagecore ") + (text ? text : "(null)"));
}

QEX_SC_EXPORT void UnInitializeStorageCore(void) { logLine("uninit storagecore"); }

QEX_SC_EXPORT unsigned long SA_GetCDASize(void) { return sizeof(Cda); }

QEX_SC_EXPORT unsigned short SA_InitializeCDA(void* cda, void* descriptor) {
  Block* header = headerOf(cda);
  Descriptor* d = static_cast<Descriptor*>(descriptor);
  if (header == nullptr || header->state != BLOCK_LIVE || header->size < sizeof(Cda) || d == nullptr ||
      d->magic != kDescriptorMagic) {
    logLine("ERROR bad-initialize");
    return 0;
  }
  Cda* c = static_cast<Cda*>(cda);
  *c = Cda{kCdaMagic, 1, d->index, {}};
  std::memcpy(c->pci, d->pci, sizeof c->pci);
  Call call = begin("SA_InitializeCDA", cda);
  long result = resultKnob(call, "SA_InitializeCDA", 1);
  if (result != 1) c->initialized = 0;
  return static_cast<unsigned short>(result);
}

QEX_SC_EXPORT unsigned short SA_ReInitializeCDA(void* cda) {
  Call call = begin("SA_ReInitializeCDA", cda);
  return static_cast<unsigned short>(call.usable ? resultKnob(call, "SA_ReInitializeCDA", 1) : 0);
}

QEX_SC_EXPORT unsigned short SA_UnInitializeCDA(void* cda) {
  Call call = begin("SA_UnInitializeCDA", cda);
  Block* header = headerOf(cda);
  if (header == nullptr || header->state != BLOCK_LIVE) return 0;
  static_cast<Cda*>(cda)->initialized = 0;
  return 1;
}

QEX_SC_EXPORT char* SA_GetControllerPCILocation(void* cda, char* buffer, unsigned long size) {
  Call call = begin("SA_GetControllerPCILocation", cda);
  return textOut(call, "SA_GetControllerPCILocation", field(call, "pci"), buffer, size);
}

QEX_SC_EXPORT char* SA_GetControllerFirmwareVersion(void* cda, char* buffer, unsigned long size) {
  Call call = begin("SA_GetControllerFirmwareVersion", cda);
  return textOut(call, "SA_GetControllerFirmwareVersion", field(call, "firmware"), buffer, size);
}

QEX_SC_EXPORT unsigned short SA_GetControllerFirmwareBuildNumber(void* cda) {
  Call call = begin("SA_GetControllerFirmwareBuildNumber", cda);
  return static_cast<unsigned short>(number(call, "build"));
}

QEX_SC_EXPORT char* SA_GetControllerSerialNumber(void* cda, char* buffer, unsigned long size) {
  Call call = begin("SA_GetControllerSerialNumber", cda);
  return textOut(call, "SA_GetControllerSerialNumber", field(call, "serial"), buffer, size);
}

QEX_SC_EXPORT unsigned int SA_GetControllerStatusInfo(void* cda) {
  Call call = begin("SA_GetControllerStatusInfo", cda);
  return number(call, "status");
}

QEX_SC_EXPORT unsigned char SA_GetControllerHealth(void* cda) { return begin("SA_GetControllerHealth", cda).usable; }

QEX_SC_EXPORT unsigned char SA_GetControllerHealthRollup(void* cda) {
  return begin("SA_GetControllerHealthRollup", cda).usable;
}

// Bytes 8 to 23 carry the serial number, unterminated when it has 16
// characters; every other byte is a non-zero filler.
QEX_SC_EXPORT int SA_GetControllerManufacturingData(void* cda, _SA_CONTROLLER_MANUFACTURING_DATA* data) {
  Call call = begin("SA_GetControllerManufacturingData", cda);
  if (!call.usable || data == nullptr) return 0;
  long result = resultKnob(call, "SA_GetControllerManufacturingData", 1);
  if (result != 1) return static_cast<int>(result);
  std::memset(data->bytes, 'M', sizeof data->bytes);
  std::memset(data->bytes + QEX_SA_SERIAL_OFFSET, 0, QEX_SA_SERIAL_LENGTH);
  std::string serial = field(call, "serial");
  std::memcpy(data->bytes + QEX_SA_SERIAL_OFFSET, serial.data(),
              serial.size() < QEX_SA_SERIAL_LENGTH ? serial.size() : QEX_SA_SERIAL_LENGTH);
  return 1;
}

QEX_SC_EXPORT unsigned int SA_GetControllerPCIValue(void* cda, unsigned char selector) {
  Call call = begin("SA_GetControllerPCIValue", cda);
  if (selector == QEX_SA_PCI_VENDOR_DEVICE) return number(call, "pciValue1");
  if (selector == QEX_SA_PCI_SUBSYSTEM) return number(call, "pciValue2");
  return 0;
}

// Devices behind the controller are not simulated: every enumeration is
// empty and every device query fails.
#define QEX_SC_ENUM(name) \
  QEX_SC_EXPORT unsigned short name(void* cda, unsigned short) { return begin(#name, cda), QEX_SA_INDEX_NONE; }
#define QEX_SC_INDEX_TEXT(name) \
  QEX_SC_EXPORT char* name(void* cda, unsigned short, char*, unsigned long) { return begin(#name, cda), nullptr; }
#define QEX_SC_INDEX_WORD(name) \
  QEX_SC_EXPORT unsigned int name(void* cda, unsigned short) { return begin(#name, cda), 0u; }
#define QEX_SC_INDEX_BYTE(name) \
  QEX_SC_EXPORT unsigned char name(void* cda, unsigned short) { return begin(#name, cda), 0; }

QEX_SC_ENUM(SA_EnumerateControllerPhysicalDrives)
QEX_SC_INDEX_WORD(SA_GetPhysicalDriveBasicInfo)
QEX_SC_INDEX_TEXT(SA_GetPhysicalDriveModel)
QEX_SC_INDEX_TEXT(SA_GetPhysicalDriveSerialNumber)
QEX_SC_INDEX_TEXT(SA_GetPhysicalDriveFirmwareVersion)
QEX_SC_INDEX_TEXT(SA_GetPhysicalDriveVendorID)
QEX_SC_EXPORT unsigned long SA_GetPhysicalDriveSize(void* cda, unsigned short, unsigned char) {
  return begin("SA_GetPhysicalDriveSize", cda), 0ul;
}
QEX_SC_INDEX_WORD(SA_GetPhysicalDriveStatusInfo)
QEX_SC_INDEX_BYTE(SA_GetPhysicalDriveHealth)
QEX_SC_EXPORT char* SA_GetPhysicalDriveLocation(void* cda, unsigned short, unsigned char, char*, unsigned long) {
  return begin("SA_GetPhysicalDriveLocation", cda), nullptr;
}
QEX_SC_ENUM(SA_EnumerateControllerLogicalDrives)
QEX_SC_INDEX_TEXT(SA_GetLogicalDriveUniqueVolumeID)
QEX_SC_INDEX_WORD(SA_GetLogicalDriveStatusInfo)
QEX_SC_INDEX_BYTE(SA_GetLogicalDriveHealth)
QEX_SC_EXPORT unsigned long SA_GetLogicalDriveSize(void* cda, unsigned short, unsigned char) {
  return begin("SA_GetLogicalDriveSize", cda), 0ul;
}
QEX_SC_ENUM(SA_GetLogicalDriveRAIDInfo)
QEX_SC_ENUM(SA_GetLogicalDriveArray)
QEX_SC_EXPORT unsigned short SA_EnumerateArrayPhysicalDrives(void* cda, unsigned short, unsigned short) {
  return begin("SA_EnumerateArrayPhysicalDrives", cda), QEX_SA_INDEX_NONE;
}
QEX_SC_EXPORT int SA_SendPhysicalDeviceSCSICommand(void* cda, unsigned short, _SCSIRequest*) {
  return begin("SA_SendPhysicalDeviceSCSICommand", cda), 0;
}
QEX_SC_EXPORT int SA_CanSendPhysicalDeviceSCSICommand(void* cda, unsigned short) {
  return begin("SA_CanSendPhysicalDeviceSCSICommand", cda), 0;
}
QEX_SC_EXPORT int SA_GetPhysicalDriveConnectorIndex(void* cda, unsigned short) {
  return begin("SA_GetPhysicalDriveConnectorIndex", cda), -1;
}
QEX_SC_EXPORT int SA_GetControllerConnectorInfo(void* cda, unsigned short, _CONTROLLER_CONNECTOR_INFO*) {
  return begin("SA_GetControllerConnectorInfo", cda), 0;
}
QEX_SC_ENUM(SA_EnumerateControllerStorageEnclosures)
QEX_SC_INDEX_TEXT(SA_GetStorageEnclosureVendorID)
QEX_SC_INDEX_TEXT(SA_GetStorageEnclosureProductID)
QEX_SC_EXPORT unsigned short SA_GetStorageEnclosureDeviceCount(void* cda, unsigned short, unsigned char) {
  return begin("SA_GetStorageEnclosureDeviceCount", cda), 0;
}
QEX_SC_INDEX_TEXT(SA_GetStorageEnclosureSerialNumber)
QEX_SC_INDEX_BYTE(SA_GetStorageEnclosureBackplaneInterfaceType)
QEX_SC_INDEX_BYTE(SA_GetStorageEnclosurePathCount)
QEX_SC_EXPORT char* SA_GetStorageEnclosurePathName(void* cda, unsigned short, unsigned char, unsigned char, char*,
                                                  unsigned long) {
  return begin("SA_GetStorageEnclosurePathName", cda), nullptr;
}
QEX_SC_INDEX_TEXT(SA_GetUBMBackplaneProductString)
QEX_SC_INDEX_WORD(SA_GetUBMBackplaneManagerDeviceCode)
QEX_SC_ENUM(SA_GetUBMBackplanePCIVendorID)
QEX_SC_INDEX_TEXT(SA_GetUBMBackplaneVersion)
#ifndef QEX_SC_NO_UBM_PART_NUMBER
QEX_SC_INDEX_TEXT(SA_GetUBMBackplanePartNumber)
#endif
QEX_SC_INDEX_WORD(SA_GetStorageEnclosureStatusInfo)
