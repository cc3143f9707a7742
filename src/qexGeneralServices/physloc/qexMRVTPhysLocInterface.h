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

#include "qexPlatformPhysLocInterface.h"

class qexMRVTPhysLocInterface : public qexPlatformPhysLocInterface {
 public:
  // The one object of the process, made (and its library bound) on the first
  // call; later calls ignore their argument. A failed construction throws a
  // qexPhysLoc exception and leaves no object.
  static qexMRVTPhysLocInterface* getInstance(std::string libraryPath);

  // Bays 0 to 3; the box plays no part.
  std::string getPhysLocForChassisDriveSlot(std::string pciAddress, int32_t box, int32_t bay) override;
  // The chassis's disk assembly; the box plays no part.
  std::string getPhysLocForChassisStorageBackplane(std::string pciAddress, int32_t box) override;

 private:
  explicit qexMRVTPhysLocInterface(std::string path);

  // Rack, U position and slot; the socket stays unset.
  void fillLocation(__physloc_data_t& record, const std::vector<uint8_t>& fields) const override;
  void logEncoded(const std::string& pciAddress, physloc_type_t type, const std::vector<std::string>& parts,
                  const std::string& extra, const std::string& result) const override;
  void logNotEncoded(const std::string& pciAddress, physloc_rtn_t outcome, const __physloc_data_t& record,
                     const std::string& extra) const override;
};

// Plain function form of qexMRVTPhysLocInterface::getInstance for the factory.
qexPhysLocInterface* __qexMRVTPhysLocInterface__getInstance(std::string libraryPath);

#endif
