// Refusals of the UBM backplane firmware check; each carries its text only.
#ifndef QEX_STORAGE_BACKPLANE_EXCEPTIONS_H
#define QEX_STORAGE_BACKPLANE_EXCEPTIONS_H

#include <stdexcept>
#include <string>

namespace qexStorageBackplane {

// Common base of the refusals below, so one catch clause can take them all and still read the text
// through what().
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& text) : std::runtime_error(text) {}
};

// Defines a class that differs from the others only in its type, which lets a caller catch one
// kind of refusal. It is undefined again after the list.
#define QEX_BACKPLANE_EXCEPTION(Name) \
  class Name : public Exception {     \
   public:                            \
    explicit Name(const std::string& text) : Exception(text) {} \
  };

QEX_BACKPLANE_EXCEPTION(UnknownUBMBackplaneVendorException)
QEX_BACKPLANE_EXCEPTION(UnknownUBMControllerDeviceModelException)
QEX_BACKPLANE_EXCEPTION(InvalidUBMControllerFirmwareVersionFormatException)
QEX_BACKPLANE_EXCEPTION(FirmwareVersionNotSupportedException)
QEX_BACKPLANE_EXCEPTION(MethodNotImplementedException)

#undef QEX_BACKPLANE_EXCEPTION

}  // namespace qexStorageBackplane

#endif
