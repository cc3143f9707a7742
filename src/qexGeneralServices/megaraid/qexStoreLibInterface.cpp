// Loading, initialisation, controller lists, command dispatch, the cache lock
// and the cache-build entry point of the storelib binding.
#include "qexStoreLibInterface.h"

#include "qexLog.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

namespace {
const char* const TAG = "LSI_INTERF";

// An empty handler differs from SIG_IGN: ended child processes can still be waited for.
void sighdlr(int) {}

// The setting applies to the whole process and replaces the SIGCHLD handler in place at that
// moment.
void installChildHandler() { signal(SIGCHLD, sighdlr); }

// Copies a controller list, clamping its count to the room it has.
void copyControllerList(const _SL_CTRL_LIST_T& from, _SL_CTRL_LIST_T& to) {
  // Clearing first leaves zero in the id slots past the count. The two lists must be different
  // objects, or the source would be wiped before it is read.
  std::memset(&to, 0, sizeof to);
  uint16_t count = from.count;
  if (count > QEX_SL_MAX_CONTROLLERS) {
    QEX_LOG_ERROR(TAG, "Controller list reports %u controllers; only %zu are read.", count, QEX_SL_MAX_CONTROLLERS);
    count = QEX_SL_MAX_CONTROLLERS;
  }
  to.count = count;
  to.simulation = from.simulation;
  std::memcpy(to.ctrlId, from.ctrlId, count * sizeof(uint32_t));
}
}  // namespace

void* qexStoreLibInterface::dllInstanceMR = nullptr;
qexProcessLibCommandFn qexStoreLibInterface::pfnProcessLibCommandMR = nullptr;
// The entry point that commands go through; ProcessLibCommandCall and the unload methods set it
// from pfnProcessLibCommandMR.
qexProcessLibCommandFn qexStoreLibInterface::pfnProcessLibCommand = nullptr;
std::atomic<uint32_t> qexStoreLibInterface::libMRPresent{0};
std::atomic<uint32_t> qexStoreLibInterface::initializeMRsuccessful{0};
// Set when the library cannot be opened, so that later qexStoreInit calls return false without
// trying again.
std::atomic<uint8_t> qexStoreLibInterface::doNotRetryLibLoad{0};
// The list the initialisation command returned. Commands take their controller from gCtrlList
// instead, which mergeControllerLists fills from this one and getCtrlList refreshes.
_SL_CTRL_LIST_T qexStoreLibInterface::gCtrlListMR{};
_SL_CTRL_LIST_T qexStoreLibInterface::gCtrlList{};
// Guards the current tables and is held for a whole rebuild. It is not recursive, so code running
// inside a rebuild must not call the getters or other methods that take it.
std::mutex qexStoreLibInterface::cache_lock;

// The instance is created on first use, which the language makes thread-safe, and is never
// deleted, so it can still be used while static objects are being destroyed at exit.
qexStoreLibInterface& qexStoreLibInterface::getInstance() {
  static qexStoreLibInterface* objInstance = new qexStoreLibInterface();
  return *objInstance;
}

