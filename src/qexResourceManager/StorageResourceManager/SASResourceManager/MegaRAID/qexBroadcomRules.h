// Per MegaRAID controller model: the I2C sideband bus on which the UBM FRU
// of each controller connector sits (its home bus), and the buses to try
// when no backplane answers there (backplanes cabled straight to the other
// connector of the pair).
#ifndef QEX_BROADCOM_RULES_H
#define QEX_BROADCOM_RULES_H

#include <cstdint>
#include <list>
#include <map>
#include <string>

namespace qexBroadcomRules {

struct QEX_PCI_ID {
  uint32_t chipsetID;  // device ID << 16 | vendor ID
  uint32_t boardID;    // subsystem ID << 16 | subsystem vendor ID
  bool operator<(const QEX_PCI_ID& other) const {
    return chipsetID != other.chipsetID ? chipsetID < other.chipsetID : boardID < other.boardID;
  }
};

struct QEX_STORAGE_CONTROLLER_CONNECTOR_ID {
  std::string name;
  bool operator<(const QEX_STORAGE_CONTROLLER_CONNECTOR_ID& other) const { return name < other.name; }
};

struct QEX_STORAGE_CONTROLLER_BUS_ID {
  uint8_t bus;
};

struct QEX_STORAGE_CONTROLLER_RULESETS {
  std::map<QEX_STORAGE_CONTROLLER_CONNECTOR_ID, QEX_STORAGE_CONTROLLER_BUS_ID> connectorHomeBus;
  std::map<QEX_STORAGE_CONTROLLER_CONNECTOR_ID, std::list<QEX_STORAGE_CONTROLLER_BUS_ID>> connectorAlternateBuses;
};

extern const std::map<QEX_PCI_ID, QEX_STORAGE_CONTROLLER_RULESETS> gControllerRulesets;

}  // namespace qexBroadcomRules

#endif
