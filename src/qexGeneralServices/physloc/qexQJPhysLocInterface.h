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

#include "qexPlatformPhysLocInterface.h"

class qexQJPhysLocInterface : public qexPlatformPhysLocInterface {
 public:
  // The one object of the process, made (and its library bound) on the first
  // call; later calls ignore their argument. A failed construction throws a
  // qexPhysLoc exception and leaves no object.
  static qexQJPhysLocInterface* getInstance(std::string libraryPath);

  // Bays 1 to 8 of box 1 or 2, numbered across the chassis.
  std::string getPhysLocForChassisDriveSlot(std::string pciAddress, int32_t box, int32_t bay) override;
  // The backplane of box 1 or 2.
  std::string getPhysLocForChassisStorageBackplane(std::string pciAddress, int32_t box) override;

 private:
  explicit qexQJPhysLocInterface(std::string path);

  // Rack, U position, socket (the processor) and slot.
  void fillLocation(__physloc_data_t& record, const std::vector<uint8_t>& fields) const override;
  void logEncoded(const std::string& pciAddress, physloc_type_t type, const std::vector<std::string>& parts,
                  const std::string& extra, const std::string& result) const override;
  void logNotEncoded(const std::string& pciAddress, physloc_rtn_t outcome, const __physloc_data_t& record,
                     const std::string& extra) const override;
};

// Plain function form of qexQJPhysLocInterface::getInstance for the factory.
qexPhysLocInterface* __qexQJPhysLocInterface__getInstance(std::string libraryPath);

#endif
