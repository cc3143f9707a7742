// Stand-in for libstoragecore.so, the devices behind a controller: its
// physical drives, logical drives (with their arrays), connectors and
// storage enclosures, from the controller's object in storagecore.json:
//   "drives": [{"index": 0,            the library's drive index (default: position)
//     "basicInfo": "0x11", "model": "ATA     MODEL", "serial": "SN", "firmware": "FW",
//     "vendor": "ATA     ", "size": 480103981056, "status": 0, "location": "CN0:1:3",
//     "connector": 0,                  connector index (absent: none, 0xFFFF)
//     "driveModel": "drives/x.json",   pass-through answers (sim/drives format)
//     "scsiLength": 600, "scsiStatus": 2,   override the reported length and status
//     "results": {"SA_CanSendPhysicalDeviceSCSICommand": 0, ...},
//     "texts": {"SA_GetPhysicalDriveSerialNumber": "null", ...}}],
//   "connectors": [{"index": 0, "type": 1}],   absent: every connector is internal;
//                                      a connector not listed cannot be read
//   "logicalDrives": [{"index": 0, "volumeID": "600...", "status": 0, "size": 1,
//     "raid": "0x0002", "array": 0 (absent: none), "members": [0, 1]}],
//   "enclosures": [{"index": 0, "deviceCount": 8, "serial": "SN", "interfaceType": 4,
//     "paths": ["1"], "product": "P", "version": "1.10", "partNumber": "PN",
//     "vendorID": "0x1734", "deviceCode": 3, "status": 0, "vendor": "V", "productID": "P"}],
//   "repeatIndex": {"SA_EnumerateControllerPhysicalDrives": 0}   after the last item that
//                                      enumeration returns this index instead of 0xFFFF
#include <cstring>

#include "qexSimStorageCoreCall.h"
#include "qexStorageCoreTypes.h"

using namespace qexSimStorageCore;

namespace {

// The index after `after` in a list of devices (or of member indexes).
unsigned short nextIn(const Call& call, const char* name, const Json::Value& items, unsigned short after,
                      bool members) {
  // Finds the position of the next item first and reads the index there afterwards. Position 0
  // stands when `after` is QEX_SA_INDEX_NONE, the value that opens a walk.
  Json::ArrayIndex at = 0;
  // Shortcut for a list whose item at position `after` also carries that index; it saves the
  // search from the start. Member lists are left out because they hold drive indexes, which say
  // nothing about positions in the list.
  if (after != QEX_SA_INDEX_NONE && !members && after < items.size() && indexOf(items[after], after) == after) {
    at = after + 1u;
  } else if (after != QEX_SA_INDEX_NONE) {
    // The search stops at the list's size when `after` is not listed, so an unknown index gets the
    // answer for the end of the walk, not the first item. With members [4, 7], `after` 4 stops at
    // position 0, and the step below moves on to position 1, which gives 7.
    while (at < items.size() && (members ? static_cast<unsigned short>(items[at].asUInt()) : indexOf(items[at], at)) !=
                                    after)
      at++;
    if (at < items.size()) at++;
  }
  if (items.isArray() && at < items.size())
    return members ? static_cast<unsigned short>(items[at].asUInt()) : indexOf(items[at], at);
  // Past the last item. A repeat index makes the walk circular: drives 0 and 1 with a repeat of 0
  // give 0, 1, 0, 1 and so on, so a caller that waits only for QEX_SA_INDEX_NONE does not stop.
  // The controller is dereferenced without a check, so callers must pass a usable Call.
  const Json::Value& repeat = (*call.controller)["repeatIndex"][name];
  return repeat.isUInt() ? static_cast<unsigned short>(repeat.asUInt()) : QEX_SA_INDEX_NONE;
}

// Nothing is remembered between steps: the caller's `after` is the whole state of the walk. As
// begin runs again at each step, a scenario changed in mid-walk counts from the next step on. A
// missing list gives QEX_SA_INDEX_NONE without a look at repeatIndex.
unsigned short enumerate(const char* name, void* cda, const char* list, unsigned short after) {
  Call call = begin(name, cda);
  if (!call.usable) return QEX_SA_INDEX_NONE;
  const Json::Value& items = (*call.controller)[list];
  return items.isArray() ? nextIn(call, name, items, after, false) : QEX_SA_INDEX_NONE;
}

// Null means that the call is not usable, the device is not listed or textOut refused. A listed
// device that merely lacks the key gives an empty text, which counts as success.
char* deviceText(const char* name, void* cda, const char* list, unsigned short index, const char* key,
                 char* buffer, unsigned long size) {
  Call call = begin(name, cda);
  const Json::Value* d = deviceAt(call, list, index);
  return d ? textOut(d, name, (*d)[key].asString(), buffer, size) : nullptr;
}

// `none` is the answer for an unlisted device and the default for a listed one without the key.
// The "results" knob wins over the field, whether or not the field is there, but it cannot act for
// an unlisted device because it sits in the device's own object.
unsigned long deviceNumber(const char* name, void* cda, const char* list, unsigned short index, const char* key,
                           unsigned long none = 0) {
  Call call = begin(name, cda);
  const Json::Value* d = deviceAt(call, list, index);
  if (d == nullptr) return none;
  // Values pass through long so that a negative knob survives until the exported function narrows
  // it: -1 ends as 0xFFFF in an unsigned short and as -1 in an int.
  if (!d->isMember(key)) return static_cast<unsigned long>(resultKnob(d, name, static_cast<long>(none)));
  return static_cast<unsigned long>(resultKnob(d, name, static_cast<long>(numberOf(*d, key))));
}

}  // namespace

