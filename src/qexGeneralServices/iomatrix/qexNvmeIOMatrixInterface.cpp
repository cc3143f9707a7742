/*
 * Completes an NVMe record, using its model number instead of the PCI identity as the key. When a
 * supported row is found, capacity, protocol and media type are added to the shared properties.
 */
#include "qexNvmeIOMatrixInterface.h"

#include <sstream>

#include "qexLog.h"

static const char* const kTag = "QEX_NVME_IO_MATRIX_INTERFACE";

void qexNvmeIOMatrixInterface::supplementAdditionalNvmeProperties(NVMeControllerInfo& record) {
  qexIODevice* device = supplementModelAndPartNumber(
      record, record.getModelNumber(), kTag, "Could not fetch the IO Properties for NVMe Card from IO Matrix module");
  // Without a supported row the extended properties are not set at all.
  if (device == nullptr) return;
  // Stays 0 when the row has no "capacityBytes" entry, as getNvmeCapacityBytes then leaves it
  // alone.
  long capacity = 0;
  getNvmeCapacityBytes(device, capacity);
  std::string protocolName;
  getNvmeProtocolName(protocolName);
  std::string mediaType;
  getNvmeMediaType(mediaType);
  record.setExtendedProperties(capacity, protocolName, mediaType);
}

void qexNvmeIOMatrixInterface::getNvmeCapacityBytes(qexIODevice* device, long& capacity) {
  const std::map<std::string, std::string> properties = device->getIOSpecificProperties();
  auto it = properties.find("capacityBytes");
  if (it == properties.end()) {
    QEX_LOG_DEBUG(kTag, "Capacity Bytes not found!");
    return;
  }
  std::istringstream in(it->second);
  long value = 0;
  in >> value;
  // Text that does not start with a number gives 0, and a number too large for long gives the
  // largest long.
  capacity = value;
}

void qexNvmeIOMatrixInterface::getNvmeProtocolName(std::string& protocolName) { protocolName = "NVMe"; }

void qexNvmeIOMatrixInterface::getNvmeMediaType(std::string& mediaType) { mediaType = "SSD"; }
