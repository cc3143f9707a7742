// The one storelib event registration shared by every MegaRAID controller,
// and the callback on which storelib delivers each firmware event: it builds
// a QEX_SAS_EVENT_DETAIL, refreshes the binding's cache for the event's
// locale and hands the record to the registered handler, all on storelib's
// own thread. A remove lock lets the unregistration wait for a running
// callback; a later registration opens it again.
#ifndef QEX_SAS_LSI_EVENT_H
#define QEX_SAS_LSI_EVENT_H

#include "qexRemoveLockEx.h"
#include "qexSASEventDetail.h"
#include "qexStorelibEventTypes.h"

#include <cstdint>
#include <vector>

class qexSASLSIEvent {
 public:
  using Handler = void (*)(QEX_SAS_EVENT_DETAIL*);

  static qexSASLSIEvent& getInstance();

  // Unregisters a registration still held first, and registers nothing
  // when that fails: never two registrations at once.
  bool RegisterForAEN(Handler handler);
  uint32_t IssueEventSequenceInfo(_MR_EVT_LOG_INFO* info, int controllerId);
  uint32_t RegisterAENCall(_SL_REG_AEN_INPUT_T* input, _SL_REG_AEN_OUTPUT_T* output);
  // The status of the last attempt; 0 when nothing was registered.
  uint32_t UnregisterForAEN();
  // True while a registration is held that still delivers (no unregistration
  // of it has failed) and covers every controller the binding lists now.
  bool coversListedControllers();

  uint32_t registered = 0;
  _SL_REG_AEN_OUTPUT_T registrationOutput{};
  std::vector<uint32_t> registeredControllers;  // listed when the registration was made

  static Handler _qexSASFunc;
  static qexRemoveLockEx epRemoveLock;
};

uint16_t AENCallBack(_SL_EVENT_DETAIL_T* event);

#endif
