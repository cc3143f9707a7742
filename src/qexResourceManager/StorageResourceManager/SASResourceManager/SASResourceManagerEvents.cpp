// Storage events leave through here with the storage module's identity; the
// request server's injected storage test events are built here too.
#include "SASResourceManager.h"

#include "IqexStorageControllerFactory.h"
#include "qexEventHandler.h"
#include "qexRegistryManager.h"
#include "qexUtils.h"

namespace {

const char* const kModule = "SASHBA";
const char* const kNotAvailable = "NotAvailable";
const char* const kInjected = "Injected Event";

// The PCI description of a sample controller on the running platform family.
std::string sampleDescription(const std::string& pci, const std::string& firstLayoutGeoID,
                              const std::string& secondLayoutGeoID) {
  // With the family PLATFORMID00001, sampleControllerA's arguments give "PCI 0000:00:17.0
  // r001u01p0i00"; the two other known families give the same text ending in "r001i01s00". On an
  // unknown family the sample controller has an empty description, but its event is still built.
  std::string family = qexUtils::getPlatformFamily();
  if (family == "PLATFORMID00001") return "PCI " + pci + " " + firstLayoutGeoID;
  if (family == "PLATFORMID00002" || family == "PLATFORMID00003") return "PCI " + pci + " " + secondLayoutGeoID;
  return "";
}

// Sets no serial number, unlike sampleControllerB, so that field keeps whatever a new record
// starts with.
std::unique_ptr<qexInventoryBase> sampleControllerA(const std::string& location) {
  auto c = std::make_unique<qexStorageControllerInfo>();
  c->setModel("Intel C600/X79 series chipset SATA RAID Controller");
  c->setFirmwareVersion("5.0.0.1139");
  c->setProtocol("SAS/SATA");
  c->setManufacturer("Intel Corporation");
  c->setPhysicalLocation(location);
  c->setDescription(sampleDescription("0000:00:17.0", "r001u01p0i00", "r001i01s00"));
  c->setEventInfoString(kInjected);
  return c;
}

std::unique_ptr<qexInventoryBase> sampleControllerB(const std::string& location) {
  auto c = std::make_unique<qexStorageControllerInfo>();
  c->setModel("Adaptec SmartRAID 3154-24i Controller");
  c->setSerialNumber("9A48G300DD7");
  c->setFirmwareVersion("1.98-0");
  c->setProtocol("SAS/SATA");
  c->setPhysicalLocation(location);
  c->setDescription(sampleDescription("0000:24:00.0", "r001u01p0i03", "r001i01s03"));
  c->setEventInfoString(kInjected);
  return c;
}

std::unique_ptr<qexInventoryBase> sampleDrive(const std::string& location) {
  auto d = std::make_unique<qexDiskInfo>();
  d->setSlot("2");
  d->setPhysicalLocation(location);
  d->setSerialNumber("9XG3EKS5");
  d->setModel("ST91000640NS");
  d->setCapacityBytes(1000204886016ull);
  d->setProtocol("SAS/SATA");
  d->setManufacturer("VQ");
  d->setMediaType("HDD");
  d->setRevision("SN03");
  d->setEventInfoString(kInjected);
  return d;
}

std::unique_ptr<qexInventoryBase> sampleVolume(const std::string& location) {
  auto v = std::make_unique<qexLogicalDiskInfo>();
  v->setDeviceName("/dev/sde");
  // A volume record takes the caller's location as that of its host controller, where the
  // controller and drive samples take it as their own.
  v->setHostControllerPhysicalLocation(location);
  v->setDurableName("600605B00C70BA40220AE7772BABEEB3");
  v->setRAIDLevel("RAID1");
  v->setCapacityBytes(999653638144ull);
  // Same serial number as in sampleDrive, so the sample volume names the sample drive as its
  // member.
  std::string member = "9XG3EKS5";
  v->addPhysicalDisk(member);
  v->setEventInfoString(kInjected);
  return v;
}

// The switch decides which event numbers can be injected: a number without a case yields null,
// which buildTestEvent and generateTestEvent pass on as "no such test event". A new test event
// needs its number added here.
std::unique_ptr<qexInventoryBase> sampleFor(int eventID, const std::string& location) {
  switch (eventID) {
    case 397:
    case 398: return sampleControllerA(location);
    case 538:
    case 539:
    case 540: return sampleDrive(location);
    case 681:
    case 683:
    case 1385:
    case 1387:
    case 1388: return sampleVolume(location);
    case 1179:
    case 1180:
    case 1181:
    case 1182:
    case 1183: return sampleControllerB(location);
    default: return nullptr;
  }
}

}  // namespace

// The record is turned into the event's variable data, and the time is taken, during this call; a
// caller must therefore bring the record up to date before raising the event.
void SASResourceManager::generateEvent(int eventID, std::string physicalLocation, bool isServiceEvent,
                                       qexInventoryBase& record) {
  qexEvent event(eventID, physicalLocation, kModule, isServiceEvent, qexUtils::getTime(), kNotAvailable,
                 record.getVariableData(), "QEX");
  qexEventHandler::generateEvent(event);
}

// For events without a physical location: it uses the shorter qexEvent constructor, which takes
// neither a location nor the "NotAvailable" text.
void SASResourceManager::generateEvent(int eventID, bool isServiceEvent, qexInventoryBase& record) {
  qexEvent event(eventID, kModule, isServiceEvent, qexUtils::getTime(), record.getVariableData(), "QEX");
  qexEventHandler::generateEvent(event);
}

// Builds the event without raising it. It differs from a real one in its last argument, "QEX-CLI"
// instead of "QEX", and in the injected text that the sample carries.
std::unique_ptr<qexEvent> SASResourceManager::buildTestEvent(int eventID, std::string physicalLocation,
                                                            bool isServiceEvent) {
  std::unique_ptr<qexInventoryBase> sample = sampleFor(eventID, physicalLocation);
  if (!sample) return nullptr;
  return std::make_unique<qexEvent>(eventID, physicalLocation, kModule, isServiceEvent, qexUtils::getTime(),
                                    kNotAvailable, sample->getVariableData(), "QEX-CLI");
}

// A number without a sample returns before the event handler is reached, so an empty result means
// nothing was raised; otherwise the handler's own outcome is returned.
std::optional<qexEventOutcome> SASResourceManager::generateTestEvent(int eventID, std::string physicalLocation,
                                                                     bool isServiceEvent) {
  std::unique_ptr<qexEvent> event = buildTestEvent(eventID, physicalLocation, isServiceEvent);
  if (!event) return std::nullopt;
  return qexEventHandler::generateEvent(*event);
}

// Asks the registered factories in list order and stops at the first match; with no factory
// registered the answer is false.
bool SASResourceManager::isControllerModelSupported(uint32_t chipsetID, uint32_t boardID) {
  std::vector<IqexStorageControllerFactory*>& list = qexRegistryManager<IqexStorageControllerFactory*>::_registryList();
  for (size_t i = 0; i < list.size(); ++i) {
    // A board ID of 0 in a supported pair is a wildcard: {0x10, 0} accepts chipset 0x10 with any
    // board, while {0x10, 5} accepts it with board 5 alone.
    for (const std::pair<uint32_t, uint32_t>& model : list[i]->getSupportedControllerModels())
      if (model.first == chipsetID && (model.second == 0 || model.second == boardID)) return true;
  }
  return false;
}
