// Delivers events to the RMC as the command "MPEventGen". Until the first
// inventory has been sent only the start-up events pass.
#ifndef QEX_EVENT_HANDLER_H
#define QEX_EVENT_HANDLER_H

#include "qexEvent.h"

#include <string>

class qexEventHandler {
 public:
  // Sends (or drops) the event; returns when that is done.
  static void generateEvent(qexEvent event);
  // 0 when the RMC accepted the event text, 1 when not.
  static int sendEventToRMC(std::string eventText);
  // The one-line event document as it is sent.
  static std::string buildEventText(const qexEvent& event);
  // Events that pass before the first inventory push.
  static bool passesBeforeFirstPush(int eventID);
};

// Body of the delivery thread: the argument is the qexEvent.
void* startEventGeneration(void* event);

#endif
