/*
 * Follows a volume's check with two state records, one for the running check and one for the last
 * that ended. Codes that arrive during a check mark a fault, count it or set a flag in the current
 * record. Codes that end a check store the result, copy current to previous, reset current and
 * raise one numbered event with the volume and its drives. Whatever that event needs from the
 * current record must therefore be read before the reset.
 */
#include "qexMegaRAIDConsistencyCheckEventHandler.h"

#include "qexLog.h"
#include "qexLogicalDiskExtInfo.h"
#include "qexMegaRAIDController.h"
#include "qexMegaRAIDLogicalDiskConsistencyCheckState.h"
#include "qexStorageNotifier.h"

namespace {
const char* const TAG = "LSIMR_CC_EVT_HNDLR";
using State = qexMegaRAIDLogicalDiskConsistencyCheckState;

// Gives null for a missing state and for one of another type, so one test covers both.
State* stateOf(qexLogicalDiskConsistencyCheckStateBase* base) { return dynamic_cast<State*>(base); }

// A volume record without its two states gets fresh ones.
void ensureStates(qexLogicalDiskInfo& volume) {
  // The event handling dereferences both states without a test of its own and relies on this
  // check.
  if (stateOf(volume.getCurrentCCState()) && stateOf(volume.getPreviousCCState())) return;
  volume.initializeConsistencyCheckState<State>();
}

void markFault(State& current, QEX_SAS_EVENT_DETAIL* event) {
  // The first fault's description stays for the whole check; later faults are counted by the
  // callers but do not replace it.
  if (current.getCCFaultDetected()) return;
  current.setCCFaultDetected(true);
  current.setCCEventMessage(event->description);
}

// The order matters: the result goes in first so that the copy carries it, and the copy is made
// before the reset, which leaves current ready for the next check.
void complete(State& current, State& previous, int result) {
  current.setCCResult(result);
  previous = current;
  current.resetCCState();
}

void logStates(const qexLogicalDiskInfo& volume, State& previous, State& current) {
  CoreLogging::Logger* logger = CoreLogging::Logger::getInstance();
  // Leaves before any text is built unless the debug level is exactly 1 or the log level is at
  // most 1.
  if (!(logger->getDebugLoglevel() == 1 || logger->getLoglevel() <= 1)) return;
  std::string name = volume.getDurableName();
  QEX_LOG_INFO(TAG, "MegaRAID CC State [%s] - Old: [%d], [%s], [%s]", name.c_str(), previous.getCCResult(),
               previous.getCCFaultDetected() ? "true" : "false", previous.getCCEventMessage().c_str());
  QEX_LOG_INFO(TAG, "MegaRAID CC State [%s] - New: [%d], [%s], [%s]", name.c_str(), current.getCCResult(),
               current.getCCFaultDetected() ? "true" : "false", current.getCCEventMessage().c_str());
}

void raise(int eventID, qexMegaRAIDController* controller, qexLogicalDiskInfo& volume, QEX_SAS_EVENT_DETAIL* event,
           std::string detail) {
  // Set on the live record before it is copied into the event's record below, so that the event
  // carries the text.
  volume.setEventInfoString(controller->getAddEventInfoWithOptionalDetail(event, detail));
  std::vector<qexDiskInfo> drives;
  controller->getPhyDiskListForLD(volume, drives);
  qexLogicalDiskExtInfo record;
  record.logicalDiskInfo = volume;
  record.physicalDiskInfoList = drives;
  qexStorageNotifier::generateEvent(eventID, false, record);
}

// Codes claimed without touching the states: the caller gets true and does nothing more with the
// event.
bool consumed(uint32_t code) {
  switch (code) {
    case 14: case 65: case 66: case 305: case 327: case 407: case 408: case 414: return true;
    default: return false;
  }
}
}  // namespace

