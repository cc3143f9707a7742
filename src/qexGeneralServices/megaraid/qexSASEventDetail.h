// One firmware event of a MegaRAID controller as the event handlers see it.
// It lives on the callback's stack and is valid during the handler call
// only. Numeric fields that an event does not fill hold all ones.
// askedAt is when the event asked for fresh storelib tables (on its
// arrival); the handlers' rebuilds share what was rebuilt since. Empty for
// an event that asked nothing: the handlers' rebuilds ask for themselves.
#ifndef QEX_SAS_EVENT_DETAIL_H
#define QEX_SAS_EVENT_DETAIL_H

#include "qexStorelibCacheTicket.h"

#include <cstdint>
#include <optional>
#include <string>

struct QEX_SAS_EVENT_DETAIL {
  uint32_t eventCode = 0xFFFFFFFF;
  int32_t eventClass = -1;
  std::string eventLocale;
  uint32_t controllerId = 0xFFFFFFFF;
  std::string controllerSerialNumber;
  std::string driveSerialNumber;
  uint32_t enclosureIndex = 0xFFFFFFFF;
  uint32_t slotNumber = 0xFFFFFFFF;
  uint32_t newState = 0xFFFFFFFF;
  std::string description;
  uint32_t logicalDiskTargetId = 0xFFFFFFFF;
  std::optional<qexStorelibCacheTicket> askedAt;
};

#endif
