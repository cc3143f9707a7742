/*
 * Finds a device's row in the shared I/O matrix and copies its names into the device record.
 * supplementModelAndPartNumber runs the whole sequence through the small getters, while
 * pciIdentityKey and lowerCase help callers build the key.
 */
#include "qexIOMatrixInterface.h"

#include <cctype>

#include "PCIeDevice.h"
#include "ioCardsData.h"
#include "qexLog.h"

static const char* const kTag = "QEX_IO_MATRIX_INTERFACE";

void qexIOMatrixInterface::getIOPropertiesFromIOMatrix(qexIODevice*& device, std::string key) {
  device = ioCardsData::getInstance()->queryIOMatrix(key);
  if (device == nullptr) QEX_LOG_DEBUG(kTag, "IO Device with Key = %s Not Present!.", key.c_str());
}

// The row must not be null here or in the next two getters; supplementModelAndPartNumber tests it
// first.
void qexIOMatrixInterface::getIODeviceModelName(qexIODevice* device, std::string& modelName) {
  modelName = device->getModelName();
  QEX_LOG_DEBUG(kTag, "Model Name is: %s", modelName.c_str());
}

void qexIOMatrixInterface::getIODevicePartNumber(qexIODevice* device, std::string& partNumber) {
  partNumber = device->getSparePartNumber();
  QEX_LOG_DEBUG(kTag, "Part Number is: %s", partNumber.c_str());
}

bool qexIOMatrixInterface::getIOPlatformSupport(qexIODevice* device) {
  const std::string support = device->getPlatformSupport();
  QEX_LOG_DEBUG(kTag, "Platform Support for is: %s", support.c_str());
  // Any other text counts as supported, an empty one included.
  return support != "0";
}

qexIODevice* qexIOMatrixInterface::supplementModelAndPartNumber(PCIeDevice& record, const std::string& key,
                                                                const char* tag, const char* missingText) {
  qexIODevice* device = nullptr;
  getIOPropertiesFromIOMatrix(device, key);
  if (device == nullptr) {
    QEX_LOG_DEBUG(tag, "%s", missingText);
    return nullptr;
  }
  // Fetched before the support test because the refusal message names the model.
  std::string modelName;
  getIODeviceModelName(device, modelName);
  if (!getIOPlatformSupport(device)) {
    QEX_LOG_DEBUG(tag, "%s is not supported on any platform!", modelName.c_str());
    return nullptr;
  }
  std::string partNumber;
  getIODevicePartNumber(device, partNumber);
  // Written only after both texts are fetched, so a refused device keeps its old values.
  record.model = modelName;
  record.partNumber = partNumber;
  return device;
}

std::string qexIOMatrixInterface::pciIdentityKey(const PCIeDevice& record) {
  // The order must match qexIODevice::getKey: "8086", "1572", "8086" and "0001" give
  // "8086157280860001".
  return record.vendorID + record.deviceID + record.subVendorID + record.subDeviceID;
}

std::string qexIOMatrixInterface::lowerCase(std::string text) {
  // The cast matters because tolower is undefined for negative char values.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
