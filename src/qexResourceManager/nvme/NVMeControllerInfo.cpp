/*
 * Stores the facts of one adapter in two steps, basic and extended, each overwriting its whole
 * group of fields; the device class stays an empty string.
 */
#include "NVMeControllerInfo.h"

#include <utility>

std::string NVMeControllerInfo::getDeviceClass() { return std::string(); }

void NVMeControllerInfo::setBasicProperties(std::string modelNumber_, std::string serialNumber_,
                                            std::string firmwareVersion_, std::string manufacturer_,
                                            int64_t capacityBytesDetected_) {
  // The strings arrive by value and are moved on, so a caller's temporary is not copied again.
  modelNumber = std::move(modelNumber_);
  serialNumber = std::move(serialNumber_);
  firmwareVersion = std::move(firmwareVersion_);
  manufacturer = std::move(manufacturer_);
  capacityBytesDetected = capacityBytesDetected_;
}

void NVMeControllerInfo::setExtendedProperties(int64_t capacityBytes_, std::string protocolName_,
                                               std::string mediaType_) {
  capacityBytes = capacityBytes_;
  protocolName = std::move(protocolName_);
  mediaType = std::move(mediaType_);
}