// Opens the library, binds its one entry point, sends the initialisation command and makes the
// returned controllers the current list. The steps depend on each other in that order. It takes no
// lock of its own.
bool qexStoreLibInterface::qexStoreInit() {
  if (pfnProcessLibCommandMR) return true;
  if (doNotRetryLibLoad) return false;
  gCtrlListMR.count = gCtrlList.count = 0;
  gCtrlListMR.simulation = gCtrlList.simulation = 0;
  // The bare name leaves the search to the dynamic loader, and RTLD_LAZY puts off resolving the
  // library's own function references until they are first called.
  dllInstanceMR = dlopen("libstorelib.so", RTLD_LAZY);
  if (!dllInstanceMR) {
    doNotRetryLibLoad = 1;
    initializeMRsuccessful = 0;
    QEX_LOG_ERROR(TAG,
                  "Failed to load library for monitoring MegaRAID devices. If you need QEX to monitor this class of "
                  "devices, then kindly remove and install storelib package and restart qex.service.");
    QEX_LOG_DEBUG(TAG, "Error occurred while loading MegaRAID lib dlerror = %s", dlerror());
    std::memset(&gCtrlListMR, 0, sizeof gCtrlListMR);
    installChildHandler();
    return false;
  }
  libMRPresent = 1;
  QEX_LOG_DEBUG(TAG, "Library loaded for MegaRAID SAS Controller.");
  void* entry = dlsym(dllInstanceMR, "ProcessLibCommand");
  if (!entry) {
    QEX_LOG_DEBUG(TAG, "Unable to get Entry Point function address Exiting.");
    return false;
  }
  pfnProcessLibCommandMR = reinterpret_cast<qexProcessLibCommandFn>(entry);
  pfnProcessLibCommand = pfnProcessLibCommandMR;
  std::memset(&gCtrlListMR, 0, sizeof gCtrlListMR);
  installChildHandler();
  QEX_LOG_DEBUG(TAG, "Initializing library for MegaRAID SAS Controller...");
  pfnProcessLibCommand = pfnProcessLibCommandMR;
  initializeMRsuccessful = 1;
  if (InitializeLibraryMR() != 0) {
    QEX_LOG_ERROR(TAG, "InitLib failed for MegaRAID SAS Controller!!");
    initializeMRsuccessful = 0;
    return false;
  }
  if (gCtrlListMR.simulation == 1) QEX_LOG_WARNING(TAG, "MegaRAID SAS Controller is running under Simulation Mode.");
  // Per-controller commands look up their id in gCtrlList, so the initial list has to be copied
  // there before any of them is sent.
  mergeControllerLists();
  // Finding no controllers also gives false, but the library stays loaded and
  // initializeMRsuccessful stays 1, so cacheBuild is not cancelled.
  if (gCtrlList.count == 0) {
    QEX_LOG_WARNING(TAG, "No LSI MR controllers found");
    return false;
  }
  return true;
}

// Sends the initialisation command and returns its status unchanged. The answer lands in a local
// list and is copied only on success, so a failure leaves gCtrlListMR empty.
uint32_t qexStoreLibInterface::InitializeLibraryMR() {
  std::memset(&gCtrlListMR, 0, sizeof gCtrlListMR);
  _SL_CTRL_LIST_T answer{};
  _SL_LIB_CMD_PARAM_T param{};
  param.cmdType = qexStorelib::TYPE_LIB;
  param.cmd = qexStorelib::LIB_INIT;
  param.cmdArg = 1;
  param.dataSize = sizeof answer;
  param.pData = &answer;
  uint32_t status = ProcessLibCommandCall(&param);
  if (status == 0) copyControllerList(answer, gCtrlListMR);
  // The switch only chooses a log text; a status without a case is returned without a message
  // here.
  switch (status) {
    case 0: QEX_LOG_DEBUG(TAG, "InitializeLibraryMR successful"); break;
    case 0x8002: QEX_LOG_DEBUG(TAG, "InitializeLibraryMR failed _FAILED"); break;
    case 0x801E: QEX_LOG_DEBUG(TAG, "InitializeLibraryMR failed:LIBSYSFS_NOT_PRESENT"); break;
    case 0x802B: QEX_LOG_DEBUG(TAG, "User Access level incorrect, administrator privilege required"); break;
    case 0x802C: QEX_LOG_DEBUG(TAG, "InitializeLibraryMR failed _NOT_PRESENT"); break;
    default: break;
  }
  return status;
}

void qexStoreLibInterface::mergeControllerLists() { copyControllerList(gCtrlListMR, gCtrlList); }

// The single way into the library for every command. A selected controller whose id has a zero top
// byte, such as 0x00000001, sets the entry point to the MegaRAID one first; with a position
// outside the list the current entry point is kept.
uint32_t qexStoreLibInterface::ProcessLibCommandCall(_SL_LIB_CMD_PARAM_T* param) {
  if (selectedPosition >= 0 && static_cast<size_t>(selectedPosition) < QEX_SL_MAX_CONTROLLERS &&
      (gCtrlList.ctrlId[selectedPosition] >> 24) == 0)
    pfnProcessLibCommand = pfnProcessLibCommandMR;
  // A command before the entry point was bound never reaches the library.
  if (!pfnProcessLibCommand) return 0x8002;
  return pfnProcessLibCommand(param);
}

