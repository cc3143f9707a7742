// The handler registered for storelib's events: hands each event that is
// worth analysing to every MegaRAID controller object with the event's
// controller serial number.
#ifndef QEX_MEGARAID_EVENT_DISPATCH_H
#define QEX_MEGARAID_EVENT_DISPATCH_H

#include "qexSASEventDetail.h"

void handleEvent(QEX_SAS_EVENT_DETAIL* event);

#endif
