/*
 * Keeps one event registration with storelib and turns each event it delivers into a record for
 * the handler. Registration changes run one at a time: a change takes its turn, cancels what is
 * held, reads each controller's event sequence, registers the readable ones and records the
 * outcome. Events arrive on the library's thread, where the callback notes the sequence number,
 * decodes the event, rebuilds the cache tables for its locale and calls the handler. The remove
 * lock and the resume points connect the two sides, so a replacement registration continues where
 * the previous one stopped.
 */
#include "qexSASLSIEvent.h"

#include "qexAENDecode.h"
#include "qexLog.h"
#include "qexStoreLibInterface.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <map>
#include <thread>

namespace {
const char* const TAG = "LSI_EVENT_INTERF";

// Null means the status has no text here; callers supply their own wording.
const char* registrationStatusText(uint32_t status) {
  switch (status) {
    case 0x8001: return "Init not done";
    case 0x8003: return "WMI Init failed";
    case 0x8004: return "WMI Registration failed";
    case 0x8006: return "COM Init failed";
    case 0x8007: return "Invalid Event Mask";
    case 0x8009: return "Command Timeout";
    case 0x800A: return "Invalid controller";
    case 0x8015: return "Memory Allocation failed";
    default: return nullptr;
  }
}

// The callback's reference on the remove lock, released on every path.
class CallbackReference {
 public:
  // The reference is taken even when removal is in progress, so the destructor releases it
  // unconditionally.
  CallbackReference() : removing(qexSASLSIEvent::epRemoveLock.acquire()) {}
  ~CallbackReference() { qexSASLSIEvent::epRemoveLock.release(); }
  CallbackReference(const CallbackReference&) = delete;
  CallbackReference& operator=(const CallbackReference&) = delete;
  const bool removing;
};

bool deliveredLocale(const std::string& locale) {
  return locale == "PD_EVENT" || locale == "CTRL_EVENT" || locale == "LD_EVENT" || locale == "BBU_EVENT";
}

void fillDrive(const _MR_EVT_DETAIL& detail, QEX_SAS_EVENT_DETAIL& record) {
  record.driveSerialNumber = "NotAvailable";
  qexAENDecode::DriveArgs args;
  // An unsupported type is only logged; the enclosure, slot and state copied below are then all
  // ones.
  if (!qexAENDecode::driveArgs(detail.argType, detail.args, args))
    QEX_LOG_INFO(TAG, "Ignoring LSI MegaRAID PD-locale event argument type: [%d]; Event code: [0x%x]",
                 static_cast<int>(detail.argType), detail.code);
  record.enclosureIndex = args.enclosure;
  record.slotNumber = args.slot;
  record.newState = args.newState;
  qexStoreLibInterface& lib = qexStoreLibInterface::getInstance();
  for (const qexStoreLibInterface::PD_INFO& pd : lib.getPDInventoryForCtrl(record.controllerId)) {
    if (pd.deviceId != args.deviceId) continue;
    record.driveSerialNumber = pd.serialNumber;
    // The retry count is reset only for these two codes, and only once the drive has been found in
    // the controller's inventory.
    if (detail.code == 0x5B || detail.code == 0x72) {
      QEX_LOG_DEBUG(TAG, "Resetting retry/failure counters on PD inserted/state-change event @ [%d:%d].",
                    static_cast<int>(args.enclosure), static_cast<int>(args.slot));
      lib.resetSerialRetryCount(record.controllerId, static_cast<uint16_t>(args.deviceId));
    }
    break;
  }
}

void fillVolume(const _MR_EVT_DETAIL& detail, QEX_SAS_EVENT_DETAIL& record) {
  record.driveSerialNumber = "NotAvailable";
  qexAENDecode::VolumeArgs args;
  if (!qexAENDecode::volumeArgs(detail.argType, detail.args, args))
    QEX_LOG_INFO(TAG, "Ignoring LSI MegaRAID LD-locale event argument type: [%d]; Event code: [0x%x]",
                 static_cast<int>(detail.argType), detail.code);
  record.logicalDiskTargetId = args.targetId;
  record.newState = args.newState;
}

// Runs on storelib's thread and may throw; the callback catches it. The record is filled in
// stages, and the locale decides which of the drive or volume fields are set.
void deliver(const _SL_EVENT_DETAIL_T& event) {
  // The event asked for fresh tables when it arrived: its rebuild and the
  // handler's share what was rebuilt since.
  qexStoreLibInterface& lib = qexStoreLibInterface::getInstance();
  QEX_SAS_EVENT_DETAIL record;
  // The ticket is taken before any table is read, so it marks the event's arrival and not the
  // later moment of the rebuild.
  record.askedAt = lib.cacheTicket();
  qexStoreLibInterface::CTRL_INFO controller = lib.getControllerInventory(event.ctrlId);
  // A controller id of all ones in the returned entry is treated as no such controller.
  record.controllerSerialNumber = controller.controllerId == 0xFFFFFFFF ? "NotAvailable" : controller.serialNumber;
  record.controllerId = event.ctrlId;
  _MR_EVT_DETAIL detail;
  std::memcpy(&detail, &event.evtDetail, sizeof detail);
  record.eventCode = detail.code;
  record.eventLocale = qexAENDecode::localeText(detail.locale, detail.code);
  // Other locales, including an empty one, end here, before any drive lookup, cache rebuild or
  // handler call.
  if (!deliveredLocale(record.eventLocale)) return;
  record.eventClass = qexAENDecode::mappedClass(detail.eventClass);
  if (record.eventLocale == "CTRL_EVENT") record.driveSerialNumber = "NotAvailable";
  if (record.eventLocale == "PD_EVENT") fillDrive(detail, record);
  if (record.eventLocale == "LD_EVENT") fillVolume(detail, record);
  record.description = qexAENDecode::description(detail.description);
  QEX_LOG_INFO(TAG, "[Msg # 0x%04x] %s", record.eventCode, record.description.c_str());
  // The rebuild comes before the handler, which can then work with tables refreshed for this
  // event.
  lib.cacheBuild(qexStoreLibInterface::tablesForLocale(record.eventLocale), *record.askedAt);
  // The record is a local of this function, so a handler that needs it later must copy it.
  if (qexSASLSIEvent::_qexSASFunc) qexSASLSIEvent::_qexSASFunc(&record);
}
}  // namespace

