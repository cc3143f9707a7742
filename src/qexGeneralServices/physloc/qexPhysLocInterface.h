// The process's one physical-location service, by PCI address.
//
// Locations are 16 upper-case hexadecimal digits, "FFFFFFFFFFFFFFFF" when
// they cannot be determined; integer results are negative on failure:
//   0 done, 2 same chassis, 1 different chassis, -1 malformed PCI address,
//   -2 GeoID missing or of the wrong shape, -3 and -4 the mock's answers.
// Platform implementations bind a physical-location library; the mock
// answers without one. Obtain the object from qexPhysLocFactory.
#ifndef QEX_PHYS_LOC_INTERFACE_H
#define QEX_PHYS_LOC_INTERFACE_H

#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "qexLog.h"
#include "qexPhysLocExceptions.h"

struct PCIDeviceFormFactor {
  int32_t formFactor;  // -1 unknown, 0 on-board, 1 add-in
  int32_t status;      // 0 when the slot was determined, else negative
};

class qexPhysLocInterface {
 public:
  // Passed as the extra text of an encode step that leaves the instance unset.
  static const std::string NotApplicable;

  virtual int32_t getPCIeSlotForIOSlot(std::string pciAddress, std::string& slot) = 0;
  virtual std::string getPhysLocForPCIDevice(std::string pciAddress) = 0;
  virtual std::string getPhysLocForNetworkAdapter(std::string pciAddress) = 0;
  virtual std::string getPhysLocForChassisDriveSlot(std::string pciAddress, int32_t box, int32_t bay) = 0;
  virtual std::string getPhysLocForExternalDrive(std::string pciAddress) = 0;
  virtual std::string getPhysLocForChassisStorageBackplane(std::string pciAddress, int32_t box) = 0;
  virtual int32_t checkIfPCIDevicesAreLocatedInSameChassis(std::string firstPciAddress,
                                                           std::string secondPciAddress) = 0;
  virtual PCIDeviceFormFactor getPCIDeviceFormFactor(std::string pciAddress) = 0;
  virtual int32_t getChassisLocationForIOSlot(std::string pciAddress, std::string& chassisLocation) = 0;
  virtual ~qexPhysLocInterface() = default;
  virtual bool Initialize() = 0;
  virtual void UnInitialize() = 0;

  // Exactly 12 characters that "%04x:%02x:%02x.%x" reads as four numbers.
  bool isPCIAddressFormatValid(std::string& pciAddress);

  // The address of a symbol of the opened library as F; logs and throws
  // SymbolAddressNotFoundException when the library lacks it.
  template <typename F>
  F fetchSymbolAddress(void* handle, const std::string& symbol) {
    dlerror();
    void* address = dlsym(handle, symbol.c_str());
    if (address == nullptr) {
      const char* reason = dlerror();
      QEX_LOG_ERROR("PL_INTF_HPP", "Failed to find address of symbol [%s]: (%s)", symbol.c_str(),
                    reason ? reason : "");
      throw qexPhysLoc::SymbolAddressNotFoundException(symbol);
    }
    return reinterpret_cast<F>(address);
  }

 protected:
  qexPhysLocInterface() = default;

  bool initialized = false;
  void* libraryHandle = nullptr;
};

#endif
