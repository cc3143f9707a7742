/*
 * Turns the listed NVMe instances into controller and drive records. discoverNvmeControllers gives
 * the names, then discoverControllerInventory must run before discoverPhysicalDiskInventory,
 * because it fills adapterMap, from which the drive pass takes its facts. Both passes read the
 * SMART log for themselves and fall back on the status the inventory manager holds. Nothing here
 * resets the stop flag, so once it is set, later passes over a non-empty name list give up too.
 */
#include "qexNvmeController.h"

#include <algorithm>

#include "qexLog.h"
#include "qexNvmeInventoryManager.h"
#include "qexPhysLocFactory.h"
#include "qexSystemInterfaceFactory.h"

namespace {

const char* const kTag = "NVME_CTLR";

// The status a record keeps when its SMART log cannot be read: the one the
// current inventory holds for the serial number, Unknown for a new device
// (and for one whose serial number was not read).
template <typename Record>
void keepLastStatus(const std::vector<Record>& current, const std::string& serial, Record& record) {
  auto it = std::find_if(current.begin(), current.end(),
                         [&serial](const Record& r) { return qexNvmeSameSerial(r.getSerialNumber(), serial); });
  if (it == current.end()) return;
  record.setState(it->getState());
  record.setHealth(it->getHealth());
}

// The record's serial number must be set before this call, since it is the key for the fallback
// when the SMART log cannot be read.
template <typename Record>
void setSmartStatus(qexNvmeController& collector, const std::string& name, const std::vector<Record>& current,
                    Record& record) {
  qexNvmeSmartInfo reading;
  if (!collector.fetchNVMeHealthInfo(name, reading)) {
    keepLastStatus(current, record.getSerialNumber(), record);
    return;
  }
  record.setState(reading.status.state);
  record.setHealth(reading.status.health);
}

}  // namespace

// The host access is kept as a reference, so it must outlive this object.
qexNvmeController::qexNvmeController(qexNvmeInterface& esxi_)
    : ioMatrixInterface(new qexNvmeIOMatrixInterface()),
      osInterface(qexSystemInterfaceFactory::getSystemInterface()),
      esxi(esxi_) {}

qexNvmeController::~qexNvmeController() { adapterMap.clear(); }

// An adapter counts only when its PCI address is found and the form factor query gives status 0
// with form factor 1; an empty address ends the check before that query.
bool qexNvmeController::isAddInAdapter(const std::string& name) {
  std::string pciAddress;
  esxi.getNvmePCIAddress(name, pciAddress);
  if (pciAddress.empty()) return false;
  PCIDeviceFormFactor form = qexPhysLocFactory::getPhysLocInterface()->getPCIDeviceFormFactor(pciAddress);
  return form.status == 0 && form.formFactor == 1;
}

// The result tells whether the listing worked, whatever the filter leaves: true with no names
// means that no add-in adapter was found, false that the listing failed.
bool qexNvmeController::discoverNvmeControllers(std::vector<std::string>& names) {
  bool listed = esxi.populateNvmeInstances(names);
  QEX_LOG_DEBUG(kTag, "Total number of NVMe instances is %zu", names.size());
  names.erase(std::remove_if(names.begin(), names.end(), [this](const std::string& n) { return !isAddInAdapter(n); }),
              names.end());
  QEX_LOG_DEBUG(kTag, "Total number of NVMe HBAs is %zu", names.size());
  return listed;
}

bool qexNvmeController::discoverControllerInventory(std::vector<qexStorageControllerInfo>& controllers,
                                                    const std::vector<std::string>& names) {
  if (names.empty()) return true;
  std::vector<qexStorageControllerInfo> current;
  std::vector<qexNVMeDiskInfo> unused;
  // Taken once before the loop, so each fallback in this pass looks at the same earlier inventory.
  qexNvmeInventoryManager::getInstance()->getInventory(current, unused);
  for (const std::string& name : names) {
    if (stopRequested.load()) {
      QEX_LOG_DEBUG(kTag, "%s",
                    "NVMe RM shutdown notification received while fetching controller inventory information of "
                    "NVMe cards");
      // Records appended before the stop remain in the output and in adapterMap, so the caller has
      // to check the result.
      return false;
    }
    QEX_LOG_DEBUG(kTag, "Fetching controller inventory details for %s", name.c_str());
    qexStorageControllerInfo controller;
    controller.setDeviceName(name);
    auto record = std::make_shared<NVMeControllerInfo>();
    getNvmeProperties(name, *record);
    setControllerProperties(*record, controller);
    // Stored before the SMART read, so a failed reading still leaves the drive pass its facts, and
    // that pass need not query the properties again.
    adapterMap[name] = record;
    setSmartStatus(*this, name, current, controller);
    controllers.push_back(controller);
  }
  return true;
}

