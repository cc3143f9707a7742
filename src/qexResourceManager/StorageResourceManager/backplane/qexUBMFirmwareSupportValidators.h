// The validators of the UBM firmware decision tree.
#ifndef QEX_UBM_FIRMWARE_SUPPORT_VALIDATORS_H
#define QEX_UBM_FIRMWARE_SUPPORT_VALIDATORS_H

#include "qexUBMFirmwareSupportValidatorBase.h"

#include <map>
#include <memory>

namespace qexStorageBackplane {

// The platform maker's PCI vendor ID as its UBM backplanes report it.
constexpr uint16_t QEX_UBM_BACKPLANE_VENDOR_ID = 0x1734;

using ValidatorPtr = std::unique_ptr<UBMFirmwareSupportValidatorBase>;

// By vendor ID: the maker's table.
class PrincipalUBMFirmwareSupportValidator : public UBMFirmwareSupportValidatorBase {
 public:
  PrincipalUBMFirmwareSupportValidator();
  using UBMFirmwareSupportValidatorBase::operator();
  void operator()(uint16_t vendorID, uint32_t deviceCode, std::string firmwareVersion) override;

 private:
  std::map<uint16_t, ValidatorPtr> vendors;
};

// By UBM controller device code, for the maker's backplanes.
class OZRUBMFirmwareSupportValidator : public UBMFirmwareSupportValidatorBase {
 public:
  OZRUBMFirmwareSupportValidator();
  using UBMFirmwareSupportValidatorBase::operator();
  void operator()(uint32_t deviceCode, std::string firmwareVersion) override;

 private:
  std::map<uint32_t, ValidatorPtr> devices;
};

// Accepts a "major.minor" version at or above the minimum.
class MinimumUBMFirmwareSupportValidator : public UBMFirmwareSupportValidatorBase {
 public:
  explicit MinimumUBMFirmwareSupportValidator(std::string minimum);
  using UBMFirmwareSupportValidatorBase::operator();
  void operator()(std::string firmwareVersion) override;

 private:
  std::string minimum;
};

class TrueUBMFirmwareSupportValidator : public UBMFirmwareSupportValidatorBase {
 public:
  using UBMFirmwareSupportValidatorBase::operator();
  void operator()(std::string firmwareVersion) override;
};

class FalseUBMFirmwareSupportValidator : public UBMFirmwareSupportValidatorBase {
 public:
  using UBMFirmwareSupportValidatorBase::operator();
  void operator()(std::string firmwareVersion) override;
};

// Reads "major.minor" (leading blanks skipped, each number 0 to 255 without a
// sign, text after the minor number ignored); returns how many numbers were read.
int parseUBMFirmwareVersion(const std::string& text, unsigned& major, unsigned& minor);

}  // namespace qexStorageBackplane

#endif
