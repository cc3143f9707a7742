// Location part of a controller record.
#ifndef QEX_IO_CONTROLLER_PHY_LOC_H
#define QEX_IO_CONTROLLER_PHY_LOC_H

#include "qexInventoryBase.h"

// The virtual base lets a record combine this part with others around one shared qexInventoryBase;
// a record that joins several such parts must override both render methods itself.
class qexIOControllerPhyLoc : public virtual qexInventoryBase {
 public:
  // {"PhysicalLocation", "Description"}
  Json::Value getVariableData() override;
  Json::Value getInventoryData() override;

  QEX_INVENTORY_FIELD(std::string, PhysicalLocation, physicalLocation)
  QEX_INVENTORY_FIELD(std::string, Description, description)

 private:
  std::string physicalLocation;
  std::string description;
};

#endif
