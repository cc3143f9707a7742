// The callback that the storage-core library calls on its own thread for
// every event of a registered controller. It finds the owning controller by
// its CDA and hands the event over; no exception leaves it, and every
// controller reference it took is given back.
#include <exception>
#include <vector>

#include "qexControllerEventFields.h"
#include "qexLog.h"
#include "qexSmartRAIDControllerFactory.h"

namespace {

// Receives an event, writes its fields to the debug log and passes it to the controller whose
// metadata holds the same CDA pointer. The search works on a list of referenced controllers from
// the factory, so the chosen one stays alive until its handling has ended, even if it is taken out
// of the factory's list meanwhile. An event that matches no controller is logged and dropped.
constexpr const char* kTag = "STOR_SR";
using namespace qexControllerEventFields;

unsigned long addressOf(const void* object) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object)); }

// The references taken for one search, released when it ends.
class HeldControllers {
 public:
  // Runs on return and on an exception alike, so a throwing event handler does not leak
  // references.
  ~HeldControllers() {
    for (IqexStorageController* c : list) c->release();
  }
  std::vector<IqexStorageController*> list;
};

void dumpEvent(void* cda, const _ControllerEvent& e, void* parameter) {
  QEX_LOG_DEBUG(kTag, "Event Handler called. (CDA: 0x%016lX, Event: 0x%016lX, param: 0x%016lX)", addressOf(cda),
                addressOf(&e), addressOf(parameter));
  QEX_LOG_DEBUG(kTag, "    ------------------------");
  QEX_LOG_DEBUG(kTag, "    relative_controller_time:    [0x%x]", relativeTime(e));
  QEX_LOG_DEBUG(kTag, "    event_class_code:            [%u]", classCode(e));
  QEX_LOG_DEBUG(kTag, "    event_subclass_code:         [%u]", subclassCode(e));
  QEX_LOG_DEBUG(kTag, "    event_detail_code:           [%u]", detailCode(e));
  QEX_LOG_DEBUG(kTag, "    event_message:               [%s]", messageForLog(e).c_str());
  QEX_LOG_DEBUG(kTag, "    event_tag:                   [0x%x]", tag(e));
  QEX_LOG_DEBUG(kTag, "    event date:                  [%04u-%02u-%02u (%u)]", year(e), month(e), day(e),
                seconds(e));
  // The byte fields are printed as hex, with their sizes passed along, because they are raw data
  // without a terminator to rely on.
  QEX_LOG_DEBUG(kTag, "    event_specific_data:         [%s]", formatHexBytes(specificData(e), kSpecificDataSize).c_str());
  QEX_LOG_DEBUG(kTag, "    event_filler:                [%s]", formatHexBytes(filler(e), kFillerSize).c_str());
  QEX_LOG_DEBUG(kTag, "    ------------------------");
}

void deliver(void* cda, _ControllerEvent* event) {
  const _ControllerEvent& e = *event;
  // Declared before the factory call, so that references already placed in the list are released
  // even if that call throws.
  HeldControllers held;
  qexSmartRAIDControllerFactory::getInstance()->getControllers(held.list);
  for (IqexStorageController* c : held.list) {
    // The factory returns the general interface. An object of another type gives null here and is
    // treated like one without metadata.
    auto* controller = dynamic_cast<qexSmartRAIDController*>(c);
    SCI_CONTROLLER_METADATA* metadata = controller ? controller->getControllerMetadata() : nullptr;
    if (metadata == nullptr) {
      QEX_LOG_WARNING(kTag,
                      "Invalid metadata for SmartRAID controller with CDA [0x%016lX] when processing event "
                      "[0x%016lX]: (CC=%u, SCC=%u, DC=%u, [%s])",
                      addressOf(cda), addressOf(event), classCode(e), subclassCode(e), detailCode(e),
                      messageForLog(e).c_str());
      // One controller without metadata must not end the search, as the owner may come later in
      // the list.
      continue;
    }
    if (metadata->cda != cda) continue;
    // At most one controller gets the event, since the search returns right after it.
    controller->analyzeAndGenerateEvent(event);
    return;
  }
  // Also reached when the factory has no controllers at all.
  QEX_LOG_WARNING(kTag, "Unable to find controller object with CDA 0x%016lX for Event 0x%016lX: (CC=%u, SCC=%u, DC=%u, [%s])",
                  addressOf(cda), addressOf(event), classCode(e), subclassCode(e), detailCode(e),
                  messageForLog(e).c_str());
}

}  // namespace

void smartRAIDEventSink(void* cda, _ControllerEvent* event, void* parameter) {
  // Must come first, because the code below dereferences the event.
  if (event == nullptr) {
    QEX_LOG_WARNING(kTag, "Ignoring empty event from storage core library for CDA 0x%016lX.", addressOf(cda));
    return;
  }
  // The logging is inside the block too, as building its strings can throw. An exception that
  // escaped would unwind into the library's thread and, if not caught there, end the process.
  try {
    // Logged before delivery, so that the event's contents are on record even if its handling
    // fails.
    dumpEvent(cda, *event, parameter);
    const _ControllerEvent& e = *event;
    QEX_LOG_INFO(kTag, "[CC %u, SCC %u, DC %u] Event message: [%s]", classCode(e), subclassCode(e), detailCode(e),
                 messageForLog(e).c_str());
    deliver(cda, event);
  } catch (const std::exception& failure) {
    QEX_LOG_ERROR(kTag, "Event handling for CDA 0x%016lX failed: %s", addressOf(cda), failure.what());
  } catch (...) {
    // Covers thrown objects that do not derive from std::exception and so carry no text to log.
    QEX_LOG_ERROR(kTag, "Event handling for CDA 0x%016lX failed.", addressOf(cda));
  }
}
