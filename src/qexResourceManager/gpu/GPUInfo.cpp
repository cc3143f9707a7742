/*
 * Fills the processor fields of a GPU record and renders the record as JSON. Data arrives in part
 * through setBasicProperties and in part by direct writes to the public fields, so rendering
 * belongs after both.
 */
#include "GPUInfo.h"

#include "qexResourceStatus.h"

namespace {

// Names of the status tables; a value outside a table reads "Unknown".
const char* stateName(QEX_RESOURCE_STATE state) {
  return state < QEX_RESOURCE_STATE_COUNT ? qexResourceStateMap[state] : qexResourceStateMap[0];
}
const char* healthName(QEX_RESOURCE_HEALTH health) {
  return health < QEX_RESOURCE_HEALTH_COUNT ? qexResourceHealthMap[health] : qexResourceHealthMap[0];
}

}  // namespace

// A record that was never filled has no form factor; the binding sets -1.
GPUInfo::GPUInfo() { formFactor = -1; }

std::string GPUInfo::getDeviceClass() { return "GPU"; }

// Sets only these eight values; status, model, part number, location and description keep what
// they had. The texts are taken by value and moved, which saves a second copy.
void GPUInfo::setBasicProperties(std::string serial, std::string maker, int32_t cores, uint32_t speedMHZ,
                                 std::string name, std::string instructions, std::string type,
                                 std::string architecture) {
  serialNumber = std::move(serial);
  manufacturer = std::move(maker);
  totalCores = cores;
  maxSpeedMHZ = speedMHZ;
  interfaceName = std::move(name);
  instructionSet = std::move(instructions);
  processorType = std::move(type);
  processorArchitecture = std::move(architecture);
}

// Writes every key even when its text is empty, so readers find a fixed shape. The processor
// architecture is held in the record but not rendered.
Json::Value GPUInfo::getGPUInstanceInfoJson() {
  Json::Value item(Json::objectValue);
  item["TotalCores"] = Json::Int(totalCores);
  item["MaxSpeedMHZ"] = Json::UInt(maxSpeedMHZ);
  item["ProcessorType"] = processorType;
  item["Manufacturer"] = manufacturer;
  item["InstructionSet"] = instructionSet;
  item["Model"] = model;
  Json::Value st(Json::objectValue);
  st["State"] = stateName(status.state);
  st["Health"] = healthName(status.health);
  item["Status"] = st;
  Json::Value oem(Json::objectValue);
  oem["PhysicalLocation"] = physicalLocation;
  oem["SerialNumber"] = serialNumber;
  oem["PartNumber"] = partNumber;
  oem["Description"] = description;
  item["Oem"] = oem;
  item["Name"] = interfaceName;
  return item;
}
