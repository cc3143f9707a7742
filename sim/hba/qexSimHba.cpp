// A simulated HBA API vendor library. Its adapters come from the section of
// $QEX_SIM_DIR/hba.json named by this copy's file name, read at every call,
// so a test changes a port by editing the file. Every call is appended to
// $QEX_SIM_DIR/hba-calls.log as one JSON line.
//
// Section keys: "registration", "version", "loadLibrary", "freeLibrary"
// (results of those calls), "handleStep" (distance between the vendor
// handles it gives out), "adapters": a list of {"name", "nodeWWN",
// "portWWN", "serial", "firmware", "optionRom", "manufacturer", "model",
// "ports", "portState", "present", "fail" (name of a call that fails for it),
// "unterminated" (a text field written without its NUL), "delayMs",
// "holdWhile" and "holdCall" (that call waits while the named file exists)};
// "omit": entry points left out of the registration.
#include <dlfcn.h>
#include <json/json.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "hbaapi.h"

namespace {

// Acts as a vendor library behind a table of function pointers: the registration function fills
// the caller's table, and later calls come in through it. The entries take simLock, reread this
// copy's section of hba.json, log the call and answer from the JSON. Opening an adapter by name
// yields a handle kept in openHandles; queries turn the handle back into the name and look the
// adapter up afresh, so an adapter taken out of the file makes its open handles invalid. The mutex
// is not recursive: helpers such as logCall, fails and beginQuery rely on the caller holding it,
// while unsupported takes it itself.
std::mutex simLock;
// Holds names rather than list positions, because the file can change between calls and positions
// would then point at other adapters.
std::map<HBA_HANDLE, std::string> openHandles;  // vendor handle -> adapter name
HBA_HANDLE handleCounter = 0;

std::string simDir() {
  const char* dir = std::getenv("QEX_SIM_DIR");
  return dir != nullptr ? dir : "";
}

// Asks the loader which file contains simDir, so copies of one binary under different names read
// different sections. A path "/opt/libA.so" gives "libA.so"; a failed lookup gives an empty name.
std::string ownName() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&simDir), &info) == 0 || info.dli_fname == nullptr) return "";
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A missing file, broken JSON or a section that is not an object all give null, on which key
// lookups find nothing. Callers then fall back to their defaults: no adapters, version 1, status
// OK.
Json::Value section() {
  std::ifstream in(simDir() + "/hba.json");
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  // The root must be an object before it is indexed by name, as jsoncpp raises an error for a key
  // lookup on an array or a number.
  if (!in || !Json::parseFromStream(builder, in, &root, &errors) || !root.isObject()) return Json::Value();
  Json::Value own = root[ownName()];
  return own.isObject() ? own : Json::Value();
}

// Takes the entry by value, so adding "lib" leaves the caller's copy alone. The file is opened and
// closed for each line, which makes a line readable as soon as the call has logged it.
void logCall(Json::Value entry) {
  entry["lib"] = ownName();
  Json::StreamWriterBuilder writer;
  // An empty indentation makes the writer put the whole entry on one line.
  writer["indentation"] = "";
  std::string line = Json::writeString(writer, entry) + "\n";
  FILE* log = std::fopen((simDir() + "/hba-calls.log").c_str(), "a");
  if (log == nullptr) return;
  std::fputs(line.c_str(), log);
  std::fclose(log);
}

Json::Value callEntry(const char* call) {
  Json::Value entry;
  entry["call"] = call;
  return entry;
}

// Accepts nothing but a non-negative integer that fits: "version": 2 gives 2, while the string "2"
// or -1 gives the fallback. It also serves values that are not statuses, such as the version and
// the handle step.
HBA_STATUS knob(const char* key, HBA_STATUS fallback) {
  Json::Value value = section()[key];
  return value.isUInt() ? value.asUInt() : fallback;
}

// The present adapters, in file order.
Json::Value presentAdapters() {
  Json::Value list(Json::arrayValue);
  // Keeps the section alive for the loop. Looping over section()["adapters"] directly could leave
  // a reference into a temporary that is already destroyed.
  const Json::Value own = section();
  // An adapter without "present" counts as present. One marked false closes the gap: with A, B and
  // C listed and B absent, index 1 is C and the count is 2.
  for (const Json::Value& a : own["adapters"])
    if (a.isObject() && a.get("present", true).asBool()) list.append(a);
  return list;
}

