// Names of a port's state and health as the inventory and the link-state
// comparison use them; a value outside the tables reads as "Unknown".
#ifndef QEX_NIC_STATUS_NAMES_H
#define QEX_NIC_STATUS_NAMES_H

#include "qexDeviceStatus.h"

namespace qexNICStatusNames {

inline const char* state(const qexDeviceStatus& status) {
  return status.state < QEX_RESOURCE_STATE_COUNT ? qexResourceStateMap[status.state] : qexResourceStateMap[0];
}

inline const char* health(const qexDeviceStatus& status) {
  return status.health < QEX_RESOURCE_HEALTH_COUNT ? qexResourceHealthMap[status.health] : qexResourceHealthMap[0];
}

}  // namespace qexNICStatusNames

#endif
