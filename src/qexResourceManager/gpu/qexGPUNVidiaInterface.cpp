/*
 * Loads the NVIDIA management library at run time and turns its answers into GPU records.
 * initVendorLibrary has to succeed first: it opens the library, resolves the entry points into
 * member pointers and calls nvmlInit. populateGPUInstances then lists the devices as index texts,
 * and fetchGPUProperties parses such a text back, gets the device handle and collects the
 * properties. The small getters share one habit: on a null pointer or an error code they log or
 * return and leave the caller's value as it was, so callers preset their defaults.
 */
#include "qexGPUNVidiaInterface.h"

#include <dlfcn.h>

#include <cstring>
#include <map>

#include "PCIeManufacturerResolver.h"
#include "qexGPUText.h"
#include "qexLog.h"
#include "qexOSInterface.h"
#include "qexPhysLocFactory.h"
#include "qexSystemInterfaceFactory.h"
#include "qexUtils.h"

namespace {

const char* const kTag = "GPU_NVIDIA_INTF";
constexpr size_t kNameBuffer = 64;
// The library is told one byte less than this, 29 of 30, so the last byte keeps the zero it was
// initialised with. The name buffer works the same way with 63 of 64.
constexpr size_t kSerialBuffer = 30;

}  // namespace

qexGPUNVidiaInterface::qexGPUNVidiaInterface(std::string libName) : _libName(std::move(libName)) {}

qexGPUNVidiaInterface::~qexGPUNVidiaInterface() { shutDownNVML(); }

template <typename Fn>
bool qexGPUNVidiaInterface::lookup(const char* name, Fn& slot) {
  // Clears an error left by an earlier dl call; otherwise the check after dlsym could blame this
  // lookup for it.
  dlerror();
  void* symbol = dlsym(_libHandle, name);
  // dlsym may return null without setting an error, and a null entry point cannot be called, so
  // both results count as a failure.
  if (dlerror() != nullptr || symbol == nullptr) {
    slot = nullptr;
    return false;
  }
  slot = reinterpret_cast<Fn>(symbol);
  return true;
}

// Usable before nvmlErrorString is resolved: a null pointer or a null text gives the fallback.
std::string qexGPUNVidiaInterface::errorText(nvmlReturn_t code) const {
  const char* text = nvmlErrorStringPtr ? nvmlErrorStringPtr(code) : nullptr;
  return text ? std::string(text) : std::string("Unknown error");
}

bool qexGPUNVidiaInterface::initVendorLibrary() {
  // A later inventory pass reuses the open library, so nvmlInit is not called again after a
  // successful start.
  if (_libInitialized) {
    QEX_LOG_DEBUG(kTag, "Vendor Library has already been Initialized!");
    return true;
  }
  _libHandle = dlopen(_libName.c_str(), RTLD_LAZY | RTLD_GLOBAL);
  if (_libHandle != nullptr) {
    QEX_LOG_DEBUG(kTag, "Successfully received handle to Dynamic Library: [%s].", _libName.c_str());
    if (!getNVMLFunctionPointers()) return false;
    _libInitialized = true;
    return true;
  }
  // Read right after the failed dlopen, before another dl call can replace the message. The
  // pointer may be null, which the log call below allows for.
  const char* error = dlerror();
  // Each inventory pass on a host without the driver comes through here; only the first failure is
  // logged as a warning.
  if (_libLoadErrorReported) return false;
  QEX_LOG_WARNING(kTag, "Cannot open Dynamic Library: [%s], Error = [%s].", _libName.c_str(),
                  error ? error : "unknown");
  _libLoadErrorReported = true;
  return false;
}