// Must run while the library is still open, since the exit command goes through its entry point.
uint32_t qexStoreLibInterface::UnInitializeLibrary() {
  _SL_LIB_CMD_PARAM_T param{};
  param.cmdType = qexStorelib::TYPE_LIB;
  param.cmd = qexStorelib::LIB_EXIT;
  uint32_t status = ProcessLibCommandCall(&param);
  if (status == 0)
    QEX_LOG_DEBUG(TAG, "UnInitializeLibrary successful");
  else
    QEX_LOG_DEBUG(TAG, "UnInitializeLibrary failed");
  return status;
}

// Closing the library also unbinds its entry point, so no later command or
// initialisation reaches a closed library.
void qexStoreLibInterface::unloadDLL(int libraryType) {
  // The position is cleared even when the call then returns without unloading, so per-controller
  // commands carry id 0xFFFFFFFF until a position is selected again.
  selectedPosition = -1;
  // Only library types 0 and 255 unload this library; any other value leaves it open.
  if (!libMRPresent || (libraryType != 0 && libraryType != 255)) return;
  QEX_LOG_DEBUG(TAG, "UnInitializing library for MegaRAID SAS Controller.");
  pfnProcessLibCommand = pfnProcessLibCommandMR;
  // A failed exit command is only logged; the library is closed all the same.
  if (UnInitializeLibrary() != 0) QEX_LOG_DEBUG(TAG, "ExitLib failed for MegaRAID SAS Controller");
  dlclose(dllInstanceMR);
  dllInstanceMR = nullptr;
  // With the pointers null, commands return 0x8002 and a later qexStoreInit loads the library
  // afresh instead of returning early.
  pfnProcessLibCommand = pfnProcessLibCommandMR = nullptr;
  libMRPresent = 0;
}

// Does the same as unloadDLL without a type to choose, and leaves the selected position as it is.
void qexStoreLibInterface::unloadDLLs() {
  if (!libMRPresent) return;
  QEX_LOG_DEBUG(TAG, "UnInitializing library for MegaRAID SAS Controller.");
  pfnProcessLibCommand = pfnProcessLibCommandMR;
  if (UnInitializeLibrary() != 0) QEX_LOG_ERROR(TAG, "ExitLib failed for MegaRAID SAS Controller!");
  dlclose(dllInstanceMR);
  dllInstanceMR = nullptr;
  pfnProcessLibCommand = pfnProcessLibCommandMR = nullptr;
  libMRPresent = 0;
}

// A good list also becomes the list that per-controller commands address,
// so every builder's position names the controller it walked.
std::map<uint32_t, uint32_t> qexStoreLibInterface::getCtrlList() {
  // Cleared before the command so that a failure leaves it false, which makes cacheBuild skip the
  // drive and volume tables of a full rebuild.
  ctrlListGood = false;
  _SL_CTRL_LIST_T answer{};
  _SL_LIB_CMD_PARAM_T param{};
  param.cmdType = qexStorelib::TYPE_LIB;
  param.cmd = qexStorelib::LIB_CTRL_LIST;
  param.dataSize = sizeof answer;
  param.pData = &answer;
  // A failed list leaves the last good one, so drive and volume rebuilds
  // still walk the controllers that were known.
  if (ProcessLibCommandCall(&param) != 0) return {};
  copyControllerList(answer, gCtrlList);
  ctrlPositionMap.clear();
  // The key is the position that commands select by, and the value is the id without its top byte:
  // 0x01000002 becomes 2. The cached tables are keyed by this shortened id, while commands send
  // the full one.
  for (uint32_t i = 0; i < gCtrlList.count; ++i) ctrlPositionMap[i] = gCtrlList.ctrlId[i] & 0x00FFFFFF;
  ctrlListGood = true;
  return ctrlPositionMap;
}

// Tries three times and sleeps two seconds after each failure, the last one included, so giving up
// takes about 6 seconds. On true the caller owns the lock and must release it.
bool qexStoreLibInterface::takeLock() {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (cache_lock.try_lock()) return true;
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  QEX_LOG_WARNING(TAG, "Failed to acquire lock.");
  return false;
}

std::vector<qexStoreLibInterface::CTRL_INFO> qexStoreLibInterface::getControllerCollection() {
  if (takeLock()) {
    // The lock is already held, so the guard adopts it and only sees to the release, after the
    // list has been copied.
    std::lock_guard<std::mutex> held(cache_lock, std::adopt_lock);
    return ctrlInfoList;
  }
  std::lock_guard<std::mutex> held(previousLock);
  return prevCtrlInfoList;
}

