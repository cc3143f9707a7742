/*
 * Lists Fibre Channel adapters through the HBA API and answers inventory and port-state queries by
 * the name each was listed under. The constructor builds the name and address maps first and loads
 * the library only if that succeeded; otherwise enumeration lists nothing. populateFCInstances
 * fills _fcHBAList and leaves the handles open, fetchFCProperties reads such a record and closes
 * its handle, and discoverFCStatusInfo opens a short-lived handle of its own. These three take
 * _fcInterfaceLock, which is not recursive, so the helpers they call rely on it being held and
 * must not lock it again.
 */
#include "qexFCVMwareInterface.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hbaLoader.h"
#include "qexLog.h"
#include "qexUtils.h"

namespace {

const char kTag[] = "FC_VMWARE_INTERFACE";
const char kNotAvailable[] = "NotAvailable";

std::string errorText() { return qexUtils::getErrorDescription(errno); }

// A vendor text field up to its first NUL, never beyond its width.
std::string fieldText(const char* field, size_t size, const char* what, const std::string& adapter) {
  size_t length = strnlen(field, size);
  if (length == size)
    QEX_LOG_WARNING(kTag, "%s of FC adapter %s is not terminated; cut at %zu characters", what, adapter.c_str(), size);
  return std::string(field, length);
}

// "0x10df" -> "10df"; a text too short to hold the prefix gives "".
std::string withoutPrefix(const std::string& id) { return id.size() < 2 ? std::string() : id.substr(2); }

}  // namespace

qexFCVMwareInterface::qexFCVMwareInterface() {
  if (initializeFCMaps() == -1) {
    QEX_LOG_DEBUG(kTag, "%s", "FC pre-requisite map could not be populated");
    // Leaves _isFCLibraryLoaded false, so populateFCInstances returns at once and the destructor
    // has no library to free.
    return;
  }
  _isFCLibraryLoaded = loadFCLibrary();
}

qexFCVMwareInterface::~qexFCVMwareInterface() {
  {
    // Handles are closed while the library that issued them is still loaded; the inner block
    // releases the lock before the unload.
    std::lock_guard<std::mutex> lock(_fcInterfaceLock);
    closeListedHandles();
  }
  if (unloadFCLibrary()) {
    QEX_LOG_DEBUG(kTag, "%s", "FC HBA vendor library unloaded successfully");
  } else {
    int error = errno;
    QEX_LOG_DEBUG(kTag, "Unable to unload FC HBA vendor library, Error : %d, Reason : %s", error, errorText().c_str());
  }
}

bool qexFCVMwareInterface::loadFCLibrary() {
  if (HBA_LoadLibrary() == HBA_STATUS_OK) {
    QEX_LOG_DEBUG(kTag, "%s", "FC HBA vendor library loaded successfully");
    return true;
  }
  int error = errno;
  QEX_LOG_DEBUG(kTag, "Could not load FC HBA vendor library, Error : %d, Reason : %s", error, errorText().c_str());
  return false;
}

bool qexFCVMwareInterface::unloadFCLibrary() {
  // A library that was not loaded counts as unloaded, so the destructor logs success without
  // calling HBA_FreeLibrary.
  if (!_isFCLibraryLoaded) return true;
  return HBA_FreeLibrary() == HBA_STATUS_OK;
}

void qexFCVMwareInterface::closeListedHandles() {
  for (FC::fcHBAProperties& record : _fcHBAList) {
    if (record.adapterHandle == 0) continue;
    closeAdapter(record.adapterHandle);
    record.adapterHandle = 0;
  }
}

// Callers work on a copy of the record, so the listed one has to be zeroed too; otherwise
// closeListedHandles would later close the same handle a second time.
void qexFCVMwareInterface::forgetHandle(uint32_t handle) {
  for (FC::fcHBAProperties& record : _fcHBAList)
    if (record.adapterHandle == handle) record.adapterHandle = 0;
}

void qexFCVMwareInterface::populateFCInstances(std::list<std::string>& names) {
  std::lock_guard<std::mutex> lock(_fcInterfaceLock);
  if (!_isFCLibraryLoaded) return;
  // Must come before the clear, which discards the records that hold the open handles.
  closeListedHandles();
  _fcHBAList.clear();
  int32_t count = static_cast<int32_t>(HBA_GetNumberOfAdapters());
  QEX_LOG_DEBUG(kTag, "The numFCAdapters is %d", count);
  for (int32_t index = 0; index < count; ++index) {
    FC::fcHBAProperties record;
    record.adapterIndex = static_cast<uint32_t>(index);
    if (!openAdapter(record)) {
      int error = errno;
      QEX_LOG_DEBUG(kTag, "openAdapter() for FcaEntry %d Failed! , Error : %d, Reason : %s", index, error,
                    errorText().c_str());
      continue;
    }
    if (getFCHbaData(record) == 0) {
      // getFCHbaData has just appended this adapter, so the last record carries the name it
      // settled on.
      names.push_back(_fcHBAList.back().osDeviceName);
      continue;
    }
    int error = errno;
    QEX_LOG_DEBUG(kTag, "getFCHbaData() for FcaEntry %d Failed! , Error : %d, Reason : %s", index, error,
                  errorText().c_str());
    // The record did not reach the list, so no later enumeration, fetch or destructor would close
    // this handle.
    closeAdapter(record.adapterHandle);
  }
  QEX_LOG_DEBUG(kTag, "Number of FC instances : %zu", names.size());
}

