// Failures while a physical-location library is bound. The factory catches
// the base and falls back to the mock interface.
#ifndef QEX_PHYS_LOC_EXCEPTIONS_H
#define QEX_PHYS_LOC_EXCEPTIONS_H

#include <stdexcept>
#include <string>

namespace qexPhysLoc {

class qexPhysLocInterfaceException : public std::runtime_error {
 public:
  explicit qexPhysLocInterfaceException(const std::string& message) : std::runtime_error(message) {}
};

class InvalidLibraryPathException : public qexPhysLocInterfaceException {
 public:
  InvalidLibraryPathException() : qexPhysLocInterfaceException("PL library file path not specified!") {}
};

class LibraryLoadFailedException : public qexPhysLocInterfaceException {
 public:
  LibraryLoadFailedException(const std::string& path, const std::string& loaderError)
      : qexPhysLocInterfaceException("Failed to load PL library [" + path + "]: (" + loaderError + ")") {}
};

class SymbolAddressNotFoundException : public qexPhysLocInterfaceException {
 public:
  explicit SymbolAddressNotFoundException(const std::string& symbol)
      : qexPhysLocInterfaceException("Symbol address not found for [" + symbol + "]!") {}
};

}  // namespace qexPhysLoc

#endif
