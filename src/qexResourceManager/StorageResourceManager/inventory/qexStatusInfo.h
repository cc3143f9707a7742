// Status part of a storage record: state and health, and the pair last
// reported in a status-change event (never part of the JSON).
#ifndef QEX_STATUS_INFO_H
#define QEX_STATUS_INFO_H

#include "qexInventoryBase.h"
#include "qexResourceStatus.h"

class qexStatusInfo : public virtual qexInventoryBase {
 public:
  Json::Value getVariableData() override;
  Json::Value getInventoryData() override;

  QEX_INVENTORY_FIELD(QEX_RESOURCE_STATE, State, state)
  QEX_INVENTORY_FIELD(QEX_RESOURCE_HEALTH, Health, health)
  QEX_INVENTORY_FIELD(QEX_RESOURCE_STATE, EventState, eventState)
  QEX_INVENTORY_FIELD(QEX_RESOURCE_HEALTH, EventHealth, eventHealth)

  // Names of a state and a health; a value outside the tables reads "Unknown".
  static std::string stateName(int state);
  static std::string healthName(int health);
  // {"State": name, "Health": name}
  static Json::Value statusObject(int state, int health);

 private:
  QEX_RESOURCE_STATE state = QEX_STATE_UNKNOWN;
  QEX_RESOURCE_HEALTH health = QEX_HEALTH_UNKNOWN;
  QEX_RESOURCE_STATE eventState = QEX_STATE_UNKNOWN;
  QEX_RESOURCE_HEALTH eventHealth = QEX_HEALTH_UNKNOWN;
};

#endif
