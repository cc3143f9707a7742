// Status of one SCSI host port from its sysfs "state" text.
//
// Linux writes the host's state as one of created, running, cancel,
// recovery, deleted, cancel/recovery or deleted/recovery; they are names of
// the resource state table apart from letter case. A port that stays in
// recovery for a minute or more is reported as Recovery/Warning; a shorter
// recovery still counts as Running/OK. The clock is passed in so the rule
// can be checked without waiting.
#ifndef QEX_PORT_STATUS_RULE_H
#define QEX_PORT_STATUS_RULE_H

#include <cstdint>

namespace qexPortStatusRule {

// Seconds a port may stay in recovery before it is reported as such.
constexpr int64_t kRecoveryGraceSeconds = 60;

enum class RecoveryNote { None, Entered, Lasting };

struct Reading {
  uint8_t state = 0;
  uint8_t health = 0;
  int64_t recoveryTimestamp = 0;  // seconds since the epoch, 0 outside recovery
  RecoveryNote note = RecoveryNote::None;
};

// The state index of a state text (case ignored), 0 (Unknown) when it names
// no state. A null text is Unknown as well.
uint8_t stateFromText(const char* text);

// The port's reading from its state text (null when the file could not be
// read), the recovery timestamp stored for it and the current time.
Reading fromStateText(const char* text, int64_t lastRecovery, int64_t now);

}  // namespace qexPortStatusRule

#endif