qexSASLSIEvent::Handler qexSASLSIEvent::_qexSASFunc = nullptr;
qexRemoveLockEx qexSASLSIEvent::epRemoveLock;
qexAENResumePoints qexSASLSIEvent::resumePoints;

qexSASLSIEvent& qexSASLSIEvent::getInstance() {
  // Made once on first use and never deleted, so no destructor of it runs at process exit.
  static qexSASLSIEvent* instance = new qexSASLSIEvent();
  return *instance;
}

uint32_t qexSASLSIEvent::IssueEventSequenceInfo(_MR_EVT_LOG_INFO* info, int controllerId) {
  // Cleared first, so a failed command doesn't leave the caller with uninitialised stack contents.
  std::memset(info, 0, sizeof *info);
  _SL_LIB_CMD_PARAM_T param{};
  param.cmdType = qexStorelib::TYPE_EVENT;
  param.cmd = qexStorelib::EVENT_LOG_INFO;
  param.ctrlId = static_cast<uint32_t>(controllerId);
  param.dataSize = qexStorelib::EVENT_LOG_INFO_SIZE;
  param.pData = info;
  uint32_t status = qexStoreLibInterface::getInstance().ProcessLibCommandCall(&param);
  if (status == qexStorelib::STATUS_INVALID_CTRL)
    QEX_LOG_DEBUG(TAG, "Invalid controller");
  else if (status != 0)
    QEX_LOG_DEBUG(TAG, "GetEventSequenceInfo : ProcessLibCommandCall failed");
  return status;
}

