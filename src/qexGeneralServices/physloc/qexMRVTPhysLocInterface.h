// Physical locations on the second platform layout (platform families
// PLATFORMID00002 and PLATFORMID00003) through libgeoloc2.so.
//
// GeoIDs read r001i05s03: rack, U position and I/O slot ("00" for an
// on-board device); the library finds the CPU socket from the I/O slot.
// Each answer decodes the GeoID of the PCI address afresh and, for a
// location, encodes one record with the library.
#ifndef QEX_MRVT_PHYS_LOC_INTERFACE_H
#define QEX_MRVT_PHYS_LOC_INTERFACE_H

#include <string>
#include <vector>

#include "physloc.h"
#include "qexPhysLocInterface.h"
#include "qexPhysLocLibrary.h"

class qexMRVTPhysLocInterface : public qexPhysLocInterface {
 public:
  // The one object of the process, made (and its library bound) on the first
  // call; later calls ignore their argument. A failed construction throws a
  // qexPhysLoc exception and leaves no object.
  static qexMRVTPhysLocInterface* getInstance(std::string libraryPath);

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
  ~qexMRVTPhysLocInterface() override;
  bool Initialize() override;
  void UnInitialize() override;

  // One record from the three GeoID parts and the kind, encoded; extra is the
  // record's instance, or NotApplicable to leave it unset. The outcome goes
  // to returnCode when given. "FFFFFFFFFFFFFFFF" on any failure.
  virtual std::string physlocEncode(std::string pciAddress, std::vector<std::string> geoIDParts,
                                    physloc_type_t type, physloc_rtn_t* returnCode, std::string extra);

 private:
  explicit qexMRVTPhysLocInterface(std::string path);

  std::string libraryPath;
  physlocInitDataFunction physlocInitDataFn = nullptr;
  physlocEncodeFunction physlocEncodeFn = nullptr;
};

// Plain function form of qexMRVTPhysLocInterface::getInstance for the factory.
qexPhysLocInterface* __qexMRVTPhysLocInterface__getInstance(std::string libraryPath);

#endif
