// One UBM backplane (enclosure segment) reached through one I2C bus of a
// MegaRAID controller; reference counted like the controller records.
#ifndef QSI_ENCLOSURE_SEGMENT_INFO_H
#define QSI_ENCLOSURE_SEGMENT_INFO_H

#include "qexRemoveLock.h"
#include "qexUBMUtils.h"

#include <string>
#include <vector>

// Generates a virtual getter and setter for one member. The getter returns a copy, so changing the
// result leaves the record as it was; the setter takes its argument by value and moves it in.
// Neither takes a lock.
#define QSI_SEGMENT_FIELD(type, name, member) \
  virtual type get##name() { return member; } \
  virtual void set##name(type value) { member = std::move(value); }

class qsiEnclosureSegmentInfo : public qexRemoveLock {
 public:
  using Descriptor = qexUBMUtils::UBM_PORT_ROUTE_INFO_DESCRIPTOR;

  qsiEnclosureSegmentInfo() = default;
  ~qsiEnclosureSegmentInfo() override = default;

  QSI_SEGMENT_FIELD(std::string, ManufacturerName, manufacturerName)
  QSI_SEGMENT_FIELD(std::string, ProductName, productName)
  QSI_SEGMENT_FIELD(std::string, SerialNumber, serialNumber)
  QSI_SEGMENT_FIELD(std::string, PartNumber, partNumber)
  QSI_SEGMENT_FIELD(std::string, BackplaneType, backplaneType)
  QSI_SEGMENT_FIELD(int32_t, BayCount, bayCount)
  QSI_SEGMENT_FIELD(int32_t, BoxNumber, boxNumber)
  QSI_SEGMENT_FIELD(uint16_t, UBMBackplanePCIVendorID, vendorID)
  QSI_SEGMENT_FIELD(std::string, UBMBackplaneSpecificationVersion, specificationVersion)
  QSI_SEGMENT_FIELD(uint32_t, UBMControllerDeviceCode, deviceCode)
  QSI_SEGMENT_FIELD(std::string, UBMBackplaneImageVersion, imageVersion)
  QSI_SEGMENT_FIELD(UBM_CONTROLLER_OPERATIONAL_STATE, UBMControllerOperationalState, operationalState)
  QSI_SEGMENT_FIELD(uint8_t, I2CBusNumber, busNumber)

  virtual std::vector<Descriptor> getUBMPortRouteInfoVector() { return routes; }
  // Replaces the whole list, so an index kept from before refers to the new entries.
  virtual void setUBMPortRouteInfoVector(std::vector<Descriptor> list) { routes = std::move(list); }
  // The index operations do nothing (a zeroed descriptor for the getter)
  // for an index at or past the end.
  virtual Descriptor getUBMPortRouteInfo(size_t index);
  // Overwrites an existing entry and can't grow the list: with two entries, index 2 is refused.
  virtual void setUBMPortRouteInfo(size_t index, Descriptor d);
  // The new entry's index is the size before the call; duplicates are kept.
  virtual void addUBMPortRouteInfo(Descriptor d) { routes.push_back(d); }
  virtual void clearUBMPortRouteInfoList() { routes.clear(); }
  // Valid indices run from 0 to one less than this, and each add or delete changes it.
  virtual size_t getUBMPortRouteInfoListSize() { return routes.size(); }
  virtual void deleteUBMPortRouteInfo(size_t index);

 private:
  std::string manufacturerName;
  std::string productName;
  std::string serialNumber;
  std::string partNumber;
  std::string backplaneType;
  // Stays -1 until set, which keeps an unset count apart from a count of 0.
  int32_t bayCount = -1;
  int32_t boxNumber = -1;
  uint16_t vendorID = 0;
  std::string specificationVersion;
  uint32_t deviceCode = 0;
  std::string imageVersion;
  // Lies outside the states 0 to 4: a zero here would read as INITIALIZING.
  UBM_CONTROLLER_OPERATIONAL_STATE operationalState = UBM_OPERATIONAL_STATE_NOT_READ;
  // 0xFF until set, so an unset number doesn't look like bus 0.
  uint8_t busNumber = 0xFF;
  std::vector<Descriptor> routes;
};

#undef QSI_SEGMENT_FIELD

#endif
