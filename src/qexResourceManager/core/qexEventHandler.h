// Delivers events to the RMC as the command "MPEventGen". Until the first
// inventory has been sent only the start-up events pass.
#ifndef QEX_EVENT_HANDLER_H
#define QEX_EVENT_HANDLER_H

#include "qexEvent.h"

#include <string>

// What became of an event handed to qexEventHandler::generateEvent.
enum class qexEventOutcome {
  Sent,          // the RMC acknowledged it
  HeldBack,      // dropped: the first inventory has not been sent yet
  NotDelivered,  // the RMC refused it or did not answer
  NotStarted,    // dropped: no delivery thread could be started
};

class qexEventHandler {
 public:
  // Sends (or drops) the event; returns what became of it once that is done.
  static qexEventOutcome generateEvent(qexEvent event);
  // 0 when the RMC accepted the event text, 1 when not.
  static int sendEventToRMC(std::string eventText);
  // The one-line event document as it is sent.
  static std::string buildEventText(const qexEvent& event);
  // Events that pass before the first inventory push.
  static bool passesBeforeFirstPush(int eventID);
  // Whether generateEvent would drop the event now: the first inventory has
  // not been sent and the event is not one of those that pass before it.
  static bool holdsBack(int eventID);

  // What the delivery thread works on: the event, and the RMC's result.
  struct Delivery {
    const qexEvent* event;
    int result;
  };
};

// Body of the delivery thread: the argument is a qexEventHandler::Delivery,
// whose result it sets to that of sendEventToRMC.
void* startEventGeneration(void* delivery);

#endif
