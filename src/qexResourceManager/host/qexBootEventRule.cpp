/*
 * Compares recorded times in seconds: start 100, stop 200 and boot 250 mean a graceful reboot,
 * while boot 200 means a mere restart.
 */
#include "qexBootEventRule.h"

qexBootVerdict qexDecideBootEvents(long bootTime, long lastStart, long lastStop) {
  if (lastStart == 0) return qexBootVerdict::NoHistory;
  if (lastStart < lastStop) {
    return bootTime > lastStop ? qexBootVerdict::GracefulReboot : qexBootVerdict::RestartAfterStop;
  }
  if (lastStart == lastStop) return qexBootVerdict::SameTimes;
  return bootTime > lastStart ? qexBootVerdict::UngracefulReboot : qexBootVerdict::RestartAfterCrash;
}
