// Record of one logical drive (volume). Copying keeps the target's
// last-reported event state and health, and clones the consistency-check
// states the record owns.
#ifndef QEX_LOGICAL_DISK_INFO_H
#define QEX_LOGICAL_DISK_INFO_H

#include "qexLogicalDiskConsistencyCheckStateBase.h"
#include "qexLogicalDiskOEMInfo.h"
#include "qexStatusInfo.h"

#include <cstdint>
#include <vector>

class qexLogicalDiskInfo : public virtual qexInventoryBase, public qexStatusInfo, public qexLogicalDiskOEMInfo {
 public:
  qexLogicalDiskInfo() = default;
  qexLogicalDiskInfo(const qexLogicalDiskInfo& other);
  qexLogicalDiskInfo& operator=(const qexLogicalDiskInfo& other);
  ~qexLogicalDiskInfo() override;

  // The volume event document {"Type": "Volume", "Data", "EventInfo"}.
  Json::Value getVariableData() override;
  Json::Value getInventoryData() override;

  QEX_INVENTORY_FIELD(std::string, DurableName, durableName)
  QEX_INVENTORY_FIELD(std::string, RAIDLevel, RAIDLevel)
  QEX_INVENTORY_FIELD(uint64_t, CapacityBytes, capacityBytes)

  virtual std::vector<std::string> getPhysicalDiskVector() const;
  virtual void setPhysicalDiskVector(std::vector<std::string> drives);
  // An index past the end reads an empty text and changes nothing.
  virtual std::string getPhysicalDisk(uint64_t index) const;
  virtual void setPhysicalDisk(uint64_t index, std::string& drive);
  virtual void addPhysicalDisk(std::string& drive);
  virtual void clearPhysicalDiskList();
  virtual uint64_t getPhysicalDiskListSize() const;
  virtual void deletePhysicalDisk(uint64_t index);

  QEX_INVENTORY_FIELD(std::string, Description, description)
  QEX_INVENTORY_FIELD(std::string, LogicalDiskID, logicalDiskID)
  QEX_INVENTORY_FIELD(std::string, EventInfoString, eventInfoString)
  QEX_INVENTORY_FIELD(bool, DeviceMissing, deviceMissing)
  QEX_INVENTORY_FIELD(bool, DeletedEventReceived, deletedEventReceived)

  // The record keeps ownership; a setter hands the object to the record and
  // does not delete the one it held.
  virtual qexLogicalDiskConsistencyCheckStateBase* getCurrentCCState() const { return currentCCState; }
  virtual void setCurrentCCState(qexLogicalDiskConsistencyCheckStateBase* state) { currentCCState = state; }
  virtual qexLogicalDiskConsistencyCheckStateBase* getPreviousCCState() const { return previousCCState; }
  virtual void setPreviousCCState(qexLogicalDiskConsistencyCheckStateBase* state) { previousCCState = state; }

  // Everything but eventState and eventHealth, states cloned.
  void copy(const qexLogicalDiskInfo& other);
  void cloneConsistencyCheckState(const qexLogicalDiskInfo& other);
  void cleanExistingObjReferences();

  template <typename State>
  void initializeConsistencyCheckState() {
    cleanExistingObjReferences();
    currentCCState = new State();
    previousCCState = new State();
  }

 private:
  std::string durableName;
  std::string RAIDLevel;
  uint64_t capacityBytes = 0;
  std::vector<std::string> physicalDiskList;
  std::string description;
  std::string logicalDiskID;
  std::string eventInfoString;
  bool deviceMissing = false;
  bool deletedEventReceived = false;
  // Owned: a C-style pair that the setters hand over, deleted here.
  qexLogicalDiskConsistencyCheckStateBase* currentCCState = nullptr;
  qexLogicalDiskConsistencyCheckStateBase* previousCCState = nullptr;
};

#endif