// The first present adapter wins when names repeat; no match gives null, which callers test with
// isObject.
Json::Value adapterNamed(const std::string& name) {
  for (const Json::Value& a : presentAdapters())
    if (a["name"].asString() == name) return a;
  return Json::Value();
}

// Waits as the adapter says (a delay; "holdWhile": while that file of the
// scenario folder exists); true when the call is to fail for it.
bool fails(const Json::Value& adapter, const char* call) {
  // The waits happen while the caller holds simLock, so a slow or held call also blocks other
  // threads' calls into this copy. The delay applies to whichever call gets here, the hold just to
  // the one named by "holdCall".
  int delay = adapter.get("delayMs", 0).asInt();
  if (delay > 0) usleep(static_cast<useconds_t>(delay) * 1000);
  std::string hold = adapter["holdWhile"].asString();
  // Checks for the file every 10 ms, with no upper limit; the call goes on once the file is gone.
  if (!hold.empty() && adapter["holdCall"].asString() == call)
    while (::access((simDir() + "/" + hold).c_str(), F_OK) == 0) usleep(10000);
  // A missing "fail" reads as an empty string, which equals no call name, so the call succeeds.
  return adapter["fail"].asString() == call;
}

// Writes all size bytes of the field. The key selects the JSON value, while fieldName is what
// "unterminated" is compared with, so the serial is looked up as "serial" but marked as
// "SerialNumber".
void putText(char* field, size_t size, const Json::Value& adapter, const char* key, const char* fieldName) {
  std::string text = adapter[key].asString();
  std::memset(field, 0, size);
  if (adapter["unterminated"].asString() == fieldName) {
    // Leaves no NUL anywhere in the field: "AB" in a field of four bytes becomes "ABXX", and
    // longer text is cut to the field size.
    std::memset(field, 'X', size);
    std::memcpy(field, text.data(), text.size() < size ? text.size() : size);
    return;
  }
  // The zeroed last byte is never overwritten, so text that is too long is cut and still
  // terminated.
  std::strncpy(field, text.c_str(), size - 1);
}

// Reads up to eight hex bytes separated by colons and stops at the first part that does not fit
// the pattern. "50:06" gives 50 06 and six zero bytes; empty text gives all zeros.
void putWWN(HBA_WWN& wwn, const std::string& text) {
  unsigned b[8] = {0};
  std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]);
  for (int i = 0; i < 8; ++i) wwn.wwn[i] = static_cast<HBA_UINT8>(b[i]);
}

// The adapter behind an open vendor handle, or null JSON.
Json::Value adapterOf(HBA_HANDLE handle) {
  // Null covers both a handle that is not open and an open one whose adapter is no longer present.
  auto it = openHandles.find(handle);
  return it == openHandles.end() ? Json::Value() : adapterNamed(it->second);
}

HBA_UINT32 simGetVersion() {
  std::lock_guard<std::mutex> lock(simLock);
  logCall(callEntry("GetVersion"));
  return knob("version", 1);
}

// Logs and reports a result without setting any state; the other entries do not check that it was
// called.
HBA_STATUS simLoadLibrary() {
  std::lock_guard<std::mutex> lock(simLock);
  logCall(callEntry("LoadLibrary"));
  return knob("loadLibrary", HBA_STATUS_OK);
}

HBA_STATUS simFreeLibrary() {
  std::lock_guard<std::mutex> lock(simLock);
  Json::Value entry = callEntry("FreeLibrary");
  // Records how many handles are still open, so a test can spot adapters that were not closed. The
  // handles themselves are kept.
  entry["open"] = static_cast<Json::UInt>(openHandles.size());
  logCall(entry);
  return knob("freeLibrary", HBA_STATUS_OK);
}

HBA_UINT32 simGetNumberOfAdapters() {
  std::lock_guard<std::mutex> lock(simLock);
  HBA_UINT32 count = presentAdapters().size();
  Json::Value entry = callEntry("GetNumberOfAdapters");
  entry["count"] = count;
  logCall(entry);
  return count;
}