// Searches a copy of the controller list, so it can wait as long as takeLock does. The first
// matching location wins, and 0xFFFFFFFF means that none matched.
uint32_t qexStoreLibInterface::getControllerID(std::string pciLocation) {
  for (const CTRL_INFO& info : getControllerCollection())
    if (info.pciLocation == pciLocation) return info.controllerId;
  return 0xFFFFFFFF;
}

std::vector<uint32_t> qexStoreLibInterface::listedControllerIds() {
  // This waits without a time limit, so a call during a rebuild returns only once the rebuild is
  // over.
  std::lock_guard<std::mutex> held(cache_lock);
  return std::vector<uint32_t>(gCtrlList.ctrlId, gCtrlList.ctrlId + std::min<size_t>(gCtrlList.count,
                                                                                      QEX_SL_MAX_CONTROLLERS));
}

namespace {
// Under the cache lock: true, and the table counted as begun, when no
// rebuild of it has begun since the caller asked.
bool due(std::atomic<uint64_t>& begun, uint64_t askedAt) {
  // With the counter at 4, two callers may both hold ticket 4: the first finds 4, rebuilds and
  // leaves 5, and the second finds 5 > 4 and is spared. A caller asking during that rebuild gets
  // ticket 5 and does cause another, because the running one may have read the device before the
  // request.
  if (begun.load() > askedAt) return false;
  ++begun;
  return true;
}
}  // namespace

qexStoreLibInterface::Tables qexStoreLibInterface::tablesForLocale(const std::string& locale) {
  if (locale == "CTRL_EVENT") return Tables::Controllers;
  if (locale == "PD_EVENT") return Tables::Drives;
  if (locale == "LD_EVENT") return Tables::Volumes;
  return Tables::None;
}

// The three counters are read without the cache lock, so a ticket can be taken during a rebuild.
// Each is later compared only with its own table, so they need not belong to one instant.
qexStoreLibInterface::CacheTicket qexStoreLibInterface::cacheTicket() const {
  CacheTicket t;
  t.controllers = controllersBegun.load();
  t.drives = drivesBegun.load();
  t.volumes = volumesBegun.load();
  return t;
}

// Rebuilds the requested tables in a fixed order under one hold of the cache lock. Controllers
// come first because the drive rebuild walks the position map that the controller list supplies.
void qexStoreLibInterface::cacheBuild(Tables tables, const CacheTicket& askedAt) {
  QEX_LOG_DEBUG(TAG, "qexStoreLibInterface::cacheBuild()");
  // Returning before the counters move keeps the ticket good for a later attempt.
  if (initializeMRsuccessful == 0) {
    QEX_LOG_DEBUG(TAG, "MR library was not initialized hence cancelling cache build");
    return;
  }
  std::lock_guard<std::mutex> held(cache_lock);
  bool all = tables == Tables::All;
  bool rebuilt = false;
  if ((all || tables == Tables::Controllers) && due(controllersBegun, askedAt.controllers)) {
    buildControllerInfo();
    rebuilt = true;
  }
  // A controller list that could not be read leaves every table as it was.
  bool tablesFollow = !all || ctrlListGood;
  // The order of the tests matters: due also counts the rebuild as begun, so it must come last, or
  // a skipped table would look refreshed to other ticket holders.
  if ((all || tables == Tables::Drives) && tablesFollow && due(drivesBegun, askedAt.drives)) {
    buildPDInfo();
    rebuilt = true;
  }
  if ((all || tables == Tables::Volumes) && tablesFollow && due(volumesBegun, askedAt.volumes)) {
    buildLDInfo();
    rebuilt = true;
  }
  if (tables != Tables::None && !rebuilt && tablesFollow)
    QEX_LOG_DEBUG(TAG, "Tables rebuilt since the request; not rebuilt again.");
  QEX_LOG_DEBUG(TAG, "qexStoreLibInterface::cacheBuild() complete");
}

// Turns the selected position into the full controller id. Positions outside the array, such as
// the -1 left by unloadDLL, give 0xFFFFFFFF.
uint32_t qexStoreLibInterface::selectedControllerId() const {
  if (selectedPosition < 0 || static_cast<size_t>(selectedPosition) >= QEX_SL_MAX_CONTROLLERS) return 0xFFFFFFFF;
  return gCtrlList.ctrlId[selectedPosition];
}

