// OEM part of an enclosure (backplane segment) record.
#ifndef QEX_STORAGE_ENCLOSURE_OEM_INFO_H
#define QEX_STORAGE_ENCLOSURE_OEM_INFO_H

#include "qexInventoryBase.h"
#include "qexStorageTypes.h"

#include <cstdint>

// The base is virtual here and in qexStorageEnclosureInfo, so an enclosure record holds one shared
// base object for both.
class qexStorageEnclosureOEMInfo : public virtual qexInventoryBase {
 public:
  // {"Box", "PhysicalLocation"}, with "BayCount" and "SegmentCount" while
  // debug logging is on.
  Json::Value getVariableData() override;
  // Gives the same document as getVariableData(), debug fields included.
  Json::Value getInventoryData() override;

  QEX_INVENTORY_FIELD(int32_t, BayCount, bayCount)
  QEX_INVENTORY_FIELD(int32_t, Box, box)
  QEX_INVENTORY_FIELD(std::string, PhysicalLocation, physicalLocation)
  QEX_INVENTORY_FIELD(std::string, ControllerPCILocation, controllerPCILocation)
  QEX_INVENTORY_FIELD(QEX_STORAGE_ENCLOSURE_TYPE, EnclosureType, enclosureType)
  QEX_INVENTORY_FIELD(int32_t, SegmentCount, segmentCount)

 private:
  // Reaches the JSON only while debug logging is on.
  int32_t bayCount = 0;
  // An unset box is not left out of the JSON: it appears as -1.
  int32_t box = -1;
  std::string physicalLocation;
  // Read through its getter only; neither JSON form of this class carries it.
  std::string controllerPCILocation;
  QEX_STORAGE_ENCLOSURE_TYPE enclosureType = QEX_ENCLOSURE_TYPE_UNKNOWN;
  int32_t segmentCount = 0;
};

#endif
