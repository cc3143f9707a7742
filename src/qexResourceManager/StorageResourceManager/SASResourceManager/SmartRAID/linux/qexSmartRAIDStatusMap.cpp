// The storage-core library's status words and RAID information as this
// system's states, healths and RAID-level names.
#include <cstdio>

#include "qexLog.h"
#include "qexSmartRAIDController.h"

namespace {

constexpr const char* kTag = "STOR_SR";

bool oneOf(uint32_t value, std::initializer_list<uint32_t> set) {
  for (uint32_t v : set)
    if (v == value) return true;
  return false;
}

void set(QEX_RESOURCE_STATE& state, QEX_RESOURCE_HEALTH& health, QEX_RESOURCE_STATE s, QEX_RESOURCE_HEALTH h) {
  state = s;
  health = h;
}

}  // namespace

void qexSmartRAIDController::sciControllerStatusToQEXStatus(uint32_t status, QEX_RESOURCE_STATE& state,
                                                            QEX_RESOURCE_HEALTH& health) {
  // Splits the word into two 4-bit and two 8-bit fields: 0x00020930 gives f0 = 0, f1 = 3, f2 = 9,
  // f3 = 2.
  uint32_t f0 = status & 0xF, f1 = (status >> 4) & 0xF, f2 = (status >> 8) & 0xFF, f3 = (status >> 16) & 0xFF;
  set(state, health, QEX_STATE_RUNNING, QEX_HEALTH_OK);
  // Returns at once, so the checks below cannot lower a failure to degraded.
  if (f0 == 2) return set(state, health, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL);
  // An f2 code counts only together with its own f1 value: 9 degrades the controller under f1 = 3
  // but not under f1 = 4.
  if (f1 == 3 && oneOf(f2, {1, 7, 9, 10, 12, 14})) set(state, health, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING);
  if (f1 == 4 && oneOf(f2, {17, 18, 20, 21, 22, 23, 25, 26, 27, 28, 29, 30, 32, 33}))
    set(state, health, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING);
  if (oneOf(f3, {2, 4, 8})) set(state, health, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING);
}

void qexSmartRAIDController::sciDiskStatusToQEXStatus(uint32_t status, QEX_RESOURCE_STATE& state,
                                                      QEX_RESOURCE_HEALTH& health) {
  set(state, health, QEX_STATE_RUNNING, QEX_HEALTH_OK);
  // Several bits can be set together and each later match overwrites the earlier one, so the order
  // of these lines is the priority. For example, 0x104000 first sets rebuild and then ends as
  // offline, while any bit of 0x8300 ends as failed.
  if (status & 0x300000) set(state, health, QEX_STATE_REBUILD, QEX_HEALTH_OK);
  if (status & 0x4000) set(state, health, QEX_STATE_OFFLINE, QEX_HEALTH_WARNING);
  if (status & 0x1800) set(state, health, QEX_STATE_PREDICTIVE_FAILURE, QEX_HEALTH_WARNING);
  if (status & 0x8300) set(state, health, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL);
}

void qexSmartRAIDController::sciVolumeStatusToQEXStatus(uint32_t status, QEX_RESOURCE_STATE& state,
                                                        QEX_RESOURCE_HEALTH& health) {
  // Only the low byte counts. Values without a branch, such as 0, 10, 12 and 13, keep the optimal
  // and OK defaults.
  uint32_t value = status & 0xFF;
  set(state, health, QEX_STATE_OPTIMAL, QEX_HEALTH_OK);
  if (value == 1) set(state, health, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL);
  else if (value == 2) set(state, health, QEX_STATE_OFFLINE, QEX_HEALTH_WARNING);
  else if (value >= 3 && value <= 8) set(state, health, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING);
  else if (value == 9) set(state, health, QEX_STATE_DEGRADED, QEX_HEALTH_CRITICAL);
  else if (value == 11) set(state, health, QEX_STATE_OFFLINE, QEX_HEALTH_OK);
  else if (value == 14 || value == 15) set(state, health, QEX_STATE_OFFLINE, QEX_HEALTH_CRITICAL);
}

void qexSmartRAIDController::sciEnclosureStatusToQEXStatus(uint32_t status, QEX_RESOURCE_STATE& state,
                                                           QEX_RESOURCE_HEALTH& health) {
  // Four 2-bit fields, judged from mild to severe so that the worst one is kept: 0x08 has b = 2
  // and gives degraded with critical health, while 0x0B also has a = 3 and ends as failed.
  uint32_t a = status & 3, b = (status >> 2) & 3, c = (status >> 4) & 3, d = (status >> 6) & 3;
  set(state, health, QEX_STATE_RUNNING, QEX_HEALTH_OK);
  if (a == 2 || b == 1 || c == 1 || d == 2) set(state, health, QEX_STATE_DEGRADED, QEX_HEALTH_WARNING);
  if (b == 2 || c == 2) set(state, health, QEX_STATE_DEGRADED, QEX_HEALTH_CRITICAL);
  if (a == 3) set(state, health, QEX_STATE_FAILED, QEX_HEALTH_CRITICAL);
}

std::string qexSmartRAIDController::sciRAIDInfoToRAIDLevel(uint16_t raidInfo) {
  // The position in the table is the low byte of raidInfo, so the order of the names must not
  // change: 0x0105 gives key 5, "RAID 50". Key 0 and keys above 9 give an empty name.
  static const char* const names[] = {"",       "RAID 0", "RAID 1",    "RAID 10",  "RAID 5",
                                      "RAID 50", "RAID 6", "RAID 60", "RAID 1ADM", "RAID 10ADM"};
  unsigned key = raidInfo & 0xFF;
  if (key >= 1 && key <= 9) return names[key];
  QEX_LOG_DEBUG(kTag, "Unrecognized RAID level [0x%04x]. (RAID Info: [0x%04x])", key, static_cast<unsigned>(raidInfo));
  return "";
}
