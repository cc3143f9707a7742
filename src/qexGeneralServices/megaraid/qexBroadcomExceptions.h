// Failures of the MegaRAID connector discovery and the drive-to-backplane
// mapping; caught inside the MegaRAID code.
#ifndef QEX_BROADCOM_EXCEPTIONS_H
#define QEX_BROADCOM_EXCEPTIONS_H

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qexBroadcom {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  ~Exception() override = default;
};

class StorelibAPIFailureException : public Exception {
 public:
  StorelibAPIFailureException(uint32_t code, const std::string& message) : Exception(message), returnCode(code) {}
  uint32_t getReturnCode() const { return returnCode; }

 private:
  uint32_t returnCode;
};

class NoPhysSupportedException : public Exception {
 public:
  using Exception::Exception;
};

class PhysicalDriveHasNoSASAddressException : public Exception {
 public:
  using Exception::Exception;
};

class UnrecognizedDriveInterfaceTypeException : public Exception {
 public:
  using Exception::Exception;
};

// A drive's backplane (box) cannot be found.
class StorageBackplaneNumberForDriveNotFoundException : public Exception {
 public:
  using Exception::Exception;
};

// The controller has no enclosure segment on the I2C bus asked for.
class SBNFD_NoEnclosureSegmentInfoOnI2CBusException : public StorageBackplaneNumberForDriveNotFoundException {
 public:
  using StorageBackplaneNumberForDriveNotFoundException::StorageBackplaneNumberForDriveNotFoundException;
};

// The segment's port route descriptors do not name the bay.
class SBNFD_NoUBMPortRouteInfoDescriptorForBayException : public StorageBackplaneNumberForDriveNotFoundException {
 public:
  using StorageBackplaneNumberForDriveNotFoundException::StorageBackplaneNumberForDriveNotFoundException;
};

}  // namespace qexBroadcom

#endif
