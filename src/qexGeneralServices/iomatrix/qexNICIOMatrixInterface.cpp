#include "qexNICIOMatrixInterface.h"

#include "qexLog.h"

static const char* const kTag = "QEX_NIC_IO_MATRIX_INTERFACE";

void qexNICIOMatrixInterface::supplementAdditionalNICProperties(NICDeviceInfo& record) {
  qexIODevice* device = nullptr;
  getIOPropertiesFromIOMatrix(device, lowerCase(pciIdentityKey(record)));
  if (device == nullptr) {
    QEX_LOG_DEBUG(kTag, "Could not fetch the IO Properties for NIC Card from IO Matrix module");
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
