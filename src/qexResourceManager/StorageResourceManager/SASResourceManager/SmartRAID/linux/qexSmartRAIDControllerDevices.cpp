// The SmartRAID controller's event switches and its removal.
#include "qexSmartRAIDController.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
constexpr uint32_t kVendorEventFlags = QEX_EVENTS_CONTROLLER_BY_CLASS | QEX_EVENTS_DRIVES_BY_CLASS | QEX_EVENTS_ENABLED;

}  // namespace

bool qexSmartRAIDController::enableEvents() {
  if (removing.load()) return false;
  Lock guard(controllerMutex);
  eventFlags |= kVendorEventFlags;
  return true;
}

bool qexSmartRAIDController::disableEvents() {
  Lock guard(controllerMutex);
  eventFlags &= ~kVendorEventFlags;
  return true;
}

void qexSmartRAIDController::processDeviceRemoval() {
  {
    Lock guard(controllerMutex);
    if (removing.exchange(true)) return;
  }
  release();
}