uint32_t qexSASLSIEvent::RegisterAENCall(_SL_REG_AEN_INPUT_T* input, _SL_REG_AEN_OUTPUT_T* output) {
  _SL_LIB_CMD_PARAM_T param{};
  param.cmdType = qexStorelib::TYPE_LIB;
  param.cmd = qexStorelib::LIB_REGISTER_AEN;
  // The request goes in through the event member, while pData and dataSize describe the buffer for
  // the answer.
  param.event.registrationInput = input;
  param.dataSize = qexStorelib::REGISTER_AEN_OUTPUT_SIZE;
  param.pData = output;
  uint32_t status = qexStoreLibInterface::getInstance().ProcessLibCommandCall(&param);
  if (status == 0) {
    QEX_LOG_DEBUG(TAG, "RegisterAENCall successful");
  } else if (const char* text = registrationStatusText(status)) {
    QEX_LOG_ERROR(TAG, "RegisterAENCall failed %s", text);
  } else {
    QEX_LOG_ERROR(TAG, "RegisterAENCall failed  (rval:%u)", status);
  }
  return status;
}

// One registration change at a time: waits for the turn, gives it up on
// every path.
class qexSASLSIEvent::ChangeTurn {
 public:
  explicit ChangeTurn(qexSASLSIEvent& owner) : events(owner) {
    std::unique_lock<std::mutex> held(events.registrationLock);
    if (events.changing) {
      // The hook runs without the lock, so the state may change meanwhile; the wait below
      // therefore tests the flag again after relocking.
      held.unlock();
      events.waitingForTurn();
      held.lock();
    }
    events.changeDone.wait(held, [this] { return !events.changing; });
    events.changing = true;
  }
  ~ChangeTurn() {
    {
      std::lock_guard<std::mutex> held(events.registrationLock);
      events.changing = false;
    }
    // Notified after the lock is released, so a woken waiter doesn't block on it at once.
    events.changeDone.notify_all();
  }
  ChangeTurn(const ChangeTurn&) = delete;
  ChangeTurn& operator=(const ChangeTurn&) = delete;

 private:
  qexSASLSIEvent& events;
};

// Returns a copy taken under the lock, so callers can go on to call storelib without holding it.
qexSASLSIEvent::Held qexSASLSIEvent::heldRegistration() {
  std::lock_guard<std::mutex> held(registrationLock);
  return Held{registered, registrationOutput.uniqueId, registeredControllers};
}

bool qexSASLSIEvent::isRegistered() { return heldRegistration().registered; }

uint32_t qexSASLSIEvent::registrationId() { return heldRegistration().uniqueId; }

bool qexSASLSIEvent::RegisterForAEN(Handler handler) {
  ChangeTurn turn(*this);
  return registerWithTurn(handler);
}

bool qexSASLSIEvent::registerUnlessCovered(Handler handler) {
  ChangeTurn turn(*this);
  // The list is read after the turn is obtained, so the decision takes account of a change that
  // has just finished.
  const std::vector<uint32_t> listed = qexStoreLibInterface::getInstance().listedControllerIds();
  if (coveredBy(listed)) return false;
  // A held registration is cancelled only for one that covers more: while a
  // skipped controller's sequence still cannot be read, the others' events
  // keep arriving through the registration held.
  if (heldRegistration().registered && !anUncoveredSequenceReads(listed)) return false;
  return registerWithTurn(handler);
}

bool qexSASLSIEvent::anUncoveredSequenceReads(const std::vector<uint32_t>& listed) {
  std::vector<uint32_t> covered;
  {
    std::lock_guard<std::mutex> held(registrationLock);
    // While the remove lock is closed the held registration delivers nothing, so replacing it
    // loses nothing and no sequence needs to be read.
    if (epRemoveLock.isRemoving()) return true;
    covered = registeredControllers;
  }
  for (uint32_t id : listed) {
    if (std::find(covered.begin(), covered.end(), id) != covered.end()) continue;
    _MR_EVT_LOG_INFO info;
    if (IssueEventSequenceInfo(&info, static_cast<int>(id)) == 0) return true;
  }
  return false;
}

