// The host-OS facilities that the device code uses: the PCI hardware list,
// the PCI identities of a device and the Fibre Channel access object.
#ifndef QEX_OS_INTERFACE_H
#define QEX_OS_INTERFACE_H

#include <map>
#include <string>
#include <vector>

#include "qexFCInterface.h"

class qexOSInterface {
 public:
  // Writes the hardware list file; 0, or -1 when the shell cannot start.
  virtual int populateHardwarePCIDetails() = 0;
  virtual void Initialize() = 0;
  // Removes the hardware list file.
  virtual void UnInitialize() = 0;
  // "Vendor", "Device", "SubVendor" and "SubDevice" of a PCI address.
  virtual std::map<std::string, std::string> getPciIdInfo(std::string pciAddress) = 0;
  virtual int isExecuteCommandSuccessful(int status) = 0;
  virtual int executeCommandAndFetchOutput(std::string command, std::vector<std::string>& lines) = 0;
  virtual qexFCInterface* getFCInterface() = 0;

 protected:
  qexOSInterface() = default;
  ~qexOSInterface() = default;  // never deleted through this type
};

#endif