bool qexGPUNVidiaInterface::getNVMLFunctionPointers() {
  QEX_LOG_DEBUG(kTag, "Inside getNVMLFunctionPointers.");
  if (_libHandle == nullptr) {
    QEX_LOG_WARNING(kTag, "The GPU device handle is NULL.");
    return false;
  }
  if (!lookup("nvmlInit", nvmlInitPtr)) {
    QEX_LOG_DEBUG(kTag, "NVML API 'nvmlInit' not found.");
    return false;
  }
  // Resolved before nvmlInit is called, so that a failed start can already be logged with the
  // library's own text.
  if (!lookup("nvmlErrorString", nvmlErrorStringPtr)) {
    QEX_LOG_DEBUG(kTag, "NVML API 'nvmlErrorStringPtr' not found.");
    return false;
  }
  nvmlReturn_t result = nvmlInitPtr();
  if (result != NVML_SUCCESS) {
    QEX_LOG_WARNING(kTag, "NVIDIA library not initialized properly. Error: [%s].", errorText(result).c_str());
    return false;
  }
  // The member pointers differ in type, so a table cannot hold them directly. Each row carries a
  // function that knows its own slot and calls lookup with the right type.
  struct Entry {
    const char* name;
    bool (*resolve)(qexGPUNVidiaInterface&, const char*);
    const char* missing;
  };
  // The lambdas capture nothing and receive the binding as an argument, which lets one static
  // table serve every instance of the class.
  static const Entry entries[] = {
      {"nvmlDeviceGetCount", [](qexGPUNVidiaInterface& b, const char* n) { return b.lookup(n, b.nvmlDeviceGetCountPtr); },
       "NVML API 'nvmlDeviceGetCount' not found."},
      {"nvmlDeviceGetPciInfo",
       [](qexGPUNVidiaInterface& b, const char* n) { return b.lookup(n, b.nvmlDeviceGetPciInfoPtr); },
       "NVML API 'nvmlDeviceGetPciInfoPtr' not found."},
      {"nvmlDeviceGetHandleByIndex",
       [](qexGPUNVidiaInterface& b, const char* n) { return b.lookup(n, b.nvmlDeviceGetHandleByIndexPtr); },
       "NVML API 'nvmlDeviceGetHandleByIndex' not found."},
      {"nvmlDeviceGetName", [](qexGPUNVidiaInterface& b, const char* n) { return b.lookup(n, b.nvmlDeviceGetNamePtr); },
       "NVML API 'nvmlDeviceGetName' not found."},
      {"nvmlDeviceGetSerial",
       [](qexGPUNVidiaInterface& b, const char* n) { return b.lookup(n, b.nvmlDeviceGetSerialPtr); },
       "NVML API 'nvmlDeviceGetSerial' not found."},
      {"nvmlDeviceGetMaxClockInfo",
       [](qexGPUNVidiaInterface& b, const char* n) { return b.lookup(n, b.nvmlDeviceGetMaxClockInfoPtr); },
       "NVML API 'nvmlDeviceGetMaxClockInfo' not found."},
  };
  // Stops at the first missing name. The slots of later rows are then not filled by this call,
  // which is one reason why the getters test their pointer before use.
  for (const Entry& entry : entries) {
    if (!entry.resolve(*this, entry.name)) {
      QEX_LOG_DEBUG(kTag, "%s", entry.missing);
      return false;
    }
  }
  return true;
}

void qexGPUNVidiaInterface::shutDownNVML() {
  // The null handle covers a library that was never opened as well as a second call, such as the
  // destructor's after an explicit shutdown.
  if (_libHandle == nullptr || !lookup("nvmlShutdown", nvmlShutdownPtr)) {
    QEX_LOG_DEBUG(kTag, "NVML function 'nvmlShutdown' not found.");
    return;
  }
  // Has to run before dlclose, because the function lives in the library being unloaded. A failed
  // shutdown is logged and the library is closed all the same.
  nvmlReturn_t result = nvmlShutdownPtr();
  if (result != NVML_SUCCESS) {
    QEX_LOG_DEBUG(kTag, "Unable to shutdown the NVML library. Error: [%s].", errorText(result).c_str());
  }
  dlclose(_libHandle);
  _libHandle = nullptr;
}

void qexGPUNVidiaInterface::populateGPUInstances(std::vector<std::string>& instances) {
  // getDeviceCount writes only on success, so zero stands after a failure and no instance is
  // listed.
  uint32_t count = 0;
  getDeviceCount(count);
  // Bounds the loop below: a count of 3 gives "0", "1", "2", while a count of 70 is cut to 64 and
  // gives "0" to "63".
  if (count > kMaxGPUs) {
    QEX_LOG_DEBUG(kTag, "The library reports %u GPUs, more than %u; listing the first %u.", count, kMaxGPUs,
                  kMaxGPUs);
    count = kMaxGPUs;
  }
  for (uint32_t index = 0; index < count; ++index) instances.push_back(std::to_string(index));
}

void qexGPUNVidiaInterface::getDeviceCount(uint32_t& count) {
  if (nvmlDeviceGetCountPtr == nullptr) return;
  unsigned int value = 0;
  nvmlReturn_t result = nvmlDeviceGetCountPtr(&value);
  if (result != NVML_SUCCESS) {
    QEX_LOG_DEBUG(kTag, "Unable to fetch the count of GPU devices. Error: [%s].", errorText(result).c_str());
    return;
  }
  count = value;
  QEX_LOG_DEBUG(kTag, "Device Count: [%u].", count);
}

