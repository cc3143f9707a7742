// Consistency-check state of a MegaRAID volume: what the running check has
// found (the volume's current state) or how the last one ended (its
// previous state).
#ifndef QEX_MEGARAID_LOGICAL_DISK_CONSISTENCY_CHECK_STATE_H
#define QEX_MEGARAID_LOGICAL_DISK_CONSISTENCY_CHECK_STATE_H

#include "qexLogicalDiskConsistencyCheckStateBase.h"

#include <cstdint>
#include <map>
#include <string>

// Holds values only: nothing here checks that result, fault flag, message and counters agree, so
// the code that sets them has to keep them consistent.
class qexMegaRAIDLogicalDiskConsistencyCheckState : public qexLogicalDiskConsistencyCheckStateBase {
 public:
  // Outcomes of a check.
  enum : int { NO_RESULT = 0, COMPLETED = 1, COMPLETED_WITH_FAULTS = 2, ABORTED = 3, FAILED = 4, FAILED_UNCORRECTABLE = 5 };

  // The override compiles only because the base destructor is virtual, so deleting a clone through
  // a base pointer destroys the whole object.
  ~qexMegaRAIDLogicalDiskConsistencyCheckState() override = default;
  // Returns a new heap copy, counters and map included, which the caller must delete.
  qexLogicalDiskConsistencyCheckStateBase* clone() const override;
  // The non-zero counters as "# name = value" chunks joined by "; ".
  virtual std::string getStateInfoString();
  virtual int getCCResult() { return CCResult; }
  virtual void setCCResult(int value) { CCResult = value; }
  virtual bool getCCFaultDetected() { return CCFaultDetected; }
  virtual void setCCFaultDetected(bool value) { CCFaultDetected = value; }
  virtual std::string getCCEventMessage() { return CCEventMessage; }
  // Taken by value and moved, so a temporary string is not copied again.
  virtual void setCCEventMessage(std::string value) { CCEventMessage = std::move(value); }
  virtual unsigned long getCorrectedMediumErrorCount() { return correctedMediumErrorCount; }
  virtual void setCorrectedMediumErrorCount(unsigned long value) { correctedMediumErrorCount = value; }
  virtual unsigned long getUncorrectableMultipleMediumErrorCount() { return uncorrectableMultipleMediumErrorCount; }
  virtual void setUncorrectableMultipleMediumErrorCount(unsigned long value) {
    uncorrectableMultipleMediumErrorCount = value;
  }
  virtual unsigned long getInconsistentParityCount() { return inconsistentParityCount; }
  virtual void setInconsistentParityCount(unsigned long value) { inconsistentParityCount = value; }
  virtual bool getTooManyInconsistentParityDetected() { return tooManyInconsistentParityDetected; }
  // Changes only the wording of the state text, where "> 10" replaces the number; the parity count
  // itself stays as set.
  virtual void setTooManyInconsistentParityDetected(bool value) { tooManyInconsistentParityDetected = value; }

  // Works through the virtual setters, so a subclass that overrides one sees its reset too.
  void resetCCState();
  // Empty until getStateInfoString has run, then holds all three counters, zeros included, as they
  // were at that call. The reference is valid only as long as this object.
  const std::map<std::string, uint64_t>& getCounterMap() const { return counterMap; }

 private:
  // Takes one of the outcomes listed above; zero is NO_RESULT, so a new object starts with the
  // values resetCCState gives.
  int32_t CCResult = 0;
  bool CCFaultDetected = false;
  std::string CCEventMessage;
  uint64_t correctedMediumErrorCount = 0;
  uint64_t uncorrectableMultipleMediumErrorCount = 0;
  uint64_t inconsistentParityCount = 0;
  bool tooManyInconsistentParityDetected = false;
  std::map<std::string, uint64_t> counterMap;
};

#endif
