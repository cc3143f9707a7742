#include "qexFCIOMatrixInterface.h"

#include "qexLog.h"

static const char* const kTag = "QEX_FC_IO_MATRIX_INTERFACE";

void qexFCIOMatrixInterface::supplementAdditionalFCProperties(FCDeviceInfo& record) {
  qexIODevice* device = nullptr;
  getIOPropertiesFromIOMatrix(device, lowerCase(pciIdentityKey(record)));
  if (device == nullptr) {
    QEX_LOG_DEBUG(kTag, "Could not fetch the IO Properties for FC Card from IO Matrix module");
    return;
  }
  std::string modelName;
  getIODeviceModelName(device, modelName);
  if (!getIOPlatformSupport(device)) {
    QEX_LOG_DEBUG(kTag, "%s is not supported on any platform!", modelName.c_str());
    return;
  }
  std::string partNumber;
  getIODevicePartNumber(device, partNumber);
  record.model = modelName;
  record.partNumber = partNumber;
}
