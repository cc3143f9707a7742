// The SmartRAID controller's drive, volume and enclosure lists. Drives, volumes and enclosures behind the controller are not yet
// read from the library: each pass keeps the previous list and reports none.
#include "qexLog.h"
#include "qexSmartRAIDController.h"

namespace {

constexpr const char* kTag = "STOR_SR";
using Lock = std::lock_guard<std::recursive_mutex>;

// The previous list takes the current one; a removed controller answers with
// the last known list, one without metadata fails.
template <typename T>
int32_t passOver(qexSmartRAIDController& controller, bool removing, std::vector<T>& current, std::vector<T>& previous,
                 std::vector<T>& out) {
  if (removing) {
    out = current;
    return 0;
  }
  if (controller.getControllerMetadata() == nullptr) {
    QEX_LOG_WARNING(kTag, "Invalid metadata for SmartRAID controller 0x%lX.",
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&controller)));
    return -1;
  }
  previous = current;
  current.clear();
  out = current;
  return 0;
}

}  // namespace

int32_t qexSmartRAIDController::discoverPhysicalDiskInventory(std::vector<qexDiskInfo>& drives) {
  Lock guard(controllerMutex);
  return passOver(*this, removing.load(), physicalDrives, previousPhysicalDrives, drives);
}

int32_t qexSmartRAIDController::discoverLogicalDiskInventory(std::vector<qexLogicalDiskInfo>& volumes) {
  Lock guard(controllerMutex);
  return passOver(*this, removing.load(), logicalDisks, previousLogicalDisks, volumes);
}

int32_t qexSmartRAIDController::discoverStorageEnclosureInventory(std::vector<qexStorageEnclosureInfo>& enclosures) {
  Lock guard(controllerMutex);
  return passOver(*this, removing.load(), storageEnclosures, previousStorageEnclosures, enclosures);
}

void qexSmartRAIDController::discoverPhysicalDiskManufacturer(SCI_CONTROLLER_METADATA*, uint16_t, qexDiskInfo&) {}
