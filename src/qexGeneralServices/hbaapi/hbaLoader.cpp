/*
 * Keeps a table of vendor libraries opened from the configuration file, a flat list of their
 * adapters and a table of open handles, and calls the vendors through the function pointers they
 * registered. The order of calls matters: HBA_LoadLibrary fills the library table,
 * HBA_GetNumberOfAdapters then builds the adapter list, and HBA_OpenAdapter searches that list by
 * name and records a handle. Later calls on a handle pass through HBA_CheckLibrary, which turns it
 * back into a library index and the vendor's own handle. The tables are file-scope state without a
 * lock.
 */
#include "hbaLoader.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "hbaConfLine.h"
#include "qexHostRoot.h"
#include "qexLog.h"

namespace {

const char kTag[] = "FC_HBA_LOADER";
const size_t kLinePiece = 512;  // 511 characters and the NUL

// Zero has to be the never-loaded state, because clearTables resets the entries with memset. An
// entry whose dlopen fails keeps it; kNotLoaded marks a library that was refused or freed.
enum : HBA_UINT32 { kNeverLoaded = 0, kLoaded = 1, kNotLoaded = 2 };

struct libraryEntry {
  char name[64];
  char path[256];
  // From dlopen, owned by this entry; release closes it and sets it back to NULL. Whether the
  // library may be called is told by status, not by this pointer.
  void* handle;
  HBA_ENTRYPOINTS entry;
  HBA_UINT32 status;
  // The handle of the latest successful open, reported by HBA_GetLibraryPath. Calls are not routed
  // by it; they use the openHandles table.
  HBA_UINT32 vendorHandle;
};

// The position in adaptertable is the adapter index that callers pass in; library is the position
// of its owner in librarytable.
struct adapterEntry {
  char name[256];
  HBA_UINT32 library;
};

// One handle given out by HBA_OpenAdapter and the vendor handle behind it.
struct openHandle {
  HBA_HANDLE handle;
  // Kept at full width, since the upper 16 bits of a vendor handle cannot be recovered from the
  // packed handle.
  HBA_HANDLE vendor;
  // False marks a free slot, so a zeroed table is an empty one.
  bool live;
};

libraryEntry librarytable[QEX_HBA_MAX_LIBRARIES];
adapterEntry adaptertable[QEX_HBA_MAX_ADAPTERS];
// Entries of adaptertable below this count are valid. It stays 0 until HBA_GetNumberOfAdapters
// runs.
HBA_UINT32 number_of_total_adapters = 0;
openHandle openHandles[QEX_HBA_MAX_OPEN_HANDLES];

// Library 2 with vendor handle 0x12345 gives 0x22345. Distinct vendor handles of one library can
// collide: 0x10005 and 0x20005 both end in 0x0005. HBA_OpenAdapter checks for that before it hands
// a value out.
HBA_HANDLE handleOf(HBA_UINT32 library, HBA_HANDLE vendor) { return (library << 16) | (vendor & 0xFFFF); }

// At most one live slot can match, because HBA_OpenAdapter refuses a handle value that is still
// open.
openHandle* liveHandle(HBA_HANDLE handle) {
  for (openHandle& h : openHandles)
    if (h.live && h.handle == handle) return &h;
  return nullptr;
}

// Does not reserve the slot: it stays free until the caller writes an entry with live set.
openHandle* freeHandleSlot() {
  for (openHandle& h : openHandles)
    if (!h.live) return &h;
  return nullptr;
}

void closeVendorHandle(libraryEntry& library, HBA_HANDLE vendor) {
  if (library.entry.CloseAdapterHandler != nullptr) library.entry.CloseAdapterHandler(vendor);
}

// Closes the handles of one library that are still open.
void closeLiveHandles(HBA_UINT32 index) {
  for (openHandle& h : openHandles) {
    // The upper half of the packed handle is the library index, so no separate owner field is
    // needed.
    if (!h.live || (h.handle >> 16) != index) continue;
    closeVendorHandle(librarytable[index], h.vendor);
    h.live = false;
  }
}

void release(libraryEntry& library) {
  if (library.handle != nullptr) dlclose(library.handle);
  // Clearing the pointer makes a second release of the same entry do nothing.
  library.handle = nullptr;
}

void refuse(libraryEntry& library, const char* reason) {
  QEX_LOG_WARNING(kTag, "FC vendor library %s not loaded: %s", library.path, reason);
  // The entry table still holds pointers into the library that is about to be closed; this status
  // is what keeps later calls away from them.
  library.status = kNotLoaded;
  release(library);
}

// Registration, version and LoadLibrary of a library just opened.
void registerLibrary(libraryEntry& library, HBARegisterLibraryFunc registerFunction) {
  // Entries the vendor does not fill stay NULL, which the checks before each call in this loader
  // rely on.
  std::memset(&library.entry, 0, sizeof library.entry);
  if (registerFunction(&library.entry) != HBA_STATUS_OK) return refuse(library, "registration refused");
  if (library.entry.GetVersionHandler != nullptr) {
    if (library.entry.GetVersionHandler() == 0) return refuse(library, "version 0");
    if (library.entry.LoadLibraryHandler != nullptr) {
      if (library.entry.LoadLibraryHandler() != HBA_STATUS_OK) return refuse(library, "its LoadLibrary failed");
      // Reached only when both GetVersion and LoadLibrary exist, the version is not 0 and
      // LoadLibrary answered OK. Other entries may still be NULL and are tested where they are
      // used.
      library.status = kLoaded;
    }
  }
}

void loadEntry(HBA_UINT32 index, const hbaConfLine& line) {
  libraryEntry& library = librarytable[index];
  // Name and path are stored before anything can fail, so that refuse can log the path.
  std::memcpy(library.name, line.name, sizeof library.name);
  std::memcpy(library.path, line.path, sizeof library.path);
  // The translated path is used just for dlopen; the entry keeps the path as configured, and
  // HBA_GetLibraryPath reports that one.
  std::string hostPath = qexHostRoot::path(line.path);
  // With lazy binding, an unresolved function in the vendor library does not fail here but when it
  // is first called.
  library.handle = dlopen(hostPath.c_str(), RTLD_LAZY);
  if (library.handle == nullptr) {
    QEX_LOG_WARNING(kTag, "FC vendor library %s cannot be opened", line.path);
    return;
  }
  auto registerFunction = reinterpret_cast<HBARegisterLibraryFunc>(dlsym(library.handle, "HBA_RegisterLibrary"));
  if (registerFunction == nullptr) {
    QEX_LOG_WARNING(kTag, "FC vendor library %s has no HBA_RegisterLibrary", line.path);
    release(library);
    return;
  }
  registerLibrary(library, registerFunction);
  library.vendorHandle = 0;
}

// Reads one line in chunks of at most 511 characters; false at the end of
// the file. `tooLong` tells that the line did not fit (its rest is skipped).
bool readLine(FILE* file, char* chunk, bool& tooLong) {
  if (std::fgets(chunk, static_cast<int>(kLinePiece), file) == nullptr) return false;
  tooLong = false;
  // A newline in the chunk means that the whole line was read.
  if (std::strchr(chunk, '\n') != nullptr) return true;
  int next = std::getc(file);
  // A line of exactly 511 characters fills the chunk and leaves its newline unread. Looking one
  // character ahead accepts it and consumes the newline; a line of 512 characters is too long. The
  // end of the file also ends a line.
  if (next == EOF || next == '\n') return true;
  tooLong = true;
  while (next != EOF && next != '\n') next = std::getc(file);
  return true;
}

void clearTables() {
  // Must come before the memsets: closing handles and unloading libraries needs the entries and
  // handles they wipe. On the first load the tables are zero and this does nothing.
  HBA_FreeLibrary();
  std::memset(librarytable, 0, sizeof librarytable);
  std::memset(adaptertable, 0, sizeof adaptertable);
  std::memset(openHandles, 0, sizeof openHandles);
  number_of_total_adapters = 0;
}

// The caller has checked that GetNumberOfAdaptersHandler is set. The vendor's own numbering is
// appended to the common one: after a library with 2 adapters, the next library's adapters 0 and 1
// become 2 and 3. A skipped adapter leaves no gap.
void listAdaptersOf(HBA_UINT32 index) {
  libraryEntry& library = librarytable[index];
  HBA_UINT32 count = library.entry.GetNumberOfAdaptersHandler();
  // HBA_OpenAdapter finds adapters by name, so those of a library that cannot name them are not
  // listed.
  if (library.entry.GetAdapterNameHandler == nullptr) return;
  for (HBA_UINT32 i = 0; i < count; ++i) {
    if (number_of_total_adapters >= QEX_HBA_MAX_ADAPTERS) {
      QEX_LOG_WARNING(kTag, "More than %d FC adapters: the rest are not listed", QEX_HBA_MAX_ADAPTERS);
      return;
    }
    char buffer[256] = {0};
    if (library.entry.GetAdapterNameHandler(i, buffer) != HBA_STATUS_OK) {
      QEX_LOG_WARNING(kTag, "FC vendor library %s gives no name for its adapter %u; skipped", library.path, i);
      continue;
    }
    if (std::memchr(buffer, '\0', sizeof buffer) == nullptr)
      QEX_LOG_WARNING(kTag, "FC vendor library %s: name of adapter %u is not terminated; cut", library.path, i);
    adapterEntry& adapter = adaptertable[number_of_total_adapters++];
    // Copies 255 bytes and ends the field by hand, so the strcmp in HBA_OpenAdapter stays inside
    // it even when the vendor filled the whole buffer.
    std::memcpy(adapter.name, buffer, sizeof adapter.name - 1);
    adapter.name[sizeof adapter.name - 1] = '\0';
    adapter.library = index;
  }
}

}  // namespace

