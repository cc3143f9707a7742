/*
 * Answers each physical-location query with a fixed value, without reading the address or loading
 * a library. Callers therefore need no special case: locations come back as a well-formed text and
 * the integer queries as negative codes. One static object serves the whole process and holds no
 * state of its own.
 */
#include "qexMockPhysLocInterface.h"

namespace {
const char kUnknownLocation[] = "FFFFFFFFFFFFFFFF";
}

qexMockPhysLocInterface* qexMockPhysLocInterface::getInstance(std::string) {
  static qexMockPhysLocInterface instance;
  return &instance;
}

qexPhysLocInterface* __qexMockPhysLocInterface__getInstance(std::string libraryPath) {
  return qexMockPhysLocInterface::getInstance(libraryPath);
}

// Sets slot even though the query fails, and to "0" rather than the "00" that marks an on-board
// device.
int32_t qexMockPhysLocInterface::getPCIeSlotForIOSlot(std::string, std::string& slot) {
  slot = "0";
  return -4;
}

std::string qexMockPhysLocInterface::getPhysLocForPCIDevice(std::string) { return kUnknownLocation; }
std::string qexMockPhysLocInterface::getPhysLocForNetworkAdapter(std::string) { return kUnknownLocation; }
std::string qexMockPhysLocInterface::getPhysLocForChassisDriveSlot(std::string, int32_t, int32_t) {
  return kUnknownLocation;
}
std::string qexMockPhysLocInterface::getPhysLocForExternalDrive(std::string) { return kUnknownLocation; }
std::string qexMockPhysLocInterface::getPhysLocForChassisStorageBackplane(std::string, int32_t) {
  return kUnknownLocation;
}
std::string qexMockPhysLocInterface::getPhysLocForDIMMSlot(std::string) { return kUnknownLocation; }

int32_t qexMockPhysLocInterface::checkIfPCIDevicesAreLocatedInSameChassis(std::string, std::string) { return -3; }

PCIDeviceFormFactor qexMockPhysLocInterface::getPCIDeviceFormFactor(std::string) { return {-1, -4}; }

// The output text is left as the caller passed it.
int32_t qexMockPhysLocInterface::getChassisLocationForIOSlot(std::string, std::string&) { return -4; }

// There is nothing to bind, so this succeeds on each call.
bool qexMockPhysLocInterface::Initialize() { return true; }
void qexMockPhysLocInterface::UnInitialize() {}
