// Completes an NVMe record from the I/O matrix: model name, part number,
// nominal capacity, protocol name and media type of a known drive that is
// supported on a platform. Drives are keyed by their model number.
#ifndef QEX_NVME_IO_MATRIX_INTERFACE_H
#define QEX_NVME_IO_MATRIX_INTERFACE_H

#include <string>

#include "NVMeControllerInfo.h"
#include "qexIOMatrixInterface.h"

class qexNvmeIOMatrixInterface : public qexIOMatrixInterface {
 public:
  void supplementAdditionalNvmeProperties(NVMeControllerInfo& record);
  // The row's "capacityBytes" read as a decimal number (0 when none can be
  // read); `capacity` is left alone when the row has no such entry.
  void getNvmeCapacityBytes(qexIODevice* device, long& capacity);
  void getNvmeProtocolName(std::string& protocolName);
  void getNvmeMediaType(std::string& mediaType);
};

#endif