// The name buffer must have room for 256 bytes, since putText fills it completely. The index
// counts present adapters as the file stands at this call.
HBA_STATUS simGetAdapterName(HBA_UINT32 index, char* name) {
  std::lock_guard<std::mutex> lock(simLock);
  Json::Value adapters = presentAdapters();
  Json::Value entry = callEntry("GetAdapterName");
  entry["index"] = index;
  // Checked before indexing, because jsoncpp would extend this non-const array with a null element
  // instead of failing.
  if (index >= adapters.size()) {
    logCall(entry);
    return HBA_STATUS_ERROR_ILLEGAL_INDEX;
  }
  const Json::Value& adapter = adapters[index];
  entry["name"] = adapter["name"];
  // Logged before fails, so a test can see that the call has arrived while it is still delayed or
  // held.
  logCall(entry);
  if (fails(adapter, "GetAdapterName")) return HBA_STATUS_ERROR;
  putText(name, 256, adapter, "name", "name");
  return HBA_STATUS_OK;
}

HBA_HANDLE simOpenAdapter(char* name) {
  std::lock_guard<std::mutex> lock(simLock);
  Json::Value entry = callEntry("OpenAdapter");
  entry["name"] = name;
  Json::Value adapter = adapterNamed(name);
  HBA_HANDLE handle = 0;
  if (adapter.isObject() && !fails(adapter, "OpenAdapter")) {
    // The counter is raised first, so the first handle is 1 with the default step, or 16 and then
    // 32 with a step of 16. Zero is what a failed open returns, and such an open does not advance
    // the counter.
    handle = (++handleCounter) * knob("handleStep", 1);
    // Opening the same adapter twice gives two separate entries, each needing its own close.
    openHandles[handle] = name;
  }
  // The entry carries the resulting handle, so it is logged after any wait: a held open does not
  // show in the log until it ends.
  entry["handle"] = handle;
  logCall(entry);
  return handle;
}

void simCloseAdapter(HBA_HANDLE handle) {
  std::lock_guard<std::mutex> lock(simLock);
  Json::Value entry = callEntry("CloseAdapter");
  entry["handle"] = handle;
  // False for a handle that was never given out or is closed already. The adapter need not be
  // present any more for its handle to be closed.
  entry["known"] = openHandles.erase(handle) == 1;
  logCall(entry);
}

// Starts a query on a vendor handle: logs it, finds its adapter.
Json::Value beginQuery(const char* call, HBA_HANDLE handle) {
  Json::Value entry = callEntry(call);
  entry["handle"] = handle;
  Json::Value adapter = adapterOf(handle);
  // An empty name in the log marks a query whose handle led to no present adapter.
  entry["name"] = adapter.isObject() ? adapter["name"] : Json::Value("");
  logCall(entry);
  return adapter;
}

// The record is left untouched unless the call succeeds. It is cleared before filling, so fields
// not set here read as zero or as empty text.
HBA_STATUS simGetAdapterAttributes(HBA_HANDLE handle, PHBA_ADAPTERATTRIBUTES attributes) {
  std::lock_guard<std::mutex> lock(simLock);
  Json::Value adapter = beginQuery("GetAdapterAttributes", handle);
  if (!adapter.isObject()) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (fails(adapter, "GetAdapterAttributes")) return HBA_STATUS_ERROR;
  std::memset(attributes, 0, sizeof *attributes);
  putText(attributes->Manufacturer, sizeof attributes->Manufacturer, adapter, "manufacturer", "Manufacturer");
  putText(attributes->SerialNumber, sizeof attributes->SerialNumber, adapter, "serial", "SerialNumber");
  putText(attributes->Model, sizeof attributes->Model, adapter, "model", "Model");
  putText(attributes->OptionROMVersion, sizeof attributes->OptionROMVersion, adapter, "optionRom",
          "OptionROMVersion");
  putText(attributes->FirmwareVersion, sizeof attributes->FirmwareVersion, adapter, "firmware", "FirmwareVersion");
  putWWN(attributes->NodeWWN, adapter["nodeWWN"].asString());
  // Uses the same default of 1 as the range check in simGetAdapterPortAttributes, so the reported
  // count matches the ports that can be queried.
  attributes->NumberOfPorts = adapter.get("ports", 1).asUInt();
  return HBA_STATUS_OK;
}

