/*
 * Copies, describes and resets the check state of one volume. The description is rebuilt from the
 * three counters on each call, and the map filled on the way is what getCounterMap shows
 * afterwards.
 */
#include "qexMegaRAIDLogicalDiskConsistencyCheckState.h"

qexLogicalDiskConsistencyCheckStateBase* qexMegaRAIDLogicalDiskConsistencyCheckState::clone() const {
  return new qexMegaRAIDLogicalDiskConsistencyCheckState(*this);
}

std::string qexMegaRAIDLogicalDiskConsistencyCheckState::getStateInfoString() {
  counterMap.clear();
  counterMap["Corrected medium errors"] = getCorrectedMediumErrorCount();
  counterMap["Uncorrectable multiple medium errors"] = getUncorrectableMultipleMediumErrorCount();
  counterMap["Inconsistent parity"] = getInconsistentParityCount();
  std::string text;
  // The map iterates in alphabetical order: 2 corrected errors and 5 parity faults give "#
  // Corrected medium errors = 2; # Inconsistent parity = 5".
  for (const auto& entry : counterMap) {
    // Tested before the parity flag, so the "> 10" wording needs a non-zero count as well.
    if (entry.second == 0) continue;
    std::string fragment = entry.first == "Inconsistent parity" && getTooManyInconsistentParityDetected()
                            ? "# Inconsistent parity > 10"
                            : "# " + entry.first + " = " + std::to_string(entry.second);
    if (!text.empty()) text += "; ";
    text += fragment;
  }
  return text;
}

void qexMegaRAIDLogicalDiskConsistencyCheckState::resetCCState() {
  setCCFaultDetected(false);
  setCCEventMessage("");
  setCCResult(NO_RESULT);
  setCorrectedMediumErrorCount(0);
  setUncorrectableMultipleMediumErrorCount(0);
  setInconsistentParityCount(0);
  setTooManyInconsistentParityDetected(false);
}
