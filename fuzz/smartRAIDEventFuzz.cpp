// One event record as the storage-core library delivers it (the input, cut
// or zero-padded to 512 bytes), handled by a SmartRAID controller holding
// two drives and a volume: tag and stamp checks, location and volume-number
// reading, and the handlers' decisions. Events go nowhere.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qexSmartRAIDController.h"
#include "qexStorageCoreInterface.h"
#include "qexStorageNotifier.h"

namespace {

class Target : public qexSmartRAIDController {
 public:
  explicit Target(SCI_CONTROLLER_METADATA* metadata) {
    controllerMetadata = metadata;
    eventRegistrationTimestamp = 0;
    qexDiskInfo drive;
    drive.setSlot("CN0:1:3");
    drive.setSerialNumber("D1");
    physicalDrives.push_back(drive);
    drive.setSlot("CN12:1:4");
    drive.setSerialNumber("D2");
    physicalDrives.push_back(drive);
    qexLogicalDiskInfo volume;
    volume.setLogicalDiskID("3");
    volume.setPhysicalDiskVector({"D1", "D2"});
    logicalDisks.push_back(volume);
  }
};

bool libraryReady() {
  static bool ready = qexStorageCoreInterface::getInstance()->Initialize();
  return ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (qexStorageNotifier::setSink(qexStorageNotifierSink{}), true);
  (void)quiet;
  _ControllerEvent event;
  std::memset(&event, 0, sizeof event);
  std::memcpy(event.bytes, data, size < sizeof event.bytes ? size : sizeof event.bytes);
  // An inserted drive is reread from the library; without it, leave it out.
  bool insertion = event.bytes[4] == 1 && event.bytes[5] == 0 && event.bytes[8] == 1 && event.bytes[9] == 0;
  if (insertion && !libraryReady()) return 0;
  auto* metadata = new SCI_CONTROLLER_METADATA(nullptr, nullptr, 0x028F9005, 0x08079005, "0:194:0.0", "FUZZ");
  auto* controller = new Target(metadata);
  controller->analyzeAndGenerateEvent(&event);
  uint16_t number = 0;
  extractLogicalDriveNumber(&event, number);
  controller->release();
  metadata->release();
  return 0;
}