HBA_STATUS simGetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 port, PHBA_PORTATTRIBUTES attributes) {
  std::lock_guard<std::mutex> lock(simLock);
  Json::Value adapter = beginQuery("GetAdapterPortAttributes", handle);
  if (!adapter.isObject()) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (fails(adapter, "GetAdapterPortAttributes")) return HBA_STATUS_ERROR;
  // With "ports": 2, ports 0 and 1 are answered and 2 is an illegal index. The number is used for
  // nothing else: the ports of one adapter share the same WWNs and state.
  if (port >= adapter.get("ports", 1).asUInt()) return HBA_STATUS_ERROR_ILLEGAL_INDEX;
  std::memset(attributes, 0, sizeof *attributes);
  putWWN(attributes->NodeWWN, adapter["nodeWWN"].asString());
  putWWN(attributes->PortWWN, adapter["portWWN"].asString());
  attributes->PortState = adapter.get("portState", HBA_PORTSTATE_ONLINE).asUInt();
  return HBA_STATUS_OK;
}

// The answer of the entries this library does not support, logged like every call.
HBA_STATUS unsupported(const char* call, HBA_HANDLE handle) {
  // Takes the lock itself, so a caller must not hold it. The handle is logged but not looked up,
  // and an unknown one gets the same answer.
  std::lock_guard<std::mutex> lock(simLock);
  Json::Value entry = callEntry(call);
  entry["handle"] = handle;
  logCall(entry);
  return HBA_STATUS_ERROR_NOT_SUPPORTED;
}

// Clears the entries the section's "omit" list names, as a library that
// lacks them would register.
void omitEntries(PHBA_ENTRYPOINTS entries) {
  static const char* const kNames[] = {
      "GetVersion", "LoadLibrary", "FreeLibrary", "GetNumberOfAdapters", "GetAdapterName", "OpenAdapter",
      "CloseAdapter", "GetAdapterAttributes", "GetAdapterPortAttributes", "GetPortStatistics",
      "GetDiscoveredPortAttributes", "GetPortAttributesByWWN", "SendCTPassThru", "RefreshInformation",
      "ResetStatistics", "GetFcpTargetMapping", "GetFcpPersistentBinding", "GetEventBuffer", "SetRNIDMgmtInfo",
      "GetRNIDMgmtInfo", "SendRNID", "SendScsiInquiry", "SendReportLUNs", "SendReadCapacity"};
  // Each name's position is used as its slot in the table, so kNames must follow the member order
  // of HBA_ENTRYPOINTS. This assertion catches a wrong number of names but not a wrong order.
  static_assert(sizeof kNames / sizeof kNames[0] * sizeof(void*) == sizeof(HBA_ENTRYPOINTS), "one name per entry");
  // Names that match no entry are ignored. "GetAdapterName" is position 4, so with 8-byte pointers
  // it clears bytes 32 to 39 of the table.
  const Json::Value own = section();
  for (const Json::Value& name : own["omit"])
    for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i)
      if (name.asString() == kNames[i]) std::memset(reinterpret_cast<char*>(entries) + i * sizeof(void*), 0, sizeof(void*));
}

}  // namespace

// The "noreg" build exports the same function under another name, as a
// vendor library without the registration entry would be.
#ifndef QEX_SIM_HBA_NO_REGISTER
#define QEX_SIM_HBA_REGISTER HBA_RegisterLibrary
#else
#define QEX_SIM_HBA_REGISTER qexSimHbaNotRegistering
#endif