// The caller must hold the change turn. It must not be reached from inside the handler: cancelling
// waits for running callbacks, and that one could not finish.
bool qexSASLSIEvent::registerWithTurn(Handler handler) {
  qexStoreLibInterface& lib = qexStoreLibInterface::getInstance();
  if (!lib.qexStoreInit()) return false;
  Held held = heldRegistration();
  // The controllers of the registration held, or of one cancelled for a new
  // one that could not be made, carry on where it stopped: the remove step
  // below lets every event it took finish first.
  const std::vector<uint32_t> carriedOn = held.covered;
  // A failed cancellation leaves the registration marked as held and the remove lock closed.
  // coveredBy then reports false, so the next registerUnlessCovered tries again.
  if (held.registered && unregisterWithTurn() != 0) {
    QEX_LOG_WARNING(TAG, "AEN registration (Unique ID: [0x%x]) could not be cancelled; not registering again.",
                    held.uniqueId);
    return false;
  }
  // Replaced while no callback is delivering: earlier ones have finished and the lock is reopened
  // only afterwards.
  _qexSASFunc = handler;
  // Callbacks of an earlier registration released at once; this one's deliver.
  epRemoveLock.reopen();
  _SL_REG_AEN_INPUT_T input;
  _SL_REG_AEN_OUTPUT_T output;
  std::memset(&input, 0, sizeof input);
  std::memset(&output, 0, sizeof output);
  const std::vector<uint32_t> listed = lib.listedControllerIds();
  // Only the controllers whose sequence could be read are registered: one
  // skipped here is not covered, so the next registerUnlessCovered (the next
  // controller's enableEvents, or the next pass) tries it again once its
  // sequence reads.
  std::vector<uint32_t> covered;
  std::map<uint32_t, uint32_t> first;
  uint32_t selected = 0;
  for (uint32_t id : listed) {
    // The index advances only on success, so the next controller overwrites a skipped one's entry.
    // With ids 0, 1 and 2 listed and 1 unreadable, entries 0 and 1 hold ids 0 and 2, and the count
    // is 2.
    _SL_REG_AEN_ENTRY_T& entry = input.entry[selected];
    entry.ctrlId = id;
    entry.localeMask = 0xFFFF;
    entry.reserved = 0;
    entry.eventClass = 0;
    _MR_EVT_LOG_INFO info;
    uint32_t status = IssueEventSequenceInfo(&info, static_cast<int>(id));
    if (status == 0) {
      entry.seqNum = startingSequence(id, info.newestSeqNum, carriedOn);
      first[id] = entry.seqNum;
      covered.push_back(id);
      ++selected;
    } else {
      QEX_LOG_WARNING(TAG,
                      "Failed to determine event sequence info.                             Skipping AEN "
                      "registration for this controller. (ID: [%u]; rval = [0x%x])",
                      id, status);
    }
  }
  if (selected == 0) {
    QEX_LOG_WARNING(TAG, "Unable to register for AEN: No controllers could be selected. (Total: [%u]; Selected: [%u])",
                    static_cast<unsigned>(listed.size()), 0u);
    return false;
  }
  // Clears the unused tail, where a controller skipped last would otherwise leave its id and
  // masks.
  std::memset(&input.entry[selected], 0, sizeof input.entry - selected * sizeof input.entry[0]);
  input.count = selected;
  input.callback = AENCallBack;
  // Before the command: storelib may deliver on its own thread at once.
  resumePoints.startAt(first);
  uint32_t status = RegisterAENCall(&input, &output);
  if (status != 0) {
    const char* text = registrationStatusText(status);
    QEX_LOG_DEBUG(TAG, "%s", text ? text : "RegisterAEN command failed");
    return false;
  }
  {
    // Recorded only once storelib has accepted. After a failure registeredControllers keeps its
    // earlier contents, so the next attempt can still carry those controllers on.
    std::lock_guard<std::mutex> record(registrationLock);
    registered = true;
    registrationOutput = output;
    registeredControllers = covered;
  }
  QEX_LOG_DEBUG(TAG, "AEN Registration successful for [%u] LSI MR controllers. (Unique ID: [0x%x])", selected,
                output.uniqueId);
  return true;
}

