// What the MegaRAID event analysis of drives, volumes, the controller and
// its battery shares: storelib's event classes, the forwarding switch and the
// one way a live record takes a new status.
#ifndef QEX_MEGARAID_EVENT_RULES_H
#define QEX_MEGARAID_EVENT_RULES_H

#include <cstdint>

#include "qexConfig.h"
#include "qexStatusInfo.h"

namespace qexMegaRAIDEventRules {

enum : int32_t { CLASS_INFO = 2, CLASS_WARNING = 3, CLASS_CRITICAL = 4, CLASS_FATAL = 5, CLASS_DEAD = 6 };

inline bool forwardAll() { return qexConfig::getInstance()->isForwardAllMegaRAIDCriticalOrHigherEventsEnabled(); }

// The state and health of the record and the ones its events compare with.
inline void setStatus(qexStatusInfo& record, QEX_RESOURCE_STATE state, QEX_RESOURCE_HEALTH health) {
  record.setEventState(state);
  record.setState(state);
  record.setEventHealth(health);
  record.setHealth(health);
}

}  // namespace qexMegaRAIDEventRules

#endif
