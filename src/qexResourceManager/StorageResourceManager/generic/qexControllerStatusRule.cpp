/*
 * Reduces a list of port states to one controller status and words the event that goes with it.
 * fromPortStates tallies the states with count and then compares the tallies in a fixed order: all
 * running, all down, then the mixed cases. eventText works from a text type and a port count
 * alone, so the caller has to carry both over from the status step.
 */
#include "qexControllerStatusRule.h"

#include "qexResourceStatus.h"

namespace qexControllerStatusRule {
namespace {

struct Counts {
  int32_t total = 0, running = 0, recovering = 0, offline = 0, other = 0;
};

Counts count(const std::vector<uint8_t>& states) {
  Counts c;
  c.total = static_cast<int32_t>(states.size());
  for (uint8_t s : states) {
    if (s == QEX_STATE_RUNNING || s == QEX_STATE_CREATED)
      c.running++;
    else if (s == QEX_STATE_RECOVERY)
      c.recovering++;
    else if (s == QEX_STATE_OFFLINE)
      c.offline++;
    else
      c.other++;
  }
  return c;
}

// Every port unusable: Offline when all are offline, Failed otherwise.
Status allDown(const Counts& c) {
  if (c.offline == c.total) return {QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL, kTextCritical};
  return {QEX_STATE_FAILED, QEX_HEALTH_CRITICAL, kTextCritical};
}

}  // namespace

Status fromPortStates(const std::vector<uint8_t>& portStates) {
  Counts c = count(portStates);
  // An empty list passes here as 0 == 0 and gives Running/OK. It would also pass the all-down
  // test, so this one must come first.
  if (c.running == c.total) return {QEX_STATE_RUNNING, QEX_HEALTH_OK, kTextOnline};
  int32_t down = c.other + c.offline;
  if (down == c.total) return allDown(c);
  // Recovering ports are no more usable than offline ones: they count
  // towards the "all but one" limit whether or not other ports are down.
  bool critical = down + c.recovering >= c.total - 1;
  // With four ports, one recovering and the rest running gives Recovering/Warning, since 0 + 1 is
  // below 3. One offline and two recovering gives Degraded/Critical, since 1 + 2 reaches 3.
  uint8_t state = down == 0 ? QEX_STATE_RECOVERING : QEX_STATE_DEGRADED;
  if (critical) return {state, QEX_HEALTH_CRITICAL, kTextCritical};
  return {state, QEX_HEALTH_WARNING, kTextDegraded};
}

std::string eventText(TextType type, size_t portCount) {
  if (type == kTextOnline) return "The storage controller port(s) are now online.";
  // Degraded has no text of its own and yields "". A zero count must stop here too, because
  // portCount - 1 would wrap round to a huge number.
  if (type != kTextCritical || portCount == 0) return "";
  if (portCount == 1)
    return "The storage controller port has gone offline or will be removed from the system, or has "
           "been in recovery state for >= 60 seconds.";
  return "At least " + std::to_string(portCount - 1) + " of " + std::to_string(portCount) +
         " ports of the storage controller have gone offline or will be removed from the system, or "
         "have been in recovery state for >= 60 seconds.";
}

}  // namespace qexControllerStatusRule