bool qexNvmeController::discoverPhysicalDiskInventory(std::vector<qexNVMeDiskInfo>& drives,
                                                      const std::vector<std::string>& names) {
  std::vector<qexStorageControllerInfo> unused;
  std::vector<qexNVMeDiskInfo> current;
  qexNvmeInventoryManager::getInstance()->getInventory(unused, current);
  for (const std::string& name : names) {
    if (stopRequested.load()) {
      QEX_LOG_DEBUG(kTag, "%s",
                    "NVMe RM shutdown notification received while fetching drive inventory information of NVMe "
                    "cards");
      return false;
    }
    auto it = adapterMap.find(name);
    // Only this name is skipped: with two names and facts for one, the pass adds one drive and
    // still returns true.
    if (it == adapterMap.end()) {
      QEX_LOG_DEBUG(kTag, "No adapter facts for %s: no drive record", name.c_str());
      continue;
    }
    QEX_LOG_DEBUG(kTag, "Fetching drive inventory details for %s", name.c_str());
    qexNVMeDiskInfo drive;
    drive.setDeviceName(name);
    setPhysicalDiskProperties(*it->second, drive);
    setSmartStatus(*this, name, current, drive);
    drives.push_back(drive);
  }
  // Drops the facts after a complete pass, so an adapter that has gone leaves no entry behind for
  // the next build.
  adapterMap.clear();
  return true;
}

void qexNvmeController::getNvmeProperties(const std::string& name, NVMeControllerInfo& record) {
  // ESXi's values go in first, as the I/O-matrix step works on the record they have filled.
  esxi.fetchNvmeProperties(name, record);
  ioMatrixInterface->supplementAdditionalNvmeProperties(record);
}

void qexNvmeController::setControllerProperties(NVMeControllerInfo& record, qexStorageControllerInfo& controller) {
  controller.setModel(record.model);
  controller.setSerialNumber(record.serialNumber);
  controller.setPartNumber(record.partNumber);
  controller.setFirmwareVersion(record.firmwareVersion);
  controller.setManufacturer(record.manufacturer);
  controller.setProtocol(record.getProtocolName());
  controller.setDescription(record.description);
  // An empty location becomes sixteen F's, here and in the drive record, so the field is not left
  // blank.
  controller.setPhysicalLocation(record.physicalLocation.empty() ? "FFFFFFFFFFFFFFFF" : record.physicalLocation);
}

void qexNvmeController::setPhysicalDiskProperties(NVMeControllerInfo& record, qexNVMeDiskInfo& drive) {
  drive.setSerialNumber(record.serialNumber);
  drive.setPartNumber(record.partNumber);
  drive.setModel(record.getModelNumber());
  drive.setCapacityBytes(record.getCapacityBytes());
  drive.setProtocol(record.getProtocolName());
  drive.setManufacturer(record.manufacturer);
  drive.setMediaType(record.getMediaType());
  drive.setRevision(record.firmwareVersion);
  int64_t detected = record.getCapacityBytesDetected();
  // A negative count is stored as 0; cast directly, -1 would become 18446744073709551615.
  drive.setCapacityBytesDetected(detected < 0 ? 0 : static_cast<uint64_t>(detected));
  drive.setSlot(static_cast<int32_t>(record.pcieProperty));
  // The qualifier selects the OEM block's location, the one its JSON reports.
  drive.qexNVMeOemInfo::setPhysicalLocation(record.physicalLocation.empty() ? "FFFFFFFFFFFFFFFF"
                                                                            : record.physicalLocation);
}

bool qexNvmeController::fetchNVMeHealthInfo(const std::string& name, qexNvmeSmartInfo& reading) {
  return esxi.getNvmeSmartLogInfo(name, reading);
}

// Sets the flag and returns at once, without waiting for a running pass to end.
void qexNvmeController::notifyNvmeRMStop() { stopRequested.store(true); }