uint32_t qexStoreLibInterface::issue(uint8_t type, uint8_t command, void* data, uint32_t size, uint16_t deviceId,
                                     uint8_t targetId) {
  // Zeroing first means that a failed command leaves no old data in a reused buffer. Commands
  // whose buffer carries input must use send instead.
  if (data) std::memset(data, 0, size);
  return send(type, command, data, size, deviceId, targetId);
}

uint32_t qexStoreLibInterface::send(uint8_t type, uint8_t command, void* data, uint32_t size, uint16_t deviceId,
                                    uint8_t targetId) {
  _SL_LIB_CMD_PARAM_T param{};
  param.cmdType = type;
  param.cmd = command;
  param.ctrlId = selectedControllerId();
  param.pdDeviceId = deviceId;
  param.ldTargetId = targetId;
  param.dataSize = size;
  param.pData = data;
  return ProcessLibCommandCall(&param);
}

// Wraps a firmware command in two layers: the library parameter points to the frame, and the frame
// points to the caller's buffer. The size sent to the library is therefore that of the frame,
// while the buffer's size travels in dataTransferLength. data must not be null, as it is cleared
// without a check.
uint32_t qexStoreLibInterface::dcmd(uint32_t opcode, void* data, uint32_t size, uint8_t mailbox0) {
  std::memset(data, 0, size);
  _SL_DCMD_INPUT_T frame{};
  frame.dataTransferLength = size;
  frame.opCode = opcode;
  frame.flags = 2;
  frame.mbox0 = mailbox0;
  frame.pData = data;
  return send(qexStorelib::TYPE_PASSTHRU, qexStorelib::PASSTHRU_DCMD, &frame, sizeof frame);
}

uint32_t qexStoreLibInterface::getCtrlInfoFunc(_MR_CTRL_INFO* info) {
  return issue(qexStorelib::TYPE_CTRL, qexStorelib::CTRL_INFO, info, sizeof *info);
}

uint32_t qexStoreLibInterface::GetMFCMFG(_MR_MFC_MFG* mfg, uint8_t mailbox0) {
  return dcmd(qexStorelib::OPCODE_MFC_MFG, mfg, sizeof *mfg, mailbox0);
}

// The caller's buffer must hold SAFE_ID_SIZE bytes, all of which are cleared before the command is
// sent.
uint32_t qexStoreLibInterface::getCtrlSafeID(char* safeId) {
  return dcmd(qexStorelib::OPCODE_SAFE_ID, safeId, qexStorelib::SAFE_ID_SIZE, 0);
}

// size must be the true size of the list's buffer, since that many bytes are zeroed before the
// command. The two kinds of failure differ only in their log text, and the status goes back
// unchanged.
uint32_t qexStoreLibInterface::GetPDListFunc(_MR_PD_LIST* list, uint32_t size) {
  uint32_t status = issue(qexStorelib::TYPE_CTRL, qexStorelib::CTRL_PD_LIST, list, size);
  if (status == qexStorelib::STATUS_INVALID_CTRL)
    QEX_LOG_DEBUG(TAG, "Unable to fetch PD list: Invalid Controller ID");
  else if (status != 0)
    QEX_LOG_DEBUG(TAG, "Unable to fetch PD list");
  return status;
}

// The structure is cleared before the query, so after a failure it no longer holds an earlier
// drive's data.
uint32_t qexStoreLibInterface::FirePDInfo(_MR_PD_INFO* info, uint16_t deviceId) {
  return issue(qexStorelib::TYPE_PD, qexStorelib::PD_INFO, info, sizeof *info, deviceId);
}

// A logical drive is addressed by its target id, so the physical device id is passed as 0.
uint32_t qexStoreLibInterface::FireLDInfo(_MR_LD_INFO* info, uint8_t targetId) {
  return issue(qexStorelib::TYPE_LD, qexStorelib::LD_INFO, info, sizeof *info, 0, targetId);
}

// The untyped pointer hides a size rule: the buffer must have at least ENCL_LIST_SIZE bytes,
// because issue clears that many before sending.
uint32_t qexStoreLibInterface::GetEnclListFunc(void* list) {
  return issue(qexStorelib::TYPE_CTRL, qexStorelib::CTRL_ENCL_LIST, list, qexStorelib::ENCL_LIST_SIZE);
}
