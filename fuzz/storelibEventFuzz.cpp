// The storelib event callback's reading of a firmware event: the event
// record comes from the input, and so do the answers to the commands the
// callback issues (the controller and drive lookups and the cache rebuild
// for the event's locale): a status byte, then the record.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qexSASLSIEvent.h"
#include "qexStoreLibInterface.h"
#include "storelibAnswers.h"

namespace {
// Reads every field the handlers read.
size_t checksum = 0;
void handler(QEX_SAS_EVENT_DETAIL* e) {
  checksum += e->eventLocale.size() + e->controllerSerialNumber.size() + e->driveSerialNumber.size() +
              e->description.size() + e->eventCode + e->enclosureIndex + e->slotNumber + e->newState +
              e->logicalDiskTargetId + static_cast<size_t>(e->eventClass);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  _SL_EVENT_DETAIL_T event;
  std::memset(&event, 0, sizeof event);
  size_t head = size < sizeof event ? size : sizeof event;
  std::memcpy(&event, data, head);
  storelibAnswers::Input current{data, size, head};
  storelibAnswers::install(&current);
  qexSASLSIEvent::_qexSASFunc = handler;
  AENCallBack(&event);
  storelibAnswers::uninstall();
  return 0;
}
