/*
 * Turns a port's state text into state, health and recovery note. Nothing is kept between calls:
 * the caller stores the returned timestamp and passes it back as lastRecovery.
 */
#include "qexPortStatusRule.h"

#include <strings.h>

#include "qexResourceStatus.h"

namespace qexPortStatusRule {

uint8_t stateFromText(const char* text) {
  if (text == nullptr) return QEX_STATE_UNKNOWN;
  // The table index is returned as the state, so the table's order must match the QEX_STATE
  // values.
  for (int i = 0; i < QEX_RESOURCE_STATE_COUNT; i++)
    if (strcasecmp(text, qexResourceStateMap[i]) == 0) return static_cast<uint8_t>(i);
  return QEX_STATE_UNKNOWN;
}

namespace {

Reading recovery(int64_t lastRecovery, int64_t now) {
  Reading r;
  // A recovery first seen at 1000 stores 1000, still reads Running at 1059 and becomes Recovery at
  // 1060.
  if (lastRecovery == 0) {
    r = {QEX_STATE_RUNNING, QEX_HEALTH_OK, now, RecoveryNote::Entered};
  } else if (now - lastRecovery < kRecoveryGraceSeconds) {
    r = {QEX_STATE_RUNNING, QEX_HEALTH_OK, lastRecovery, RecoveryNote::None};
  } else {
    r = {QEX_STATE_RECOVERY, QEX_HEALTH_WARNING, lastRecovery, RecoveryNote::Lasting};
  }
  return r;
}

}  // namespace

Reading fromStateText(const char* text, int64_t lastRecovery, int64_t now) {
  // Keeps the timestamp, so one unreadable moment does not restart the grace period.
  if (text == nullptr) return {QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL, lastRecovery, RecoveryNote::None};
  uint8_t state = stateFromText(text);
  switch (state) {
    case QEX_STATE_CREATED:
    case QEX_STATE_RUNNING:
      return {state, QEX_HEALTH_OK, 0, RecoveryNote::None};
    case QEX_STATE_RECOVERY:
      return recovery(lastRecovery, now);
    default:
      return {state, QEX_HEALTH_CRITICAL, 0, RecoveryNote::None};
  }
}

}  // namespace qexPortStatusRule
