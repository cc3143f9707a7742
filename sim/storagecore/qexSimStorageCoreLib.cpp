// Stand-in for libstoragecore.so: the SA_ operations on a controller data
// area (CDA). Each call re-reads storagecore.json, finds its controller by
// the PCI text the CDA was bound to, honours that controller's knobs (result
// codes, null or unterminated texts, delays) and logs the call with its CDA.
// A call on a freed CDA is logged as an error and fails.
#include <cstdio>
#include <cstring>

#include "qexSimStorageCoreCall.h"
#include "qexStorageCoreTypes.h"

using namespace qexSimStorageCore;


// A null text is logged as "(null)", because building a std::string from a null pointer is
// undefined.
QEX_SC_EXPORT void InitializeStorageCore(const char* text) {
  logLine(std::string("init storagecore ") + (text ? text : "(null)"));
}

QEX_SC_EXPORT void UnInitializeStorageCore(void) { logLine("uninit storagecore"); }

QEX_SC_EXPORT unsigned long SA_GetCDASize(void) { return sizeof(Cda); }

// Proves the memory before writing to it: the CDA must sit in a live block of at least sizeof(Cda)
// bytes and the descriptor must carry its magic. Otherwise the call returns 0 and leaves the CDA
// as it was.
QEX_SC_EXPORT unsigned short SA_InitializeCDA(void* cda, void* descriptor) {
  Block* header = headerOf(cda);
  Descriptor* d = static_cast<Descriptor*>(descriptor);
  if (header == nullptr || header->state != BLOCK_LIVE || header->size < sizeof(Cda) || d == nullptr ||
      d->magic != kDescriptorMagic) {
    logLine("ERROR bad-initialize");
    return 0;
  }
  // The CDA is filled before begin() receives it, since the controller is looked up by the PCI
  // text copied here. Calling begin() first would look at the block's old contents.
  Cda* c = static_cast<Cda*>(cda);
  *c = Cda{kCdaMagic, 1, d->index, {}};
  std::memcpy(c->pci, d->pci, sizeof c->pci);
  Call call = begin("SA_InitializeCDA", cda);
  long result = resultKnob(call.controller, "SA_InitializeCDA", 1);
  // A knob result other than 1 leaves the CDA bound to its controller but marked uninitialized,
  // and that result still goes back to the caller.
  if (result != 1) c->initialized = 0;
  return static_cast<unsigned short>(result);
}

QEX_SC_EXPORT unsigned short SA_ReInitializeCDA(void* cda) {
  Call call = begin("SA_ReInitializeCDA", cda);
  return static_cast<unsigned short>(call.usable ? resultKnob(call.controller, "SA_ReInitializeCDA", 1) : 0);
}

// Ends the binding without consulting a result knob. The header is tested again because begin()
// only reports on the block, while the next step writes into it; a freed block must keep its fill
// pattern.
QEX_SC_EXPORT unsigned short SA_UnInitializeCDA(void* cda) {
  Call call = begin("SA_UnInitializeCDA", cda);
  Block* header = headerOf(cda);
  if (header == nullptr || header->state != BLOCK_LIVE) return 0;
  static_cast<Cda*>(cda)->initialized = 0;
  return 1;
}

QEX_SC_EXPORT char* SA_GetControllerPCILocation(void* cda, char* buffer, unsigned long size) {
  Call call = begin("SA_GetControllerPCILocation", cda);
  return call.usable ? textOut(call.controller, "SA_GetControllerPCILocation", field(call, "pci"), buffer, size) : nullptr;
}

QEX_SC_EXPORT char* SA_GetControllerFirmwareVersion(void* cda, char* buffer, unsigned long size) {
  Call call = begin("SA_GetControllerFirmwareVersion", cda);
  return call.usable ? textOut(call.controller, "SA_GetControllerFirmwareVersion", field(call, "firmware"), buffer, size) : nullptr;
}

QEX_SC_EXPORT unsigned short SA_GetControllerFirmwareBuildNumber(void* cda) {
  Call call = begin("SA_GetControllerFirmwareBuildNumber", cda);
  // Only the low 16 bits survive the cast, so a scenario build of 65537 is reported as 1.
  return static_cast<unsigned short>(number(call, "build"));
}

QEX_SC_EXPORT char* SA_GetControllerSerialNumber(void* cda, char* buffer, unsigned long size) {
  Call call = begin("SA_GetControllerSerialNumber", cda);
  return call.usable ? textOut(call.controller, "SA_GetControllerSerialNumber", field(call, "serial"), buffer, size) : nullptr;
}

QEX_SC_EXPORT unsigned int SA_GetControllerStatusInfo(void* cda) {
  Call call = begin("SA_GetControllerStatusInfo", cda);
  return number(call, "status");
}

// Reports whether the call found a usable CDA, not a health value from the scenario. The rollup
// call does the same.
QEX_SC_EXPORT unsigned char SA_GetControllerHealth(void* cda) { return begin("SA_GetControllerHealth", cda).usable; }

QEX_SC_EXPORT unsigned char SA_GetControllerHealthRollup(void* cda) {
  return begin("SA_GetControllerHealthRollup", cda).usable;
}

// Bytes 8 to 23 carry the serial number, unterminated when it has 16
// characters; every other byte is a non-zero filler.
QEX_SC_EXPORT int SA_GetControllerManufacturingData(void* cda, _SA_CONTROLLER_MANUFACTURING_DATA* data) {
  Call call = begin("SA_GetControllerManufacturingData", cda);
  if (!call.usable || data == nullptr) return 0;
  long result = resultKnob(call.controller, "SA_GetControllerManufacturingData", 1);
  // A result other than 1 returns before the record is touched, so the caller's bytes stay as they
  // were.
  if (result != 1) return static_cast<int>(result);
  std::memset(data->bytes, 'M', sizeof data->bytes);
  // Clearing the serial window after the filler makes a short serial end in zeros: 10 characters
  // leave 6 zero bytes, while 16 leave no NUL at all.
  std::memset(data->bytes + QEX_SA_SERIAL_OFFSET, 0, QEX_SA_SERIAL_LENGTH);
  std::string serial = field(call, "serial");
  // A longer serial is cut at the window's end so that the filler behind it stays intact.
  std::memcpy(data->bytes + QEX_SA_SERIAL_OFFSET, serial.data(),
              serial.size() < QEX_SA_SERIAL_LENGTH ? serial.size() : QEX_SA_SERIAL_LENGTH);
  return 1;
}

QEX_SC_EXPORT unsigned int SA_GetControllerPCIValue(void* cda, unsigned char selector) {
  Call call = begin("SA_GetControllerPCIValue", cda);
  if (selector == QEX_SA_PCI_VENDOR_DEVICE) return number(call, "pciValue1");
  if (selector == QEX_SA_PCI_SUBSYSTEM) return number(call, "pciValue2");
  // An unknown selector gives 0, though the call has been through begin() like the others.
  return 0;
}