extern "C" {

// Fails only when the configuration file cannot be opened, and by then the former libraries are
// already unloaded. Bad lines and libraries that do not load are logged and skipped, so OK does
// not mean that a library is usable.
HBA_STATUS HBA_LoadLibrary(void) {
  clearTables();
  std::string confPath = qexHostRoot::path(QEX_HBA_CONF_PATH);
  FILE* file = std::fopen(confPath.c_str(), "r");
  if (file == nullptr) return HBA_STATUS_ERROR;
  char chunk[kLinePiece];
  bool tooLong = false;
  HBA_UINT32 index = 0;
  unsigned lineNumber = 0;
  while (readLine(file, chunk, tooLong)) {
    // Counts skipped and ignored lines too, so the logged number matches the file.
    ++lineNumber;
    if (tooLong) {
      QEX_LOG_WARNING(kTag, "hba.conf line %u is longer than 511 characters; skipped", lineNumber);
      continue;
    }
    hbaConfLine line;
    hbaConfLineResult result = hbaParseConfLine(chunk, std::strlen(chunk), line);
    if (result == hbaConfLineResult::ignored) continue;
    if (result != hbaConfLineResult::ok) {
      QEX_LOG_WARNING(kTag, "hba.conf line %u skipped: %s", lineNumber, hbaConfLineReason(result));
      continue;
    }
    // Tested after parsing, so comments or empty lines after the 32nd library do not raise the
    // warning.
    if (index >= QEX_HBA_MAX_LIBRARIES) {
      QEX_LOG_WARNING(kTag, "hba.conf names more than %d libraries: line %u and later ones are not loaded",
                      QEX_HBA_MAX_LIBRARIES, lineNumber);
      break;
    }
    // An accepted line uses up an index even when its library then fails to load.
    loadEntry(index++, line);
  }
  std::fclose(file);
  return HBA_STATUS_OK;
}

// Returns the answer of the last FreeLibrary entry called, or OK when none was. The adapter list
// is left as it is.
HBA_STATUS HBA_FreeLibrary(void) {
  HBA_STATUS last = HBA_STATUS_OK;
  for (HBA_UINT32 i = 0; i < QEX_HBA_MAX_LIBRARIES; ++i) {
    libraryEntry& library = librarytable[i];
    if (library.status != kLoaded) continue;
    // Vendor handles are closed while the library is still mapped and initialised; after
    // FreeLibrary and dlclose its close entry could not be called.
    closeLiveHandles(i);
    if (library.entry.FreeLibraryHandler != nullptr) last = library.entry.FreeLibraryHandler();
    release(library);
    library.status = kNotLoaded;
  }
  return last;
}

HBA_UINT32 HBA_GetVersion(void) { return 1; }

// Rebuilds the list from the start on each call, so an adapter index holds only until the next
// call.
HBA_UINT32 HBA_GetNumberOfAdapters(void) {
  number_of_total_adapters = 0;
  for (HBA_UINT32 i = 0; i < QEX_HBA_MAX_LIBRARIES; ++i) {
    const libraryEntry& library = librarytable[i];
    if (library.status == kLoaded && library.entry.GetNumberOfAdaptersHandler != nullptr) listAdaptersOf(i);
  }
  return number_of_total_adapters;
}

HBA_STATUS HBA_GetAdapterName(HBA_UINT32 adapterIndex, char* adapterName) {
  if (adapterIndex >= number_of_total_adapters) return HBA_STATUS_ERROR_ILLEGAL_INDEX;
  // Copies the full 256 bytes whatever the length of the name, so the caller's buffer must be that
  // large.
  std::memcpy(adapterName, adaptertable[adapterIndex].name, sizeof adaptertable[adapterIndex].name);
  return HBA_STATUS_OK;
}

// Returns 0 on failure. The first adapter with a matching name decides the result: if it cannot be
// opened, a later one of the same name is not tried.
HBA_HANDLE HBA_OpenAdapter(char* adapterName) {
  if (adapterName == nullptr) return 0;
  for (HBA_UINT32 i = 0; i < number_of_total_adapters; ++i) {
    const adapterEntry& adapter = adaptertable[i];
    if (std::strcmp(adapter.name, adapterName) != 0) continue;
    libraryEntry& library = librarytable[adapter.library];
    // The adapter list survives HBA_FreeLibrary, so the owner may have been unloaded since it was
    // built.
    if (library.status != kLoaded || library.entry.OpenAdapterHandler == nullptr) return 0;
    char name[256];
    // The vendor entry takes a writable pointer; it gets a copy, so a write through it cannot
    // change the list.
    std::memcpy(name, adapter.name, sizeof name);
    HBA_HANDLE vendor = library.entry.OpenAdapterHandler(name);
    if (vendor == 0) return 0;
    HBA_HANDLE handle = handleOf(adapter.library, vendor);
    openHandle* live = liveHandle(handle);
    openHandle* slot = freeHandleSlot();
    // Library 0 with vendor handle 0x10000 packs to 0, which callers would read as a failed open.
    // A value still in use would make two adapters share one handle.
    if (handle == 0 || live != nullptr || slot == nullptr) {
      QEX_LOG_WARNING(kTag, "FC adapter %s: vendor handle %u refused (handle 0x%x %s)", adapter.name, vendor, handle,
                      handle == 0 ? "is 0" : (live != nullptr ? "is still open" : "table full"));
      // When the vendor returned the very handle that is already open, closing it would break the
      // live one, so it is left open.
      if (live == nullptr || live->vendor != vendor) closeVendorHandle(library, vendor);
      return 0;
    }
    *slot = openHandle{handle, vendor, true};
    library.vendorHandle = vendor;
    return handle;
  }
  return 0;
}

// On failure *vendorHandle is left untouched. The range test comes before the table access, since
// the index is taken straight from the caller's handle.
HBA_STATUS HBA_CheckLibrary(HBA_HANDLE handle, HBA_UINT32* libraryIndex, HBA_UINT32* vendorHandle) {
  HBA_UINT32 index = handle >> 16;
  *libraryIndex = index;
  if (index >= QEX_HBA_MAX_LIBRARIES) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (librarytable[index].status != kLoaded) return HBA_STATUS_ERROR;
  const openHandle* live = liveHandle(handle);
  if (live == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  *vendorHandle = live->vendor;
  return HBA_STATUS_OK;
}

void HBA_CloseAdapter(HBA_HANDLE handle) {
  HBA_UINT32 index = 0, vendor = 0;
  if (HBA_CheckLibrary(handle, &index, &vendor) != HBA_STATUS_OK) return;
  closeVendorHandle(librarytable[index], vendor);
  // The check above has proved that the handle is live, so the lookup cannot return NULL. The slot
  // can be reused from here on.
  liveHandle(handle)->live = false;
}

// The other wrappers: check the handle, then call the library's entry with
// the vendor handle the adapter handle was opened with; a missing entry is
// not called and answers OK.
#define QEX_HBA_FORWARD(handler, ...)                                                  \
  HBA_UINT32 index = 0, vendor = 0;                                                    \
  HBA_STATUS status = HBA_CheckLibrary(handle, &index, &vendor);                       \
  if (status != HBA_STATUS_OK) return status;                                          \
  if (librarytable[index].entry.handler == nullptr) return HBA_STATUS_OK;              \
  return librarytable[index].entry.handler(vendor, ##__VA_ARGS__)

// Both macros use the enclosing function's parameter named handle and declare locals, so they fit
// once per function. The ## drops the comma when no further arguments follow, as in
// HBA_RefreshInformation.
#define QEX_HBA_FORWARD_VOID(handler, ...)                                             \
  HBA_UINT32 index = 0, vendor = 0;                                                    \
  if (HBA_CheckLibrary(handle, &index, &vendor) != HBA_STATUS_OK) return;              \
  if (librarytable[index].entry.handler != nullptr) librarytable[index].entry.handler(vendor, ##__VA_ARGS__)

// When the vendor has no such entry the answer is OK and the record stays as the caller left it.
// The same holds for the other forwarders that return a status.
HBA_STATUS HBA_GetAdapterAttributes(HBA_HANDLE handle, PHBA_ADAPTERATTRIBUTES attributes) {
  QEX_HBA_FORWARD(GetAdapterAttributesHandler, attributes);
}

HBA_STATUS HBA_GetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 portIndex, PHBA_PORTATTRIBUTES attributes) {
  QEX_HBA_FORWARD(GetAdapterPortAttributesHandler, portIndex, attributes);
}

HBA_STATUS HBA_GetPortStatistics(HBA_HANDLE handle, HBA_UINT32 portIndex, PHBA_PORTSTATISTICS statistics) {
  QEX_HBA_FORWARD(GetPortStatisticsHandler, portIndex, statistics);
}

// Neither index is checked here; both go to the vendor library unchanged, in its own numbering.
HBA_STATUS HBA_GetDiscoveredPortAttributes(HBA_HANDLE handle, HBA_UINT32 portIndex, HBA_UINT32 discoveredPortIndex,
                                           PHBA_PORTATTRIBUTES attributes) {
  QEX_HBA_FORWARD(GetDiscoveredPortAttributesHandler, portIndex, discoveredPortIndex, attributes);
}

HBA_STATUS HBA_GetPortAttributesByWWN(HBA_HANDLE handle, HBA_WWN portWWN, PHBA_PORTATTRIBUTES attributes) {
  QEX_HBA_FORWARD(GetPortAttributesByWWNHandler, portWWN, attributes);
}

HBA_STATUS HBA_SendCTPassThru(HBA_HANDLE handle, void* request, HBA_UINT32 requestSize, void* response,
                              HBA_UINT32 responseSize) {
  QEX_HBA_FORWARD(SendCTPassThruHandler, request, requestSize, response, responseSize);
}

void HBA_RefreshInformation(HBA_HANDLE handle) { QEX_HBA_FORWARD_VOID(RefreshInformationHandler); }

void HBA_ResetStatistics(HBA_HANDLE handle, HBA_UINT32 portIndex) {
  QEX_HBA_FORWARD_VOID(ResetStatisticsHandler, portIndex);
}

HBA_STATUS HBA_GetFcpTargetMapping(HBA_HANDLE handle, PHBA_FCPTARGETMAPPING mapping) {
  QEX_HBA_FORWARD(GetFcpTargetMappingHandler, mapping);
}

HBA_STATUS HBA_GetFcpPersistentBinding(HBA_HANDLE handle, PHBA_FCPBINDING binding) {
  QEX_HBA_FORWARD(GetFcpPersistentBindingHandler, binding);
}

HBA_STATUS HBA_GetEventBuffer(HBA_HANDLE handle, PHBA_EVENTINFO buffer, HBA_UINT32* count) {
  QEX_HBA_FORWARD(GetEventBufferHandler, buffer, count);
}

HBA_STATUS HBA_SetRNIDMgmtInfo(HBA_HANDLE handle, PHBA_MGMTINFO info) {
  QEX_HBA_FORWARD(SetRNIDMgmtInfoHandler, info);
}

HBA_STATUS HBA_GetRNIDMgmtInfo(HBA_HANDLE handle, PHBA_MGMTINFO info) {
  QEX_HBA_FORWARD(GetRNIDMgmtInfoHandler, info);
}

HBA_STATUS HBA_SendRNID(HBA_HANDLE handle, HBA_WWN wwn, HBA_WWNTYPE wwnType, void* response,
                        HBA_UINT32* responseSize) {
  QEX_HBA_FORWARD(SendRNIDHandler, wwn, wwnType, response, responseSize);
}

HBA_STATUS HBA_SendScsiInquiry(HBA_HANDLE handle, HBA_WWN portWWN, HBA_UINT64 fcpLun, HBA_UINT8 evpd,
                               HBA_UINT32 pageCode, void* response, HBA_UINT32 responseSize, void* sense,
                               HBA_UINT32 senseSize) {
  QEX_HBA_FORWARD(ScsiInquiryHandler, portWWN, fcpLun, evpd, pageCode, response, responseSize, sense, senseSize);
}

HBA_STATUS HBA_SendReportLUNs(HBA_HANDLE handle, HBA_WWN portWWN, void* response, HBA_UINT32 responseSize,
                              void* sense, HBA_UINT32 senseSize) {
  QEX_HBA_FORWARD(ReportLUNsHandler, portWWN, response, responseSize, sense, senseSize);
}

HBA_STATUS HBA_SendReadCapacity(HBA_HANDLE handle, HBA_WWN portWWN, HBA_UINT64 fcpLun, void* response,
                                HBA_UINT32 responseSize, void* sense, HBA_UINT32 senseSize) {
  QEX_HBA_FORWARD(ReadCapacityHandler, portWWN, fcpLun, response, responseSize, sense, senseSize);
}

// The returned handle still belongs to the table, so the caller must not close it; after
// HBA_FreeLibrary has unloaded the library it is NULL. An index out of range leaves both outputs
// untouched.
void* HBA_GetLibraryPath(HBA_UINT32 adapterIndex, char* path, HBA_UINT32* vendorHandle) {
  if (adapterIndex >= number_of_total_adapters) return nullptr;
  const libraryEntry& library = librarytable[adaptertable[adapterIndex].library];
  std::memcpy(path, library.path, sizeof library.path);
  *vendorHandle = library.vendorHandle;
  return library.handle;
}

}  // extern "C"
