// Raw facts of one NVMe adapter while it is being discovered: what the ESXi
// tools report and what the I/O-matrix data adds. Held by its concrete
// class only (shared between discovery and the code that fills it).
#ifndef QEX_NVME_CONTROLLER_INFO_H
#define QEX_NVME_CONTROLLER_INFO_H

#include <cstdint>
#include <string>

#include "PCIeDevice.h"

class NVMeControllerInfo final : public PCIeDevice {
 public:
  NVMeControllerInfo() = default;

  std::string getDeviceClass() override;
  virtual void setBasicProperties(std::string modelNumber, std::string serialNumber, std::string firmwareVersion,
                                  std::string manufacturer, int64_t capacityBytesDetected);
  virtual void setExtendedProperties(int64_t capacityBytes, std::string protocolName, std::string mediaType);

  std::string getModelNumber() const { return modelNumber; }
  std::string getProtocolName() const { return protocolName; }
  std::string getMediaType() const { return mediaType; }
  int64_t getCapacityBytesDetected() const { return capacityBytesDetected; }
  int64_t getCapacityBytes() const { return capacityBytes; }

  std::string modelNumber;
  int64_t capacityBytesDetected = 0;
  int64_t capacityBytes = 0;
  std::string protocolName;
  std::string mediaType;
};

#endif
