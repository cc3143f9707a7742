// What the two platform layouts share: the binding of a physical-location
// library, the answers that only read the GeoID parts, and the encode step.
//
// A layout names its module tag, its number of GeoID parts (the last one is
// the I/O slot, "00" for an on-board device), its location kinds and the
// letter between rack and U position in a chassis location. It keeps the
// drive-slot and backplane answers, which differ between the layouts, and
// fills its own fields of an encode record. Each answer decodes the GeoID of
// the PCI address afresh and, for a location, encodes one record.
#ifndef QEX_PLATFORM_PHYS_LOC_INTERFACE_H
#define QEX_PLATFORM_PHYS_LOC_INTERFACE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "physloc.h"
#include "qexPhysLocInterface.h"
#include "qexPhysLocLibrary.h"

// How one platform layout reads its GeoIDs and which kinds its library takes.
struct qexPhysLocLayout {
  const char* tag;                   // module tag of every log line
  size_t partCount;                  // GeoID parts; the last is the I/O slot
  physloc_type_t ioSlotKind;         // a PCI device; an add-in network adapter
  physloc_type_t chassisLanKind;     // an on-board LAN port
  physloc_type_t externalDriveKind;  // a drive outside the chassis
  const char* unitMark;              // between rack and U position in a chassis location
};

class qexPlatformPhysLocInterface : public qexPhysLocInterface {
 public:
  int32_t getPCIeSlotForIOSlot(std::string pciAddress, std::string& slot) override;
  std::string getPhysLocForPCIDevice(std::string pciAddress) override;
  std::string getPhysLocForNetworkAdapter(std::string pciAddress) override;
  std::string getPhysLocForExternalDrive(std::string pciAddress) override;
  int32_t checkIfPCIDevicesAreLocatedInSameChassis(std::string firstPciAddress,
                                                   std::string secondPciAddress) override;
  PCIDeviceFormFactor getPCIDeviceFormFactor(std::string pciAddress) override;
  int32_t getChassisLocationForIOSlot(std::string pciAddress, std::string& chassisLocation) override;
  ~qexPlatformPhysLocInterface() override;
  bool Initialize() override;
  void UnInitialize() override;

  // One record from the layout's GeoID parts and the kind, encoded; extra is
  // the record's instance, or NotApplicable to leave it unset. The outcome
  // goes to returnCode when given. "FFFFFFFFFFFFFFFF" on any failure.
  virtual std::string physlocEncode(std::string pciAddress, std::vector<std::string> geoIDParts,
                                    physloc_type_t type, physloc_rtn_t* returnCode, std::string extra);

 protected:
  static constexpr char UnknownLocation[] = "FFFFFFFFFFFFFFFF";

  // Keeps the path and binds the library; a failure to bind throws a
  // qexPhysLoc exception out of the constructor.
  qexPlatformPhysLocInterface(std::string path, const qexPhysLocLayout& platformLayout);

  // True for a well-formed address; otherwise logs that the address of the
  // named controller ("I/O", "Network", "Storage") is invalid.
  bool isControllerAddressValid(std::string& pciAddress, const char* controller);

  // True with the GeoID parts of the address when they are as many as the
  // layout has; otherwise logs the split size for the named purpose.
  bool splitGeoID(const std::string& pciAddress, const char* purpose, std::vector<std::string>& parts) const;

  // Index of the I/O slot among the GeoID parts.
  size_t slotPart() const { return layout.partCount - 1; }

 private:
  // Checks the parts and the extra text and fills the record; false, logged,
  // when a part or the instance does not fit a record byte.
  bool fillRecord(const std::string& pciAddress, const std::vector<std::string>& geoIDParts, physloc_type_t type,
                  const std::string& extra, __physloc_data_t& record) const;

  // The layout's location fields of a record, from its GeoID parts as bytes.
  virtual void fillLocation(__physloc_data_t& record, const std::vector<uint8_t>& fields) const = 0;

  // The debug lines of an encode step, which name each of the layout's parts.
  virtual void logEncoded(const std::string& pciAddress, physloc_type_t type, const std::vector<std::string>& parts,
                          const std::string& extra, const std::string& result) const = 0;
  virtual void logNotEncoded(const std::string& pciAddress, physloc_rtn_t outcome, const __physloc_data_t& record,
                             const std::string& extra) const = 0;

  std::string libraryPath;
  physlocInitDataFunction physlocInitDataFn = nullptr;
  physlocEncodeFunction physlocEncodeFn = nullptr;
  const qexPhysLocLayout layout;
};

#endif