// Both conditions are needed: the controller was covered before and a resume point exists for it.
// With a point of 42 and a newest number of 50, a carried-on controller starts at 42 and receives
// what was raised in between; any other starts at 50.
uint32_t qexSASLSIEvent::startingSequence(uint32_t controllerId, uint32_t newest,
                                          const std::vector<uint32_t>& carriedOn) {
  uint32_t next = 0;
  if (std::find(carriedOn.begin(), carriedOn.end(), controllerId) != carriedOn.end() &&
      resumePoints.next(controllerId, next))
    return next;
  return newest;
}

// Given up: whatever registration follows starts every controller afresh,
// also when this cancellation fails and the next registration retries it.
uint32_t qexSASLSIEvent::UnregisterForAEN() {
  ChangeTurn turn(*this);
  {
    std::lock_guard<std::mutex> held(registrationLock);
    registeredControllers.clear();
  }
  return unregisterWithTurn();
}

uint32_t qexSASLSIEvent::unregisterWithTurn() {
  Held held = heldRegistration();
  if (!held.registered) return 0;
  // Closes the lock before the command: callbacks arriving from now on return without delivering,
  // and those already running finish first, so the resume points are settled when this returns.
  epRemoveLock.removeAndWait();
  uint32_t status = 0;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    _SL_LIB_CMD_PARAM_T param{};
    param.cmdType = qexStorelib::TYPE_LIB;
    param.cmd = qexStorelib::LIB_UNREGISTER_AEN;
    param.event.registrationId = held.uniqueId;
    status = qexStoreLibInterface::getInstance().ProcessLibCommandCall(&param);
    if (status == 0) {
      std::lock_guard<std::mutex> record(registrationLock);
      // registeredControllers is left as it is, because a replacement reads from it which
      // controllers to carry on.
      registered = false;
      return 0;
    }
    QEX_LOG_WARNING(TAG,
                    "Failed to unregister AEN for LSI MR controllers on attempt #%d. (Unique ID: [0x%x]; rval: [0x%x])",
                    attempt, held.uniqueId, status);
    // Pauses 100 ms between attempts, with none after the third, so failing costs about 200 ms
    // plus the commands themselves.
    if (attempt < 3) std::this_thread::sleep_for(std::chrono::microseconds(100000));
  }
  return status;
}

bool qexSASLSIEvent::coveredBy(const std::vector<uint32_t>& listed) {
  std::lock_guard<std::mutex> held(registrationLock);
  // A registration whose cancellation failed counts as covering nothing, since its callbacks no
  // longer deliver. With a working registration, an empty list is covered.
  if (!registered || epRemoveLock.isRemoving()) return false;
  for (uint32_t id : listed)
    if (std::find(registeredControllers.begin(), registeredControllers.end(), id) == registeredControllers.end())
      return false;
  return true;
}

// Nothing thrown below may reach the library's thread.
uint16_t AENCallBack(_SL_EVENT_DETAIL_T* event) {
  if (!event) return 0;
  CallbackReference reference;
  // Events turned away here are not marked as taken, so a replacement registration asks for them
  // again.
  if (reference.removing || event->status != 0) return event->status;
  // Marked before delivery, so an event whose handling throws is not asked for a second time.
  qexSASLSIEvent::resumePoints.taken(event->ctrlId, event->evtDetail.seqNum);
  try {
    deliver(*event);
  } catch (const std::exception& e) {
    QEX_LOG_ERROR(TAG, "Event callback failed: %s", e.what());
  } catch (...) {
    QEX_LOG_ERROR(TAG, "Event callback failed.");
  }
  return event->status;
}
