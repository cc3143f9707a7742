// One SmartRAID controller that the storage-core library reports: its
// controller data area (CDA), PCI identity, library PCI location text and
// serial number. Shared by counted references; the last release gives the
// CDA back to the library.
#ifndef QEX_SCI_CONTROLLER_METADATA_H
#define QEX_SCI_CONTROLLER_METADATA_H

#include <cstdint>
#include <string>

#include "qexRemoveLock.h"

class SCI_CONTROLLER_METADATA : public qexRemoveLock {
 public:
  SCI_CONTROLLER_METADATA(void* descriptor, void* cda, uint32_t chipsetID, uint32_t boardID, std::string pciLocation,
                          std::string serialNumber);
  ~SCI_CONTROLLER_METADATA() override;

  void* descriptor;  // owned by its descriptor list; not read after the build
  void* cda;         // owned: uninitialised and freed by the destructor
  uint32_t chipsetID;
  uint32_t boardID;
  std::string pciLocation;
  std::string serialNumber;
};

#endif
