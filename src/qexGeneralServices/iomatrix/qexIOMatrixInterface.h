// The look-ups that the four device supplements share.
#ifndef QEX_IO_MATRIX_INTERFACE_H
#define QEX_IO_MATRIX_INTERFACE_H

#include <string>

#include "qexIODevice.h"

class PCIeDevice;

class qexIOMatrixInterface {
 public:
  // `device` becomes the row under the key, or null.
  void getIOPropertiesFromIOMatrix(qexIODevice*& device, std::string key);
  void getIODeviceModelName(qexIODevice* device, std::string& modelName);
  // The row's spare part number: the part number reported for the device.
  void getIODevicePartNumber(qexIODevice* device, std::string& partNumber);
  // False only when the row's platform support is exactly "0".
  bool getIOPlatformSupport(qexIODevice* device);

 protected:
  // The four PCI identity texts of the record, joined without separator.
  static std::string pciIdentityKey(const PCIeDevice& record);
  static std::string lowerCase(std::string text);
};

#endif