// C linkage keeps the name unmangled so that it can be looked up by name, and default visibility
// exports it even in a build that hides symbols.
extern "C" __attribute__((visibility("default"))) HBA_STATUS QEX_SIM_HBA_REGISTER(PHBA_ENTRYPOINTS entries) {
  // An error from "registration" does not end the function early: the table is filled all the same
  // and the error is returned at the end.
  HBA_STATUS result = knob("registration", HBA_STATUS_OK);
  {
    std::lock_guard<std::mutex> lock(simLock);
    Json::Value entry = callEntry("RegisterLibrary");
    entry["result"] = result;
    logCall(entry);
  }
  std::memset(entries, 0, sizeof *entries);
  entries->GetVersionHandler = simGetVersion;
  entries->LoadLibraryHandler = simLoadLibrary;
  entries->FreeLibraryHandler = simFreeLibrary;
  entries->GetNumberOfAdaptersHandler = simGetNumberOfAdapters;
  entries->GetAdapterNameHandler = simGetAdapterName;
  entries->OpenAdapterHandler = simOpenAdapter;
  entries->CloseAdapterHandler = simCloseAdapter;
  entries->GetAdapterAttributesHandler = simGetAdapterAttributes;
  entries->GetAdapterPortAttributesHandler = simGetAdapterPortAttributes;
  // The rest answer as a library that supports nothing more would.
  entries->GetPortStatisticsHandler = [](HBA_HANDLE handle, HBA_UINT32, PHBA_PORTSTATISTICS) -> HBA_STATUS { return unsupported("GetPortStatistics", handle); };
  // A lambda without captures converts to the plain function pointer the table needs, so each
  // entry can pass its own name to unsupported.
  entries->GetDiscoveredPortAttributesHandler = [](HBA_HANDLE handle, HBA_UINT32, HBA_UINT32,
                                                   PHBA_PORTATTRIBUTES) -> HBA_STATUS { return unsupported("GetDiscoveredPortAttributes", handle); };
  entries->GetPortAttributesByWWNHandler = [](HBA_HANDLE handle, HBA_WWN, PHBA_PORTATTRIBUTES) -> HBA_STATUS { return unsupported("GetPortAttributesByWWN", handle); };
  entries->SendCTPassThruHandler = [](HBA_HANDLE handle, void*, HBA_UINT32, void*, HBA_UINT32) -> HBA_STATUS { return unsupported("SendCTPassThru", handle); };
  // This entry and ResetStatistics return nothing, so the status from unsupported is dropped and
  // the log line is their sole effect.
  entries->RefreshInformationHandler = [](HBA_HANDLE handle) { unsupported("RefreshInformation", handle); };
  entries->ResetStatisticsHandler = [](HBA_HANDLE handle, HBA_UINT32) { unsupported("ResetStatistics", handle); };
  entries->GetFcpTargetMappingHandler = [](HBA_HANDLE handle, PHBA_FCPTARGETMAPPING) -> HBA_STATUS { return unsupported("GetFcpTargetMapping", handle); };
  entries->GetFcpPersistentBindingHandler = [](HBA_HANDLE handle, PHBA_FCPBINDING) -> HBA_STATUS { return unsupported("GetFcpPersistentBinding", handle); };
  entries->GetEventBufferHandler = [](HBA_HANDLE handle, PHBA_EVENTINFO, HBA_UINT32*) -> HBA_STATUS { return unsupported("GetEventBuffer", handle); };
  entries->SetRNIDMgmtInfoHandler = [](HBA_HANDLE handle, PHBA_MGMTINFO) -> HBA_STATUS { return unsupported("SetRNIDMgmtInfo", handle); };
  entries->GetRNIDMgmtInfoHandler = [](HBA_HANDLE handle, PHBA_MGMTINFO) -> HBA_STATUS { return unsupported("GetRNIDMgmtInfo", handle); };
  entries->SendRNIDHandler = [](HBA_HANDLE handle, HBA_WWN, HBA_WWNTYPE, void*, HBA_UINT32*) -> HBA_STATUS { return unsupported("SendRNID", handle); };
  // Logged as "SendScsiInquiry", the name that "omit" also uses, rather than after the table
  // member; the two entries below do likewise.
  entries->ScsiInquiryHandler = [](HBA_HANDLE handle, HBA_WWN, HBA_UINT64, HBA_UINT8, HBA_UINT32, void*, HBA_UINT32, void*,
                                   HBA_UINT32) -> HBA_STATUS { return unsupported("SendScsiInquiry", handle); };
  entries->ReportLUNsHandler = [](HBA_HANDLE handle, HBA_WWN, void*, HBA_UINT32, void*, HBA_UINT32) -> HBA_STATUS { return unsupported("SendReportLUNs", handle); };
  entries->ReadCapacityHandler = [](HBA_HANDLE handle, HBA_WWN, HBA_UINT64, void*, HBA_UINT32, void*,
                                    HBA_UINT32) -> HBA_STATUS { return unsupported("SendReadCapacity", handle); };
  // Has to follow the assignments above, which would otherwise fill the cleared slots again.
  omitEntries(entries);
  return result;
}
