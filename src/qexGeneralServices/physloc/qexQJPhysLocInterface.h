// Physical locations on the first platform layout (platform family
// PLATFORMID00001) through libgeoloc1.so.
//
// GeoIDs read r001u05p1i03: rack, U position, processor and I/O slot ("00"
// for an on-board device). Each answer decodes the GeoID of the PCI address
// afresh and, for a location, encodes one record with the library.
#ifndef QEX_QJ_PHYS_LOC_INTERFACE_H
#define QEX_QJ_PHYS_LOC_INTERFACE_H

#include <string>
#include <vector>

#include "physloc.h"
#include "qexPhysLocInterface.h"
#include "qexPhysLocLibrary.h"

class qexQJPhysLocInterface : public qexPhysLocInterface {
 public:
  // The one object of the process, made (and its library bound) on the first
  // call; later calls ignore their argument. A failed construction throws a
  // qexPhysLoc exception and leaves no object.
  static qexQJPhysLocInterface* getInstance(std::string libraryPath);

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
  ~qexQJPhysLocInterface() override;
  bool Initialize() override;
  void UnInitialize() override;

  // One record from the four GeoID parts and the kind, encoded; extra is the
  // record's instance, or NotApplicable to leave it unset. The outcome goes
  // to returnCode when given. "FFFFFFFFFFFFFFFF" on any failure.
  virtual std::string physlocEncode(std::string pciAddress, std::vector<std::string> geoIDParts,
                                    physloc_type_t type, physloc_rtn_t* returnCode, std::string extra);

 private:
  explicit qexQJPhysLocInterface(std::string path);

  std::string libraryPath;
  physlocInitDataFunction physlocInitDataFn = nullptr;
  physlocEncodeFunction physlocEncodeFn = nullptr;
};

// Plain function form of qexQJPhysLocInterface::getInstance for the factory.
qexPhysLocInterface* __qexQJPhysLocInterface__getInstance(std::string libraryPath);

#endif
