// Follows the consistency checks of MegaRAID volumes through their firmware
// events and raises the outcome event when a check ends.
#ifndef QEX_MEGARAID_CONSISTENCY_CHECK_EVENT_HANDLER_H
#define QEX_MEGARAID_CONSISTENCY_CHECK_EVENT_HANDLER_H

#include "qexLogicalDiskInfo.h"
#include "qexSASEventDetail.h"

class qexMegaRAIDController;

class qexMegaRAIDConsistencyCheckEventHandler {
 public:
  // True when the code is a consistency-check code, whatever it did. The
  // caller holds the controller mutex; volume is the controller's record.
  static bool processConsistencyCheckEvents(qexMegaRAIDController* controller, qexLogicalDiskInfo& volume,
                                            QEX_SAS_EVENT_DETAIL* event);
};

#endif
