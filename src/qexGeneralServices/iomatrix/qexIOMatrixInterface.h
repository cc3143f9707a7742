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
  // The step the four supplements share: looks `key` up and, when its row is
  // supported on a platform, copies the row's model name and part number into
  // `record` and returns the row. Otherwise `record` is left alone, the reason
  // is logged under the caller's `tag` (`missingText` when the key has no row)
  // and the result is null.
  qexIODevice* supplementModelAndPartNumber(PCIeDevice& record, const std::string& key, const char* tag,
                                            const char* missingText);
  // The four PCI identity texts of the record, joined without separator.
  static std::string pciIdentityKey(const PCIeDevice& record);
  static std::string lowerCase(std::string text);
};

#endif
