/*
 * Keeps a controller's CDA together with the facts passed in with it, and gives the CDA back
 * through the storage-core singleton on destruction.
 */
#include "qexSciControllerMetadata.h"

#include <utility>

#include "qexStorageCoreInterface.h"

SCI_CONTROLLER_METADATA::SCI_CONTROLLER_METADATA(void* descriptor_, void* cda_, uint32_t chipsetID_, uint32_t boardID_,
                                                 std::string pciLocation_, std::string serialNumber_)
    : descriptor(descriptor_),
      cda(cda_),
      chipsetID(chipsetID_),
      boardID(boardID_),
      pciLocation(std::move(pciLocation_)),
      serialNumber(std::move(serialNumber_)) {}

SCI_CONTROLLER_METADATA::~SCI_CONTROLLER_METADATA() {
  if (cda == nullptr) return;
  qexStorageCoreInterface* sci = qexStorageCoreInterface::getInstance();
  // Uninitialising needs the CDA's memory, so it comes before the free. Both entry points must
  // still be bound to a loaded library.
  sci->SA_UnInitializeCDA(cda);
  sci->_SA_free(cda, __FILE__, __LINE__);
  cda = nullptr;
}
