// A node of the UBM firmware decision tree: by vendor, by UBM controller
// device code, or by firmware version. A node refuses by throwing; the base
// operators throw MethodNotImplementedException.
#ifndef QEX_UBM_FIRMWARE_SUPPORT_VALIDATOR_BASE_H
#define QEX_UBM_FIRMWARE_SUPPORT_VALIDATOR_BASE_H

#include <cstdint>
#include <string>

namespace qexStorageBackplane {

class UBMFirmwareSupportValidatorBase {
 public:
  virtual void operator()(uint16_t vendorID, uint32_t deviceCode, std::string firmwareVersion);
  virtual void operator()(uint32_t deviceCode, std::string firmwareVersion);
  virtual void operator()(std::string firmwareVersion);
  virtual ~UBMFirmwareSupportValidatorBase() = default;
};

}  // namespace qexStorageBackplane

#endif
