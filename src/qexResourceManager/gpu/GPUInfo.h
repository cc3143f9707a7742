// Record of one GPU: the PCIe base fields, the processor facts of the
// inventory's "Processors" element, and its own JSON rendering (status
// included). The I/O-matrix supplement keys on the four PCI identity texts
// and sets its model and part number. Held and copied by value.
#ifndef QEX_GPU_INFO_H
#define QEX_GPU_INFO_H

#include <json/json.h>

#include <cstdint>
#include <string>

#include "PCIeDevice.h"

class GPUInfo : public PCIeDevice {
 public:
  GPUInfo();

  std::string getDeviceClass() override;
  virtual void setBasicProperties(std::string serial, std::string maker, int32_t cores, uint32_t speedMHZ,
                                  std::string name, std::string instructions, std::string type,
                                  std::string architecture);
  virtual Json::Value getGPUInstanceInfoJson();

  std::string getInterfaceName() const { return interfaceName; }
  std::string getInstructionSet() const { return instructionSet; }
  std::string getProcessorType() const { return processorType; }
  std::string getProcessorArchitecture() const { return processorArchitecture; }
  int32_t getTotalCores() const { return totalCores; }
  uint32_t getMaxSpeedMHZ() const { return maxSpeedMHZ; }

  std::string interfaceName;
  std::string instructionSet;
  std::string processorType;
  std::string processorArchitecture;
  int32_t totalCores = 0;
  uint32_t maxSpeedMHZ = 0;
};

#endif