bool qexFCVMwareInterface::openAdapter(FC::fcHBAProperties& record) {
  char buffer[1024] = {0};
  if (HBA_GetAdapterName(record.adapterIndex, buffer) != HBA_STATUS_OK) {
    int error = errno;
    QEX_LOG_DEBUG(kTag, "HBA_GetAdapterName() Failed, Error : %d, Reason : %s", error, errorText().c_str());
    return false;
  }
  // Ends a name that filled the whole buffer before it is read as a C string.
  buffer[sizeof buffer - 1] = '\0';
  record.adapterName = buffer;
  HBA_HANDLE handle = HBA_OpenAdapter(buffer);
  if (handle == 0) {
    int error = errno;
    QEX_LOG_DEBUG(kTag, "HBA_OpenAdapter() %s Failed(), Error : %d, Reason : %s", buffer, error, errorText().c_str());
    return false;
  }
  record.adapterHandle = handle;
  return true;
}

void qexFCVMwareInterface::closeAdapter(uint32_t handle) {
  QEX_LOG_DEBUG(kTag, "Closing the FC HBA handle : %u", handle);
  HBA_CloseAdapter(handle);
}

// Only the adapter attributes are required. The host name comes from the node WWN through the name
// map, and the record is appended by copy, so later changes to the argument do not reach the list.
int32_t qexFCVMwareInterface::getFCHbaData(FC::fcHBAProperties& record) {
  if (HBA_GetAdapterAttributes(record.adapterHandle, &record.adapterAttributes) != HBA_STATUS_OK) {
    int error = errno;
    QEX_LOG_DEBUG(kTag, "HBA_GetAdapterAttributes() Failed, Error : %d, Reason : %s", error, errorText().c_str());
    return -1;
  }
  std::string name = getFCOsDevicename(wwnToString(record.adapterAttributes.NodeWWN.wwn));
  bool taken = false;
  // Compares with the records listed so far, so index order decides who keeps a shared name: if
  // two adapters both map to vmhba2, the first is listed as vmhba2 and the second under its HBA
  // API name.
  for (const FC::fcHBAProperties& listed : _fcHBAList) taken = taken || listed.osDeviceName == name;
  if (name == kNotAvailable || taken) {
    // Without a host name of its own the adapter keeps its HBA API name, so
    // no two adapters are listed, queried or reported under one name.
    QEX_LOG_WARNING(kTag, "FC adapter %s has %s host name; listed under its own name", record.adapterName.c_str(),
                    taken ? "an already taken" : "no");
    name = record.adapterName;
  }
  record.osDeviceName = name;
  // Read into a scratch structure, so a failed call leaves the record's port attributes zeroed and
  // the adapter is still listed.
  HBA_PORTATTRIBUTES port{};
  if (HBA_GetAdapterPortAttributes(record.adapterHandle, 0, &port) == HBA_STATUS_OK) record.portAttributes = port;
  _fcHBAList.push_back(record);
  return 0;
}

// Copies the first record of that name; an unknown name leaves the caller's record as it was
// passed in. The caller holds the lock, since the list is walked here without taking it.
void qexFCVMwareInterface::getFCInstanceDetails(std::string name, FC::fcHBAProperties& record) {
  for (const FC::fcHBAProperties& listed : _fcHBAList) {
    if (listed.osDeviceName != name) continue;
    record = listed;
    return;
  }
  QEX_LOG_DEBUG(kTag, "Could not fetch FC HBA details for %s and hence inventory information will be empty",
                name.c_str());
}