void qexGPUNVidiaInterface::getPciBusId(nvmlDevice_t device, std::string& busId) {
  if (nvmlDeviceGetPciInfoPtr == nullptr) {
    QEX_LOG_DEBUG(kTag, "nvmlDeviceGetPciInfoPtr is NULL.");
    return;
  }
  nvmlPciInfo_t record;
  std::memset(&record, 0, sizeof record);
  nvmlReturn_t result = nvmlDeviceGetPciInfoPtr(device, &record);
  if (result != NVML_SUCCESS) {
    QEX_LOG_DEBUG(kTag, "Unable to fetch PCI Bus ID of GPU device. Error: [%s].", errorText(result).c_str());
    return;
  }
  bool unterminated = false;
  // The read stays within the 16 bytes of the field. "0000:3B:00.0" ends at the NUL after 12
  // characters and becomes "0000:3b:00.0". The address is the key for the manufacturer, location
  // and PCI id lookups, so its letter case is settled here.
  busId = qexGPUText::lowerCase(qexGPUText::fromField(record.busId, sizeof record.busId, unterminated));
  if (unterminated) {
    QEX_LOG_DEBUG(kTag, "PCI bus id is not terminated within its %zu bytes; read within them.", sizeof record.busId);
  }
  QEX_LOG_DEBUG(kTag, "PCI BUS ID: [%s].", busId.c_str());
}

void qexGPUNVidiaInterface::getSerialNumber(nvmlDevice_t device, std::string& serial) {
  if (nvmlDeviceGetSerialPtr == nullptr) {
    QEX_LOG_DEBUG(kTag, "nvmlDeviceGetSerialPtr is NULL.");
    return;
  }
  char buffer[kSerialBuffer] = {};
  nvmlReturn_t result = nvmlDeviceGetSerialPtr(device, buffer, kSerialBuffer - 1);
  if (result != NVML_SUCCESS) {
    QEX_LOG_DEBUG(kTag, "Unable to fetch the Serial Number. Error: [%s].", errorText(result).c_str());
    return;
  }
  bool unterminated = false;
  // Given the same 29 bytes the library was told, so a serial that fills them all is kept whole
  // and flagged as unterminated.
  serial = qexGPUText::fromField(buffer, kSerialBuffer - 1, unterminated);
  if (unterminated) QEX_LOG_DEBUG(kTag, "Serial number fills its %zu bytes unterminated; cut there.", kSerialBuffer - 1);
  QEX_LOG_DEBUG(kTag, "Serial Number: [%s].", serial.c_str());
}

void qexGPUNVidiaInterface::getDeviceName(nvmlDevice_t device, std::string& name) {
  if (nvmlDeviceGetNamePtr == nullptr) {
    QEX_LOG_DEBUG(kTag, "nvmlDeviceGetNamePtr is NULL.");
    return;
  }
  char buffer[kNameBuffer] = {};
  nvmlReturn_t result = nvmlDeviceGetNamePtr(device, buffer, kNameBuffer - 1);
  if (result != NVML_SUCCESS) {
    QEX_LOG_DEBUG(kTag, "Unable to fetch Device Name. Error: [%s].", errorText(result).c_str());
    return;
  }
  bool unterminated = false;
  name = qexGPUText::fromField(buffer, kNameBuffer - 1, unterminated);
  if (unterminated) QEX_LOG_DEBUG(kTag, "Device name fills its %zu bytes unterminated; cut there.", kNameBuffer - 1);
  QEX_LOG_DEBUG(kTag, "Device Name from NVML Library: [%s].", name.c_str());
}

void qexGPUNVidiaInterface::getMaxSpeedMHZ(nvmlDevice_t device, uint32_t& mhz) {
  if (nvmlDeviceGetMaxClockInfoPtr == nullptr) {
    QEX_LOG_DEBUG(kTag, "nvmlDeviceGetMaxClockInfoPtr is NULL.");
    return;
  }
  unsigned int value = 0;
  nvmlReturn_t result = nvmlDeviceGetMaxClockInfoPtr(device, NVML_CLOCK_GRAPHICS, &value);
  if (result != NVML_SUCCESS) {
    QEX_LOG_DEBUG(kTag, "Unable to fetch the Max clock speed. Error: [%s].", errorText(result).c_str());
    return;
  }
  mhz = value;
  QEX_LOG_DEBUG(kTag, "Max Speed in MHZ: [%u].", mhz);
}

