// The one storelib event registration shared by every MegaRAID controller,
// and the callback on which storelib delivers each firmware event: it builds
// a QEX_SAS_EVENT_DETAIL, refreshes the binding's cache for the event's
// locale and hands the record to the registered handler, all on storelib's
// own thread. A remove lock lets the unregistration wait for a running
// callback; a later registration opens it again. A registration made to
// replace the one held asks the controllers that one covered for their
// events from the first it did not take.
#ifndef QEX_SAS_LSI_EVENT_H
#define QEX_SAS_LSI_EVENT_H

#include "qexAENResumePoints.h"
#include "qexRemoveLockEx.h"
#include "qexSASEventDetail.h"
#include "qexStorelibEventTypes.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

class qexSASLSIEvent {
 public:
  using Handler = void (*)(QEX_SAS_EVENT_DETAIL*);

  static qexSASLSIEvent& getInstance();
  qexSASLSIEvent() = default;
  virtual ~qexSASLSIEvent() = default;
  qexSASLSIEvent(const qexSASLSIEvent&) = delete;
  qexSASLSIEvent& operator=(const qexSASLSIEvent&) = delete;

  // Unregisters a registration still held first, and registers nothing
  // when that fails: never two registrations at once. The controllers the
  // last one made covered carry on after the last event it took (unless it
  // was given up, when the last controller went); every other starts at its
  // newest event.
  bool RegisterForAEN(Handler handler);
  // As RegisterForAEN, unless a registration is held that covers every
  // listed controller, or one is held and no listed controller it leaves
  // out has a readable event sequence yet (then nothing is registered);
  // true when one was made.
  bool registerUnlessCovered(Handler handler);
  uint32_t IssueEventSequenceInfo(_MR_EVT_LOG_INFO* info, int controllerId);
  uint32_t RegisterAENCall(_SL_REG_AEN_INPUT_T* input, _SL_REG_AEN_OUTPUT_T* output);
  // The status of the last attempt; 0 when nothing was registered.
  uint32_t UnregisterForAEN();
  // A registration is held (also one whose cancellation failed).
  bool isRegistered();
  // The unique id storelib gave the registration held last.
  uint32_t registrationId();

  static Handler _qexSASFunc;
  static qexRemoveLockEx epRemoveLock;

 protected:
  // Called, with no lock held, by a caller that finds another change in
  // progress, just before it waits for its turn.
  virtual void waitingForTurn() {}

 private:
  friend uint16_t AENCallBack(_SL_EVENT_DETAIL_T* event);
  // The registration state is process-wide, changed by one caller at a
  // time: a change is decided under registrationLock, storelib is called
  // without it (it may deliver an event on its own thread meanwhile), and
  // the outcome recorded under it. A second change waits for the first to
  // be recorded. The callback never takes this lock.
  class ChangeTurn;
  struct Held {
    bool registered = false;
    uint32_t uniqueId = 0;
    std::vector<uint32_t> covered;
  };
  Held heldRegistration();
  bool coveredBy(const std::vector<uint32_t>& listed);
  bool anUncoveredSequenceReads(const std::vector<uint32_t>& listed);
  bool registerWithTurn(Handler handler);
  uint32_t startingSequence(uint32_t controllerId, uint32_t newest, const std::vector<uint32_t>& carriedOn);
  uint32_t unregisterWithTurn();

  static qexAENResumePoints resumePoints;

  std::mutex registrationLock;
  std::condition_variable changeDone;
  bool changing = false;                        // under registrationLock
  bool registered = false;                      // under registrationLock
  _SL_REG_AEN_OUTPUT_T registrationOutput{};    // under registrationLock
  // under registrationLock: the ones the last registration made was made
  // for, also once it is cancelled for a new one; none once it is given up
  // (UnregisterForAEN), so that a registration after that starts afresh
  std::vector<uint32_t> registeredControllers;
};

uint16_t AENCallBack(_SL_EVENT_DETAIL_T* event);

#endif
