// The fallback physical-location interface: used when the platform has no
// physical-location library or its library cannot be bound. Every location
// is "FFFFFFFFFFFFFFFF" and every other query fails (-3 or -4), so inventory
// and events go on without locations.
#ifndef QEX_MOCK_PHYS_LOC_INTERFACE_H
#define QEX_MOCK_PHYS_LOC_INTERFACE_H

#include "qexPhysLocInterface.h"

class qexMockPhysLocInterface : public qexPhysLocInterface {
 public:
  // The one fallback object of the process; the argument is ignored.
  static qexMockPhysLocInterface* getInstance(std::string libraryPath);

  int32_t getPCIeSlotForIOSlot(std::string pciAddress, std::string& slot) override;
  std::string getPhysLocForPCIDevice(std::string pciAddress) override;
  std::string getPhysLocForNetworkAdapter(std::string pciAddress) override;
  std::string getPhysLocForChassisDriveSlot(std::string pciAddress, int32_t box, int32_t bay) override;
  std::string getPhysLocForExternalDrive(std::string pciAddress) override;
  std::string getPhysLocForChassisStorageBackplane(std::string pciAddress, int32_t box) override;
  int32_t checkIfPCIDevicesAreLocatedInSameChassis(std::string firstPciAddress,
                                                   std::string secondPciAddress) override;
  PCIDeviceFormFactor getPCIDeviceFormFactor(std::string pciAddress) override;
  int32_t getChassisLocationForIOSlot(std::string pciAddress, std::string& chassisLocation) override;
  ~qexMockPhysLocInterface() override = default;
  bool Initialize() override;
  void UnInitialize() override;
  virtual std::string getPhysLocForDIMMSlot(std::string slot);

 private:
  qexMockPhysLocInterface() = default;
};

// Plain function form of qexMockPhysLocInterface::getInstance for the factory.
qexPhysLocInterface* __qexMockPhysLocInterface__getInstance(std::string libraryPath);

#endif