// Returns false only before info is touched: on a bad index text, an unresolved entry point or a
// refused handle. Once the handle is there, a property that cannot be read stays empty or zero and
// the result is still true.
bool qexGPUNVidiaInterface::fetchGPUProperties(std::string instance, GPUInfo& info) {
  QEX_LOG_DEBUG(kTag, "Inside fetchGPUProperties.");
  uint32_t index = 0;
  if (!qexGPUText::parseIndex(instance, index)) {
    QEX_LOG_DEBUG(kTag, "GPU instance [%s] is no decimal index.", instance.c_str());
    return false;
  }
  QEX_LOG_DEBUG(kTag, "Index = [%u].", index);
  if (nvmlDeviceGetHandleByIndexPtr == nullptr) return false;
  nvmlDevice_t device = nullptr;
  nvmlReturn_t result = nvmlDeviceGetHandleByIndexPtr(index, &device);
  if (result != NVML_SUCCESS) {
    QEX_LOG_WARNING(kTag, "Unable to get the Device handle for GPU Index : [%u]. Error: [%s].", index,
                    errorText(result).c_str());
    return false;
  }
  std::string name;
  getDeviceName(device, name);
  std::string pciAddress;
  // If this fails the address stays empty, and the lookups below still run with it; the
  // description then starts as "PCI " with nothing after it.
  getPciBusId(device, pciAddress);
  std::string subsystemVendor, manufacturer;
  PCIeManufacturerResolver().fetchManufacturer(pciAddress, subsystemVendor, manufacturer);
  std::string description, physicalLocation;
  if (!getGPUPCIeProperties(pciAddress, description, physicalLocation)) {
    QEX_LOG_DEBUG(kTag, "PCIe Properties not populated completely. Description = [%s], Physical Location = [%s].",
                  description.c_str(), physicalLocation.c_str());
  }
  // Writes its ids straight into info, unlike the other helpers, whose results wait in locals
  // until the end.
  if (!populatePCIIDs(pciAddress, info)) QEX_LOG_DEBUG(kTag, "PCI ID's not populated.");
  std::string serial;
  getSerialNumber(device, serial);
  uint32_t maxSpeed = 0;
  getMaxSpeedMHZ(device, maxSpeed);
  info.pciAddress = pciAddress;
  info.description = description;
  info.physicalLocation = physicalLocation;
  info.formFactor = -1;
  info.setBasicProperties(serial, manufacturer, 0, maxSpeed, "Graphics Processing Unit", "OEM", "GPU", "OEM");
  return true;
}

// Both outputs are usable even on false, which means only that no geo id was found: the location
// is already set and the description holds the address, as in "PCI 0000:3b:00.0".
bool qexGPUNVidiaInterface::getGPUPCIeProperties(std::string pciAddress, std::string& description,
                                                 std::string& physicalLocation) {
  physicalLocation = qexPhysLocFactory::getPhysLocInterface()->getPhysLocForPCIDevice(pciAddress);
  QEX_LOG_DEBUG(kTag, "Physical Location = [%s].", physicalLocation.c_str());
  description = "PCI " + pciAddress;
  std::string geoID = qexUtils::getGeoIDStr(pciAddress);
  if (geoID.empty() || geoID == "NotAvailable") {
    QEX_LOG_DEBUG(kTag, "GeoID not available. Description not populated completely: [%s].", description.c_str());
    return false;
  }
  description += " " + geoID;
  QEX_LOG_DEBUG(kTag, "Description: [%s].", description.c_str());
  return true;
}

bool qexGPUNVidiaInterface::populatePCIIDs(std::string pciAddress, GPUInfo& info) {
  std::map<std::string, std::string> ids = qexSystemInterfaceFactory::getSystemInterface()->getPciIdInfo(pciAddress);
  if (ids.empty()) {
    QEX_LOG_DEBUG(kTag, "PCI ID Map empty.");
    return false;
  }
  static const char* const keys[] = {"Vendor", "Device", "SubVendor", "SubDevice"};
  // All four ids are checked before the first is stored, so info gets the whole set or none of it.
  // The length test also keeps substr(2) below from throwing on a text shorter than two
  // characters.
  for (const char* key : keys) {
    auto it = ids.find(key);
    if (it == ids.end() || it->second.size() < 2) return false;
  }
  // Drops the first two characters: "0x10de" is stored as "10de". A text of exactly two characters
  // gives an empty id.
  info.vendorID = ids["Vendor"].substr(2);
  info.deviceID = ids["Device"].substr(2);
  info.subVendorID = ids["SubVendor"].substr(2);
  info.subDeviceID = ids["SubDevice"].substr(2);
  return true;
}

// Both values are constants: no library call is made and the instance text plays no part.
bool qexGPUNVidiaInterface::discoverGPUStatusInfo(std::string, GPUInfo& info) {
  info.status.state = QEX_STATE_ONLINE;
  info.status.health = QEX_HEALTH_OK;
  return true;
}
