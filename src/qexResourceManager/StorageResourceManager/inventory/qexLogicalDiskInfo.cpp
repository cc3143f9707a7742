/*
 * Holds a volume's data, renders its event document and manages the two consistency-check states
 * it owns through raw pointers. Construction by copy and assignment both go through copy(), which
 * replaces the owned states with clones, so no two records delete the same object. The destructor
 * and the cloning share one cleanup routine.
 */
#include "qexLogicalDiskInfo.h"

// The state pointers start as null through their member initializers, so the cleanup inside copy()
// has nothing to delete here.
qexLogicalDiskInfo::qexLogicalDiskInfo(const qexLogicalDiskInfo& other)
    : qexInventoryBase(), qexStatusInfo(), qexLogicalDiskOEMInfo() {
  copy(other);
}

qexLogicalDiskInfo& qexLogicalDiskInfo::operator=(const qexLogicalDiskInfo& other) {
  if (this != &other) copy(other);
  return *this;
}

qexLogicalDiskInfo::~qexLogicalDiskInfo() { cleanExistingObjReferences(); }

// Members are listed by hand, so a new field must be added here or copies will lose it.
void qexLogicalDiskInfo::copy(const qexLogicalDiskInfo& other) {
  durableName = other.durableName;
  RAIDLevel = other.RAIDLevel;
  capacityBytes = other.capacityBytes;
  physicalDiskList = other.physicalDiskList;
  description = other.description;
  logicalDiskID = other.logicalDiskID;
  eventInfoString = other.eventInfoString;
  deviceMissing = other.deviceMissing;
  deletedEventReceived = other.deletedEventReceived;
  // The qualified getters read the stored fields of the base part directly, without virtual
  // dispatch.
  setDeviceName(other.qexLogicalDiskOEMInfo::getDeviceName());
  setHostControllerPhysicalLocation(other.qexLogicalDiskOEMInfo::getHostControllerPhysicalLocation());
  setState(other.qexStatusInfo::getState());
  setHealth(other.qexStatusInfo::getHealth());
  cloneConsistencyCheckState(other);
}

void qexLogicalDiskInfo::cloneConsistencyCheckState(const qexLogicalDiskInfo& other) {
  if (this == &other) return;  // cleaning first would lose the states to clone
  cleanExistingObjReferences();
  // A null state in the source leaves null here, as the cleanup has just reset both pointers.
  if (other.currentCCState) currentCCState = other.currentCCState->clone();
  if (other.previousCCState) previousCCState = other.previousCCState->clone();
}

// Resetting the pointers makes a repeated call harmless, such as the one from the destructor.
// Pointers obtained earlier from the state getters are dangling afterwards.
void qexLogicalDiskInfo::cleanExistingObjReferences() {
  delete currentCCState;
  currentCCState = nullptr;
  delete previousCCState;
  previousCCState = nullptr;
}

Json::Value qexLogicalDiskInfo::getVariableData() {
  Json::Value data;
  data["DurableName"] = getDurableName();
  data["VolumeType"] = getRAIDLevel();
  data["CapacityBytes"] = Json::Value(static_cast<Json::UInt64>(getCapacityBytes()));
  // With no drives in the list the "Drives" key is not created at all.
  for (uint64_t i = 0; i < getPhysicalDiskListSize(); ++i) data["Drives"].append(getPhysicalDisk(i));
  Json::Value oem;
  oem["DeviceName"] = getDeviceName();
  oem["HostControllerPhysicalLocation"] = getHostControllerPhysicalLocation();
  data["Oem"] = oem;
  Json::Value out;
  out["Type"] = "Volume";
  out["Data"] = data;
  out["EventInfo"] = eventInfoString;
  return out;
}

Json::Value qexLogicalDiskInfo::getInventoryData() { return Json::Value(); }

std::vector<std::string> qexLogicalDiskInfo::getPhysicalDiskVector() const { return physicalDiskList; }

void qexLogicalDiskInfo::setPhysicalDiskVector(std::vector<std::string> drives) {
  physicalDiskList = std::move(drives);
}

std::string qexLogicalDiskInfo::getPhysicalDisk(uint64_t index) const {
  return index < physicalDiskList.size() ? physicalDiskList[index] : std::string();
}

void qexLogicalDiskInfo::setPhysicalDisk(uint64_t index, std::string& drive) {
  if (index < physicalDiskList.size()) physicalDiskList[index] = drive;
}

void qexLogicalDiskInfo::addPhysicalDisk(std::string& drive) { physicalDiskList.push_back(drive); }

void qexLogicalDiskInfo::clearPhysicalDiskList() { physicalDiskList.clear(); }

uint64_t qexLogicalDiskInfo::getPhysicalDiskListSize() const { return physicalDiskList.size(); }

void qexLogicalDiskInfo::deletePhysicalDisk(uint64_t index) {
  // Later drives move down by one: deleting index 0 of three leaves the former index 1 at 0, so a
  // loop that deletes several should run from the end.
  if (index < physicalDiskList.size()) physicalDiskList.erase(physicalDiskList.begin() + static_cast<long>(index));
}