// Physical drives.
QEX_SC_EXPORT unsigned short SA_EnumerateControllerPhysicalDrives(void* cda, unsigned short after) {
  return enumerate("SA_EnumerateControllerPhysicalDrives", cda, "drives", after);
}
// The name is given twice, as the symbol and as a string. The string is the key for the log,
// "delayMs", "results" and "texts", so both must change together or the scenario's knobs no longer
// reach the call.
QEX_SC_EXPORT unsigned int SA_GetPhysicalDriveBasicInfo(void* cda, unsigned short pd) {
  return static_cast<unsigned int>(deviceNumber("SA_GetPhysicalDriveBasicInfo", cda, "drives", pd, "basicInfo"));
}
QEX_SC_EXPORT char* SA_GetPhysicalDriveModel(void* cda, unsigned short pd, char* buffer, unsigned long size) {
  return deviceText("SA_GetPhysicalDriveModel", cda, "drives", pd, "model", buffer, size);
}
QEX_SC_EXPORT char* SA_GetPhysicalDriveSerialNumber(void* cda, unsigned short pd, char* buffer, unsigned long size) {
  return deviceText("SA_GetPhysicalDriveSerialNumber", cda, "drives", pd, "serial", buffer, size);
}
QEX_SC_EXPORT char* SA_GetPhysicalDriveFirmwareVersion(void* cda, unsigned short pd, char* buffer,
                                                      unsigned long size) {
  return deviceText("SA_GetPhysicalDriveFirmwareVersion", cda, "drives", pd, "firmware", buffer, size);
}
// Padding is passed on untrimmed: "ATA" with its five blanks needs a buffer of 9 bytes, counting
// the NUL, and loses the last blank in one of 8.
QEX_SC_EXPORT char* SA_GetPhysicalDriveVendorID(void* cda, unsigned short pd, char* buffer, unsigned long size) {
  return deviceText("SA_GetPhysicalDriveVendorID", cda, "drives", pd, "vendor", buffer, size);
}
// Selector 2 is the size in bytes; any other selector gives 0.
QEX_SC_EXPORT unsigned long SA_GetPhysicalDriveSize(void* cda, unsigned short pd, unsigned char selector) {
  // Looked up before the selector is judged, so a call with another selector is logged and delayed
  // just the same.
  unsigned long size = deviceNumber("SA_GetPhysicalDriveSize", cda, "drives", pd, "size");
  return selector == 2 ? size : 0;
}
QEX_SC_EXPORT unsigned int SA_GetPhysicalDriveStatusInfo(void* cda, unsigned short pd) {
  return static_cast<unsigned int>(deviceNumber("SA_GetPhysicalDriveStatusInfo", cda, "drives", pd, "status"));
}
// Without a "health" field the answer is 0, the same as for a drive that is not listed.
QEX_SC_EXPORT unsigned char SA_GetPhysicalDriveHealth(void* cda, unsigned short pd) {
  return static_cast<unsigned char>(deviceNumber("SA_GetPhysicalDriveHealth", cda, "drives", pd, "health"));
}
// Format 1 is the location text; any other format fails.
QEX_SC_EXPORT char* SA_GetPhysicalDriveLocation(void* cda, unsigned short pd, unsigned char format, char* buffer,
                                               unsigned long size) {
  // The text is fetched before the format is judged, so the buffer may already be written when
  // another format returns null. The result, not the buffer, tells whether the call succeeded.
  char* text = deviceText("SA_GetPhysicalDriveLocation", cda, "drives", pd, "location", buffer, size);
  return format == 1 ? text : nullptr;
}
// The missing connector comes back as the positive int 65535, not as -1, so a test for a negative
// result does not catch it.
QEX_SC_EXPORT int SA_GetPhysicalDriveConnectorIndex(void* cda, unsigned short pd) {
  return static_cast<int>(
      deviceNumber("SA_GetPhysicalDriveConnectorIndex", cda, "drives", pd, "connector", QEX_SA_INDEX_NONE));
}
QEX_SC_EXPORT int SA_GetControllerConnectorInfo(void* cda, unsigned short connector,
                                                _CONTROLLER_CONNECTOR_INFO* info) {
  // Returns 1 on success and 0 on failure, the reverse of the event calls, where 0 is success. On
  // failure `info` is left untouched.
  Call call = begin("SA_GetControllerConnectorInfo", cda);
  if (!call.usable || info == nullptr) return 0;
  uint32_t type = 0;
  // The presence of the key decides, not its content: without "connectors" any index succeeds with
  // type 0, while an empty list makes each lookup fail. A listed connector can also be made to
  // fail with its "fail" field.
  if (call.controller->isMember("connectors")) {
    const Json::Value* c = deviceAt(call, "connectors", connector);
    if (c == nullptr || (*c)["fail"].asBool()) return 0;
    type = static_cast<uint32_t>(numberOf(*c, "type"));
  }
  // Fills the record with a pattern other than zero, so that a caller reading more than
  // connectorType gets conspicuous values instead of plausible zeros. The type must be stored
  // after the fill.
  std::memset(info, 0x5A, sizeof *info);
  info->connectorType = type;
  return 1;
}

