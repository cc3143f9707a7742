/*
 * Checks how a controller's state, health and message follow from the states of its ports. One
 * test feeds lists of port states to fromPortStates and compares the three parts of the result.
 * The text part is only a kind, which the other test passes to eventText with a port count to get
 * the sentence. No controller object is involved and nothing is kept between calls, so cases can
 * be added in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qexControllerStatusRule.h"
#include "qexResourceStatus.h"

namespace {

using namespace qexControllerStatusRule;

constexpr uint8_t R = QEX_STATE_RUNNING, C = QEX_STATE_CREATED, V = QEX_STATE_RECOVERY,
                  O = QEX_STATE_OFFLINE, F = QEX_STATE_FAILED, E = QEX_STATE_ERROR;

// In these rows a single running port or none is CRITICAL, while two or more beside a bad one are
// a WARNING. Recovering ports alone make the state RECOVERING, but one port that is down turns it
// into DEGRADED. When every port is down, a lone port passes on its own state and a mix becomes
// FAILED.
TEST(ControllerStatusRule, PortCounts) {
  struct Case {
    const char* what;
    std::vector<uint8_t> ports;
    uint8_t state, health;
    TextType text;
  };
  const Case cases[] = {
      {"no ports", {}, R, QEX_HEALTH_OK, kTextOnline},
      {"all running, created counts", {R, C}, R, QEX_HEALTH_OK, kTextOnline},
      {"3 running 1 offline", {R, R, R, O}, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING, kTextDegraded},
      {"1 running 3 offline", {R, O, O, O}, QEX_STATE_DEGRADED, QEX_HEALTH_CRITICAL, kTextCritical},
      {"1 running 1 recovery", {R, V}, QEX_STATE_RECOVERING, QEX_HEALTH_CRITICAL, kTextCritical},
      {"2 running 1 recovery", {R, R, V}, QEX_STATE_RECOVERING, QEX_HEALTH_WARNING, kTextDegraded},
      {"1 running 2 recovery", {R, V, V}, QEX_STATE_RECOVERING, QEX_HEALTH_CRITICAL, kTextCritical},
      {"one port offline", {O}, O, QEX_HEALTH_CRITICAL, kTextCritical},
      {"one port failed", {F}, F, QEX_HEALTH_CRITICAL, kTextCritical},
      {"2 offline 1 error", {O, O, E}, F, QEX_HEALTH_CRITICAL, kTextCritical},
      {"all recovering", {V, V}, QEX_STATE_RECOVERING, QEX_HEALTH_CRITICAL, kTextCritical},
      // Recovering ports count with the unusable ones once some are down.
      {"1 offline 2 recovery", {O, V, V}, QEX_STATE_DEGRADED, QEX_HEALTH_CRITICAL, kTextCritical},
      {"3 running 1 offline 1 recovery", {R, R, R, O, V}, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING,
       kTextDegraded},
      {"1 running 1 offline 2 recovery", {R, O, V, V}, QEX_STATE_DEGRADED, QEX_HEALTH_CRITICAL,
       kTextCritical},
      {"6 ports, 5 offline", {R, O, O, O, O, O}, QEX_STATE_DEGRADED, QEX_HEALTH_CRITICAL, kTextCritical},
  };
  for (const auto& c : cases) {
    // The rule gets nothing but the port states, so an empty list counts as a healthy controller.
    Status s = fromPortStates(c.ports);
    EXPECT_EQ(s.state, c.state) << c.what;
    EXPECT_EQ(s.health, c.health) << c.what;
    EXPECT_EQ(s.text, c.text) << c.what;
  }
}

// Only the online and critical kinds have a sentence; the others give an empty string, which
// leaves nothing to report.
TEST(ControllerStatusRule, EventTexts) {
  EXPECT_EQ(eventText(kTextOnline, 0), "The storage controller port(s) are now online.");
  EXPECT_EQ(eventText(kTextDegraded, 4), "");
  EXPECT_EQ(eventText(kTextNone, 4), "");
  // Without ports there is nothing to count, so even the critical kind stays empty.
  EXPECT_EQ(eventText(kTextCritical, 0), "");
  EXPECT_EQ(eventText(kTextCritical, 1),
            "The storage controller port has gone offline or will be removed from the system, or has "
            "been in recovery state for >= 60 seconds.");
  // The number named is one less than the total, 6 - 1 = 5, because critical still allows for one
  // running port. A single port would give 0 of 1, hence its own wording above.
  EXPECT_EQ(eventText(kTextCritical, 6),
            "At least 5 of 6 ports of the storage controller have gone offline or will be removed from "
            "the system, or have been in recovery state for >= 60 seconds.");
}

}  // namespace
