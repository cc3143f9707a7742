/*
 * Feeds fromStateText a state text, the recovery timestamp kept so far and the current time, then
 * checks the state, health, timestamp and note that come back. The recovery test hands each
 * returned timestamp to a later call, the way a caller must for the minute to be measured. Times
 * are plain second counts passed in by the tests, so no test has to wait.
 */
#include <gtest/gtest.h>

#include <string>

#include "qexPortStatusRule.h"
#include "qexResourceStatus.h"

namespace {

using qexPortStatusRule::fromStateText;
using qexPortStatusRule::RecoveryNote;

TEST(PortStatusRule, StateTexts) {
  struct Case {
    const char* text;
    uint8_t state, health;
  };
  // Declared before the table because a row keeps its c_str() pointer, which is good only while
  // this string lives.
  const std::string huge(4096, 'r');
  const Case cases[] = {
      {"running", QEX_STATE_RUNNING, QEX_HEALTH_OK},
      {"RUNNING", QEX_STATE_RUNNING, QEX_HEALTH_OK},
      {"Created", QEX_STATE_CREATED, QEX_HEALTH_OK},
      {"cancel", QEX_STATE_CANCEL, QEX_HEALTH_CRITICAL},
      {"deleted/recovery", QEX_STATE_DELETED_RECOVERY, QEX_HEALTH_CRITICAL},
      {"offline", QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL},
      {"running ", QEX_STATE_UNKNOWN, QEX_HEALTH_CRITICAL},
      {"", QEX_STATE_UNKNOWN, QEX_HEALTH_CRITICAL},
      {huge.c_str(), QEX_STATE_UNKNOWN, QEX_HEALTH_CRITICAL},
  };
  // The old timestamp passed in is 1234, not 0, so the expected 0 shows that these texts clear it.
  for (const auto& c : cases) {
    auto r = fromStateText(c.text, 1234, 5000);
    EXPECT_EQ(r.state, c.state) << c.text;
    EXPECT_EQ(r.health, c.health) << c.text;
    EXPECT_EQ(r.recoveryTimestamp, 0) << c.text;
  }
}

// A null text differs from an empty one: "" gives the unknown state and clears the timestamp.
TEST(PortStatusRule, UnreadableStateIsOfflineAndKeepsTheTimestamp) {
  auto r = fromStateText(nullptr, 1234, 5000);
  EXPECT_EQ(r.state, QEX_STATE_OFFLINE);
  EXPECT_EQ(r.health, QEX_HEALTH_CRITICAL);
  EXPECT_EQ(r.recoveryTimestamp, 1234);
}

TEST(PortStatusRule, RecoveryCountsOnlyAfterAMinute) {
  const int64_t t0 = 1700000000;
  auto first = fromStateText("recovery", 0, t0);
  EXPECT_EQ(first.state, QEX_STATE_RUNNING);
  EXPECT_EQ(first.health, QEX_HEALTH_OK);
  EXPECT_EQ(first.recoveryTimestamp, t0);
  EXPECT_EQ(first.note, RecoveryNote::Entered);

  auto half = fromStateText("Recovery", first.recoveryTimestamp, t0 + 30);
  EXPECT_EQ(half.state, QEX_STATE_RUNNING);
  EXPECT_EQ(half.recoveryTimestamp, t0);
  EXPECT_EQ(half.note, RecoveryNote::None);

  // The limit is inclusive: 59 seconds still count as running, 60 are recovery.
  auto edge = fromStateText("recovery", t0, t0 + 59);
  EXPECT_EQ(edge.state, QEX_STATE_RUNNING);
  auto minute = fromStateText("recovery", t0, t0 + 60);
  EXPECT_EQ(minute.state, QEX_STATE_RECOVERY);

  auto late = fromStateText("recovery", half.recoveryTimestamp, t0 + 61);
  EXPECT_EQ(late.state, QEX_STATE_RECOVERY);
  EXPECT_EQ(late.health, QEX_HEALTH_WARNING);
  EXPECT_EQ(late.recoveryTimestamp, t0);
  EXPECT_EQ(late.note, RecoveryNote::Lasting);

  // With the timestamp back at 0, a later recovery starts a new minute.
  auto back = fromStateText("running", late.recoveryTimestamp, t0 + 62);
  EXPECT_EQ(back.state, QEX_STATE_RUNNING);
  EXPECT_EQ(back.recoveryTimestamp, 0);
}

}  // namespace
