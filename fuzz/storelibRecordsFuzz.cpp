// The storelib binding's readers of vendor records: every command of a
// cache build is answered with the next bytes of the input (first a status
// byte, then the record), so controller lists, drive and volume lists,
// drive, volume and controller records, pass-through replies and connector
// tables all come from the fuzzer. Each run starts from a fresh binding.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qexStoreLibInterface.h"
#include "storelibAnswers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  storelibAnswers::Input current{data, size, 0};
  storelibAnswers::install(&current);
  std::memset(&qexStoreLibInterface::gCtrlList, 0, sizeof qexStoreLibInterface::gCtrlList);
  {
    qexStoreLibInterface lib;
    lib.cacheBuild(qexStoreLibInterface::Tables::All);
    lib.cacheBuild(qexStoreLibInterface::Tables::All);
    for (const auto& c : lib.getControllerCollection()) {
      lib.getPDInventoryForCtrl(c.controllerId);
      lib.getLDInventoryForCtrl(c.controllerId);
    }
  }
  storelibAnswers::uninstall();
  return 0;
}
