/*
 * Filters each storelib event by locale and class, then offers it to the controllers the factory
 * returns for one family number. A controller takes part only if the serial number it reports
 * equals the event's, and it then analyses the event itself. The outcome of these offers decides
 * whether a severe event ends in a warning about an absent controller.
 */
#include "qexMegaRAIDEventDispatch.h"

#include "qexLog.h"
#include "qexMegaRAIDController.h"
#include "qexMegaRAIDControllerFactory.h"

#include <exception>
#include <vector>

namespace {
const char* const TAG = "STOR_MR";
constexpr uint8_t MEGARAID_FAMILY = 2;

// The factory's controllers, one reference each, released on every path.
class HeldControllers {
 public:
  HeldControllers() { qexMegaRAIDControllerFactory::getInstance().getControllers(MEGARAID_FAMILY, list); }
  ~HeldControllers() {
    for (IqexStorageController* c : list) c->release();
  }
  HeldControllers(const HeldControllers&) = delete;
  HeldControllers& operator=(const HeldControllers&) = delete;
  std::vector<IqexStorageController*> list;
};

bool isOneOf(const std::string& locale, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (locale == n) return true;
  return false;
}

// One controller's part of an event; a failure stays with that controller.
bool offer(IqexStorageController* c, QEX_SAS_EVENT_DETAIL* event) {
  bool matched = false;
  try {
    qexStorageControllerInfo info;
    // The cast is unchecked, so the family list has to hold qexMegaRAIDController objects only. A
    // negative result counts as no match.
    if (static_cast<qexMegaRAIDController*>(c)->discoverInventoryFor(info, event->askedAt) < 0) return false;
    if (info.getSerialNumber() != event->controllerSerialNumber) return false;
    // Set before the analysis, so a controller whose analysis throws still counts as found.
    matched = true;
    static_cast<qexMegaRAIDController*>(c)->analyzeAndGenerateEvent(event);
  } catch (const std::exception& e) {
    QEX_LOG_ERROR(TAG, "Analysis of event (%d) for controller [%s] failed: %s", static_cast<int>(event->eventCode),
                  event->controllerSerialNumber.c_str(), e.what());
  }
  return matched;
}
}  // namespace

void handleEvent(QEX_SAS_EVENT_DETAIL* event) {
  const std::string& locale = event->eventLocale;
  if (!isOneOf(locale, {"PD_EVENT", "CTRL_EVENT", "LD_EVENT", "BBU_EVENT", "ALL_EVENT"})) return;
  QEX_LOG_INFO(TAG, "Locale received: %s, eventClass= %d", locale.c_str(), event->eventClass);
  if (event->eventClass < 2 || event->eventClass > 6) {
    QEX_LOG_INFO(TAG, "Event received for lesser severity ignoring the FW event.");
    return;
  }
  // This locale passes the first test only so that it is logged before being dropped.
  if (locale == "ALL_EVENT") {
    QEX_LOG_DEBUG(TAG, "Received event of other locale ignoring the FW event.");
    return;
  }
  HeldControllers held;
  QEX_LOG_DEBUG(TAG, "Checking list of controllers size=%zu", held.list.size());
  bool found = false;
  // The call stands left of the "or", so a match does not keep later controllers from being
  // offered the event.
  for (IqexStorageController* c : held.list) found = offer(c, event) || found;
  if (!found && event->eventClass >= 4)
    QEX_LOG_WARNING(TAG, "Ignoring CRITICAL/FATAL/DEAD event (%d, %d) received for controller[%s] absent in QEX "
                    "inventory.", static_cast<int>(event->eventCode), event->eventClass,
                    event->controllerSerialNumber.c_str());
}
