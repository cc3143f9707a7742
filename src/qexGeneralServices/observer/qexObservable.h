// Kinds of notification a subject offers and the answers to a registration.
#ifndef QEX_OBSERVABLE_H
#define QEX_OBSERVABLE_H

#include <cstdint>

enum qexObservableAspect : int32_t {
  QEX_ASPECT_SUBJECT_SHUTDOWN = 2,
  QEX_ASPECT_ETHERNET_POLLING = 3,
  QEX_ASPECT_FC_POLLING = 4,
};

// Result of a registration; the observer's constructor also throws it.
enum qexObservableStatus : int32_t {
  QEX_OBSERVER_REGISTERED = 0,
  QEX_OBSERVER_HAS_DETACHED_SUBJECT = 1,
  QEX_OBSERVER_ATTACHED_ELSEWHERE = 2,
  QEX_ASPECT_NOT_SUPPORTED = 4,
  QEX_SUBJECT_SHUTDOWN_SIGNALLED = 5,
};

#endif
