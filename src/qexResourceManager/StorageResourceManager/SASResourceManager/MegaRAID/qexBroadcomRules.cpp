/*
 * Builds the constant table of bus rules; both models share one helper and differ in whether the
 * second connector pair is present.
 */
#include "qexBroadcomRules.h"

namespace qexBroadcomRules {

namespace {
// Within a pair each connector's alternate is the other's home: C0.0 has 3, then 5; C0.1 has 5,
// then 3.
QEX_STORAGE_CONTROLLER_RULESETS pairs(bool withSecondPair) {
  QEX_STORAGE_CONTROLLER_RULESETS r;
  r.connectorHomeBus[{"C0.0"}] = {3};
  r.connectorHomeBus[{"C0.1"}] = {5};
  r.connectorAlternateBuses[{"C0.0"}] = {{5}};
  r.connectorAlternateBuses[{"C0.1"}] = {{3}};
  if (withSecondPair) {
    r.connectorHomeBus[{"C1.0"}] = {6};
    r.connectorHomeBus[{"C1.1"}] = {7};
    r.connectorAlternateBuses[{"C1.0"}] = {{7}};
    r.connectorAlternateBuses[{"C1.1"}] = {{6}};
  }
  return r;
}
}  // namespace

const std::map<QEX_PCI_ID, QEX_STORAGE_CONTROLLER_RULESETS> gControllerRulesets = {
    {{0x10E21000, 0x40001000}, pairs(true)},
    {{0x10E21000, 0x40101000}, pairs(false)},
};

}  // namespace qexBroadcomRules