// Logical drives and their arrays.
QEX_SC_EXPORT unsigned short SA_EnumerateControllerLogicalDrives(void* cda, unsigned short after) {
  return enumerate("SA_EnumerateControllerLogicalDrives", cda, "logicalDrives", after);
}
QEX_SC_EXPORT char* SA_GetLogicalDriveUniqueVolumeID(void* cda, unsigned short ld, char* buffer, unsigned long size) {
  return deviceText("SA_GetLogicalDriveUniqueVolumeID", cda, "logicalDrives", ld, "volumeID", buffer, size);
}
QEX_SC_EXPORT unsigned int SA_GetLogicalDriveStatusInfo(void* cda, unsigned short ld) {
  return static_cast<unsigned int>(deviceNumber("SA_GetLogicalDriveStatusInfo", cda, "logicalDrives", ld, "status"));
}
QEX_SC_EXPORT unsigned char SA_GetLogicalDriveHealth(void* cda, unsigned short ld) {
  return static_cast<unsigned char>(deviceNumber("SA_GetLogicalDriveHealth", cda, "logicalDrives", ld, "health"));
}
// Selector 1 is the size in bytes; any other selector gives 0.
QEX_SC_EXPORT unsigned long SA_GetLogicalDriveSize(void* cda, unsigned short ld, unsigned char selector) {
  // The selector for bytes differs from the one for physical drives: 1 here, 2 there. A "results"
  // knob is subject to it too, as it is applied inside the lookup.
  unsigned long size = deviceNumber("SA_GetLogicalDriveSize", cda, "logicalDrives", ld, "size");
  return selector == 1 ? size : 0;
}
QEX_SC_EXPORT unsigned short SA_GetLogicalDriveRAIDInfo(void* cda, unsigned short ld) {
  return static_cast<unsigned short>(deviceNumber("SA_GetLogicalDriveRAIDInfo", cda, "logicalDrives", ld, "raid"));
}
// The default keeps a drive without an array apart from one on array 0, which is a valid number.
QEX_SC_EXPORT unsigned short SA_GetLogicalDriveArray(void* cda, unsigned short ld) {
  return static_cast<unsigned short>(
      deviceNumber("SA_GetLogicalDriveArray", cda, "logicalDrives", ld, "array", QEX_SA_INDEX_NONE));
}
// The members of the first logical drive on this array.
QEX_SC_EXPORT unsigned short SA_EnumerateArrayPhysicalDrives(void* cda, unsigned short array, unsigned short after) {
  Call call = begin("SA_EnumerateArrayPhysicalDrives", cda);
  if (!call.usable) return QEX_SA_INDEX_NONE;
  const Json::Value& lds = (*call.controller)["logicalDrives"];
  // Arrays have no list of their own and are found through the logical drives. The isMember test
  // matters because numberOf gives 0 for a missing field, which would put a drive without an array
  // on array 0. A drive without a member list is passed over, so a later one on the same array can
  // answer.
  for (Json::ArrayIndex i = 0; lds.isArray() && i < lds.size(); i++)
    if (lds[i].isObject() && lds[i].isMember("array") && numberOf(lds[i], "array") == array &&
        lds[i]["members"].isArray())
      return nextIn(call, "SA_EnumerateArrayPhysicalDrives", lds[i]["members"], after, true);
  return QEX_SA_INDEX_NONE;
}