void qexFCVMwareInterface::fetchFCProperties(std::string name, FCDeviceInfo& info) {
  QEX_LOG_DEBUG(kTag, "The deviceName to query FC properties : %s", name.c_str());
  std::lock_guard<std::mutex> lock(_fcInterfaceLock);
  // Starts out zeroed, so for an unlisted name the texts are empty, both WWNs read
  // 00:00:00:00:00:00:00:00 and the handle is 0, which skips the close at the end.
  FC::fcHBAProperties record;
  getFCInstanceDetails(name, record);
  const HBA_ADAPTERATTRIBUTES& a = record.adapterAttributes;
  std::string serial = fieldText(a.SerialNumber, sizeof a.SerialNumber, "Serial number", name);
  std::string firmware = fieldText(a.FirmwareVersion, sizeof a.FirmwareVersion, "Firmware version", name);
  std::string rom = fieldText(a.OptionROMVersion, sizeof a.OptionROMVersion, "Option ROM version", name);
  std::string wwnn = wwnToString(a.NodeWWN.wwn);
  std::string wwpn = wwnToString(record.portAttributes.PortWWN.wwn);
  std::string pciAddress;
  // Leaves the address empty when the name has no entry in the alias map, and populatePCIIDs then
  // sets no IDs.
  getFCPCIAddress(name, pciAddress);
  populatePCIIDs(pciAddress, info);
  std::string manufacturer, description, location;
  getFCManufacturer(pciAddress, manufacturer);
  getFCPCIeProperties(pciAddress, description, location);
  info.setBasicProperties(serial, firmware, rom, manufacturer, wwnn, wwpn, name, record.adapterHandle,
                          static_cast<int32_t>(record.adapterIndex), static_cast<int32_t>(a.NumberOfPorts));
  info.pciAddress = pciAddress;
  info.description = description;
  info.formFactor = -1;
  info.physicalLocation = location;
  if (record.adapterHandle != 0) {
    closeAdapter(record.adapterHandle);
    forgetHandle(record.adapterHandle);
  }
}

void qexFCVMwareInterface::discoverFCStatusInfo(std::string name, FCDeviceInfo& info) {
  std::lock_guard<std::mutex> lock(_fcInterfaceLock);
  FC::fcHBAProperties record;
  getFCInstanceDetails(name, record);
  char buffer[1024] = {0};
  // Copies at most 1023 characters, so the zero the initialiser put in the last byte still ends
  // the name.
  std::strncpy(buffer, record.adapterName.c_str(), sizeof buffer - 1);
  // A fresh handle is used because fetchFCProperties may already have closed the recorded one.
  HBA_HANDLE handle = HBA_OpenAdapter(buffer);
  HBA_PORTATTRIBUTES port{};
  // When the open or the read fails, the port attributes from the enumeration stay in the record
  // and the state is taken from them.
  if (handle != 0 && HBA_GetAdapterPortAttributes(handle, 0, &port) == HBA_STATUS_OK) record.portAttributes = port;
  info.status.state = getFCDeviceStateValue(static_cast<int32_t>(record.portAttributes.PortState));
  // Health is graded from the state set just above, so the order matters: HBA_PORTSTATE_LINKDOWN
  // becomes QEX_STATE_LINKDOWN and then QEX_HEALTH_CRITICAL.
  info.status.health = getFCDeviceHealthValue(info.status.state);
  if (handle != 0) closeAdapter(handle);
}

QEX_RESOURCE_STATE qexFCVMwareInterface::getFCDeviceStateValue(int32_t portState) {
  switch (portState) {
    case HBA_PORTSTATE_ONLINE: return QEX_STATE_ONLINE;
    case HBA_PORTSTATE_OFFLINE: return QEX_STATE_OFFLINE;
    case HBA_PORTSTATE_BYPASSED: return QEX_STATE_BYPASSED;
    case HBA_PORTSTATE_DIAGNOSTICS: return QEX_STATE_DIAGNOSTIC_MODE;
    case HBA_PORTSTATE_LINKDOWN: return QEX_STATE_LINKDOWN;
    case HBA_PORTSTATE_ERROR: return QEX_STATE_ERROR;
    case HBA_PORTSTATE_LOOPBACK: return QEX_STATE_LOOPBACK;
    default: return QEX_STATE_UNKNOWN;
  }
}

// Reads exactly eight bytes. The lower-case, colon-separated form is also the lookup key into
// _fcNameMap, whose keys are copied from the SAN list, so a change of format would make those
// lookups miss.
std::string qexFCVMwareInterface::wwnToString(const uint8_t* wwn) {
  // Exactly enough: 16 hex digits, 7 colons and the ending NUL make 24.
  char text[24];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", wwn[0], wwn[1], wwn[2], wwn[3], wwn[4],
                wwn[5], wwn[6], wwn[7]);
  return text;
}

void qexFCVMwareInterface::populatePCIIDs(std::string pciAddress, FCDeviceInfo& info) {
  if (pciAddress.empty()) return;  // not in the host's lists: the IDs stay empty
  // Both pairs hold the device first and the vendor second.
  std::pair<std::string, std::string> ids = qexUtils::get_vendor_device(pciAddress);
  std::pair<std::string, std::string> subIds = qexUtils::get_subvendor_subdevice(pciAddress);
  info.vendorID = withoutPrefix(ids.second);
  info.deviceID = withoutPrefix(ids.first);
  info.subVendorID = withoutPrefix(subIds.second);
  info.subDeviceID = withoutPrefix(subIds.first);
}
