// State and health of one device, compared, copied and stored as one unit.
#ifndef QEX_DEVICE_STATUS_H
#define QEX_DEVICE_STATUS_H

#include "qexResourceStatus.h"

struct qexDeviceStatus {
  QEX_RESOURCE_STATE state = QEX_STATE_UNKNOWN;
  QEX_RESOURCE_HEALTH health = QEX_HEALTH_UNKNOWN;

  bool operator==(const qexDeviceStatus& o) const { return state == o.state && health == o.health; }
  bool operator!=(const qexDeviceStatus& o) const { return !(*this == o); }
};

#endif
