// Failures of storage-core calls that the SmartRAID drive code throws and
// catches inside its own discovery.
#ifndef QEX_SMARTRAID_EXCEPTIONS_H
#define QEX_SMARTRAID_EXCEPTIONS_H

#include <stdexcept>
#include <string>

namespace qexSmartRAID {

class StorageCoreAPIFailureException : public std::runtime_error {
 public:
  explicit StorageCoreAPIFailureException(const std::string& message) : std::runtime_error(message) {}
};

class InvalidConnectorIndexException : public StorageCoreAPIFailureException {
 public:
  InvalidConnectorIndexException() : StorageCoreAPIFailureException("SA_GetPhysicalDriveConnectorIndex() failed!") {}
};

class ConnectorInfoNotAvailableException : public StorageCoreAPIFailureException {
 public:
  ConnectorInfoNotAvailableException() : StorageCoreAPIFailureException("SA_GetControllerConnectorInfo() failed!") {}
};

}  // namespace qexSmartRAID

#endif
