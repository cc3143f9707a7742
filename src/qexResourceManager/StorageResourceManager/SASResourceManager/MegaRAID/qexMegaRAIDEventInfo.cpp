// The event-information texts that every event raised from a MegaRAID
// firmware event carries.
#include "qexMegaRAIDEventInfo.h"

#include "qexMegaRAIDController.h"

#include <iomanip>
#include <sstream>

namespace {
// Begins with the full stop that ends the text before it, so a sentence or description passed in
// should not bring its own.
const char* const CLOSING = ". Please refer to MegaRAID Software User Guide for further details.";

std::string opening(const QEX_SAS_EVENT_DETAIL* event) {
  return "[Msg # " + int_to_hex(static_cast<int>(event->eventCode)) + "] " + event->description;
}
}  // namespace

std::string int_to_hex(int value) {
  std::ostringstream out;
  // The width is a minimum and holds for the next output only, so it has to follow the prefix:
  // 0x1f gives 0x001f, 0x12345 keeps its five digits and -1 gives 0xffffffff.
  out << "0x" << std::setfill('0') << std::setw(4) << std::hex << static_cast<unsigned>(value);
  return out.str();
}

std::string qexMegaRAIDController::getAddEventInfo(QEX_SAS_EVENT_DETAIL* event) { return opening(event) + CLOSING; }

std::string qexMegaRAIDController::getAddEventInfo(QEX_SAS_EVENT_DETAIL* event, std::string& sentence) {
  return opening(event) + ". " + sentence + CLOSING;
}

std::string qexMegaRAIDController::getAddEventInfoWithOptionalDetail(QEX_SAS_EVENT_DETAIL* event,
                                                                     std::string& detail) {
  std::string text = opening(event);
  // An empty detail adds nothing, which avoids a bare pair of brackets.
  if (!detail.empty()) text += ", (" + detail + ")";
  return text + CLOSING;
}
