// A storage controller's state and health from the states of its ports,
// and the texts that go with a controller event.
//
// Ports count as running (Running or Created), recovering (in recovery for a
// minute or more), offline, or other (failed, unknown, ...). A controller is
// Critical once all its ports, or all but one, are unusable or recovering.
#ifndef QEX_CONTROLLER_STATUS_RULE_H
#define QEX_CONTROLLER_STATUS_RULE_H

#include <cstdint>
#include <string>
#include <vector>

namespace qexControllerStatusRule {

// Which controller event text goes with a status.
enum TextType : int32_t { kTextNone = 0, kTextOnline = 1, kTextDegraded = 2, kTextCritical = 3 };

struct Status {
  uint8_t state = 0;
  uint8_t health = 0;
  TextType text = kTextNone;
};

// The controller's status from the states of its port records, in order.
Status fromPortStates(const std::vector<uint8_t>& portStates);

// The base text of a type for a controller with portCount port records.
std::string eventText(TextType type, size_t portCount);

}  // namespace qexControllerStatusRule

#endif