// Storage enclosures and UBM backplanes.
QEX_SC_EXPORT unsigned short SA_EnumerateControllerStorageEnclosures(void* cda, unsigned short after) {
  return enumerate("SA_EnumerateControllerStorageEnclosures", cda, "enclosures", after);
}
QEX_SC_EXPORT char* SA_GetStorageEnclosureVendorID(void* cda, unsigned short e, char* buffer, unsigned long size) {
  return deviceText("SA_GetStorageEnclosureVendorID", cda, "enclosures", e, "vendor", buffer, size);
}
QEX_SC_EXPORT char* SA_GetStorageEnclosureProductID(void* cda, unsigned short e, char* buffer, unsigned long size) {
  return deviceText("SA_GetStorageEnclosureProductID", cda, "enclosures", e, "productID", buffer, size);
}
// The last argument is ignored: the count is the same whatever the caller passes there.
QEX_SC_EXPORT unsigned short SA_GetStorageEnclosureDeviceCount(void* cda, unsigned short e, unsigned char) {
  return static_cast<unsigned short>(
      deviceNumber("SA_GetStorageEnclosureDeviceCount", cda, "enclosures", e, "deviceCount"));
}
QEX_SC_EXPORT char* SA_GetStorageEnclosureSerialNumber(void* cda, unsigned short e, char* buffer,
                                                      unsigned long size) {
  return deviceText("SA_GetStorageEnclosureSerialNumber", cda, "enclosures", e, "serial", buffer, size);
}
QEX_SC_EXPORT unsigned char SA_GetStorageEnclosureBackplaneInterfaceType(void* cda, unsigned short e) {
  return static_cast<unsigned char>(
      deviceNumber("SA_GetStorageEnclosureBackplaneInterfaceType", cda, "enclosures", e, "interfaceType"));
}
// Counts the list itself, so there is no separate number to keep in step with "paths". The
// "results" knob has no effect here, since the answer does not go through deviceNumber.
QEX_SC_EXPORT unsigned char SA_GetStorageEnclosurePathCount(void* cda, unsigned short e) {
  Call call = begin("SA_GetStorageEnclosurePathCount", cda);
  const Json::Value* d = deviceAt(call, "enclosures", e);
  return d && (*d)["paths"].isArray() ? static_cast<unsigned char>((*d)["paths"].size()) : 0;
}
QEX_SC_EXPORT char* SA_GetStorageEnclosurePathName(void* cda, unsigned short e, unsigned char path, unsigned char,
                                                  char* buffer, unsigned long size) {
  Call call = begin("SA_GetStorageEnclosurePathName", cda);
  const Json::Value* d = deviceAt(call, "enclosures", e);
  // Paths are numbered from 0 without gaps: with "paths" ["1"], path 0 gives the text "1" and path
  // 1 gives null.
  if (d == nullptr || !(*d)["paths"].isArray() || path >= (*d)["paths"].size()) return nullptr;
  // The "texts" knob belongs to the enclosure, so it shapes all of its path names alike.
  return textOut(d, "SA_GetStorageEnclosurePathName", (*d)["paths"][path].asString(), buffer, size);
}
// Reads "product", a field apart from the "productID" of SA_GetStorageEnclosureProductID, so a
// scenario can let the two texts differ.
QEX_SC_EXPORT char* SA_GetUBMBackplaneProductString(void* cda, unsigned short e, char* buffer, unsigned long size) {
  return deviceText("SA_GetUBMBackplaneProductString", cda, "enclosures", e, "product", buffer, size);
}
QEX_SC_EXPORT unsigned int SA_GetUBMBackplaneManagerDeviceCode(void* cda, unsigned short e) {
  return static_cast<unsigned int>(
      deviceNumber("SA_GetUBMBackplaneManagerDeviceCode", cda, "enclosures", e, "deviceCode"));
}
// A number from "vendorID", not the text in "vendor": "0x1734" gives 5940.
QEX_SC_EXPORT unsigned short SA_GetUBMBackplanePCIVendorID(void* cda, unsigned short e) {
  return static_cast<unsigned short>(deviceNumber("SA_GetUBMBackplanePCIVendorID", cda, "enclosures", e, "vendorID"));
}
QEX_SC_EXPORT char* SA_GetUBMBackplaneVersion(void* cda, unsigned short e, char* buffer, unsigned long size) {
  return deviceText("SA_GetUBMBackplaneVersion", cda, "enclosures", e, "version", buffer, size);
}
#ifndef QEX_SC_NO_UBM_PART_NUMBER
// With QEX_SC_NO_UBM_PART_NUMBER defined the symbol is not exported at all, so a lookup by name
// finds nothing, which is a different case from a call that returns null.
QEX_SC_EXPORT char* SA_GetUBMBackplanePartNumber(void* cda, unsigned short e, char* buffer, unsigned long size) {
  return deviceText("SA_GetUBMBackplanePartNumber", cda, "enclosures", e, "partNumber", buffer, size);
}
#endif
// An enclosure that is not listed also reads as 0, so this value alone does not show that the
// enclosure exists; the enumeration does.
QEX_SC_EXPORT unsigned int SA_GetStorageEnclosureStatusInfo(void* cda, unsigned short e) {
  return static_cast<unsigned int>(deviceNumber("SA_GetStorageEnclosureStatusInfo", cda, "enclosures", e, "status"));
}