bool qexMegaRAIDConsistencyCheckEventHandler::processConsistencyCheckEvents(qexMegaRAIDController* controller,
                                                                            qexLogicalDiskInfo& volume,
                                                                            QEX_SAS_EVENT_DETAIL* event) {
  uint32_t code = event->eventCode;
  if (consumed(code)) {
    QEX_LOG_DEBUG(TAG, "No event achieved");
    return true;
  }
  // Sorts out foreign codes before ensureStates, so they leave the volume untouched. Of the codes
  // let through, just 198 has no case of its own in the second switch and reaches its default.
  switch (code) {
    case 56: case 57: case 58: case 59: case 60: case 61: case 62: case 63: case 64: case 198: break;
    default:
      QEX_LOG_DEBUG(TAG, "default case");
      return false;
  }
  ensureStates(volume);
  State& current = *stateOf(volume.getCurrentCCState());
  State& previous = *stateOf(volume.getPreviousCCState());
  // Read before complete() resets current; it selects the result, event number or detail text in
  // several cases below.
  bool fault = current.getCCFaultDetected();
  switch (code) {
    case 56: {
      QEX_LOG_DEBUG(TAG, "Inside MR_EVT_LD_CC_ABORTED");
      std::string detail = fault ? current.getCCEventMessage() : "";
      complete(current, previous, State::ABORTED);
      logStates(volume, previous, current);
      raise(fault ? 1385 : 1387, controller, volume, event, detail);
      break;
    }
    case 57:
      QEX_LOG_DEBUG(TAG, "Inside MR_EVT_LD_CC_CORRECTED_MEDIUM_ERROR");
      markFault(current, event);
      // Each such event counts, though markFault acts on the first alone.
      current.setCorrectedMediumErrorCount(current.getCorrectedMediumErrorCount() + 1);
      logStates(volume, previous, current);
      break;
    case 58: {
      QEX_LOG_DEBUG(TAG, "Inside MR_EVT_LD_CC_DONE");
      // Two events 57 followed by 58 give a count of 2, the first one's message,
      // COMPLETED_WITH_FAULTS and event 1387; a 58 with no fault marked gives COMPLETED and event
      // 1388.
      std::string detail = fault ? current.getStateInfoString() : "";
      complete(current, previous, fault ? State::COMPLETED_WITH_FAULTS : State::COMPLETED);
      logStates(volume, previous, current);
      raise(fault ? 1387 : 1388, controller, volume, event, detail);
      break;
    }
    case 59: {
      // This ending counts as faulty by itself, so the detail is taken and 1387 raised whether or
      // not a fault was marked.
      QEX_LOG_DEBUG(TAG, "Inside MR_EVT_LD_CC_DONE_INCON");
      std::string detail = current.getStateInfoString();
      complete(current, previous, State::COMPLETED_WITH_FAULTS);
      logStates(volume, previous, current);
      raise(1387, controller, volume, event, detail);
      break;
    }
    case 60:
      QEX_LOG_DEBUG(TAG, "Inside MR_EVT_LD_CC_DOUBLE_MEDIUM_ERRORS");
      markFault(current, event);
      current.setUncorrectableMultipleMediumErrorCount(current.getUncorrectableMultipleMediumErrorCount() + 1);
      logStates(volume, previous, current);
      break;
    case 61:
      QEX_LOG_DEBUG(TAG, "Inside MR_EVT_LD_CC_FAILED");
      complete(current, previous, State::FAILED);
      logStates(volume, previous, current);
      // No detail is passed here, even when a fault was marked during the check.
      raise(1385, controller, volume, event, "");
      break;
    case 62: {
      QEX_LOG_DEBUG(TAG, "Inside MR_EVT_LD_CC_FAILED_UNCOR");
      std::string detail = fault ? current.getStateInfoString() : "";
      complete(current, previous, State::FAILED_UNCORRECTABLE);
      logStates(volume, previous, current);
      raise(1385, controller, volume, event, detail);
      break;
    }
    case 63:
      QEX_LOG_DEBUG(TAG, "Inside MR_EVT_LD_CC_INCONSISTENT_PARITY");
      markFault(current, event);
      current.setInconsistentParityCount(current.getInconsistentParityCount() + 1);
      logStates(volume, previous, current);
      break;
    case 64:
      QEX_LOG_DEBUG(TAG, "Inside MR_EVT_LD_CC_INCONSISTENT_PARITY_LOGGING_DISABLED");
      // Sets the flag once; no fault is marked and no counter moves here.
      if (!current.getTooManyInconsistentParityDetected()) current.setTooManyInconsistentParityDetected(true);
      break;
    default:
      QEX_LOG_DEBUG(TAG, "Inside MR_EVT_LD_CC_OWNERSHIP_LOSS_ABORT");
      complete(current, previous, State::ABORTED);
      raise(1387, controller, volume, event, "");
      break;
  }
  return true;
}
