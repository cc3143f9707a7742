// Resource classes and their names. The same numbers select the resource
// managers (0 to 5 only) and the configuration's class names.
#ifndef QEX_MODULE_NAME_MAP_H
#define QEX_MODULE_NAME_MAP_H

#include <map>

enum MODULE_NAME {
  MODULE_FIBRE_CHANNEL_DEVICES = 0,
  MODULE_HOST_OS_INFO = 1,
  MODULE_STORAGE_CONTROLLERS = 2,
  MODULE_ETHERNET_DEVICES = 3,
  MODULE_NVME_CONTROLLERS = 4,
  MODULE_GPU_DEVICES = 5,
  MODULE_INFINIBAND_DEVICES = 6,
  MODULE_TRUSTED_PLATFORM_MODULE = 7,
  MODULE_PROCESSOR_TELEMETRY = 100,
  MODULE_MEMORY_TELEMETRY = 101,
  MODULE_NETWORK_TELEMETRY = 102,
  MODULE_STORAGE_TELEMETRY = 103,
  MODULE_FILE_SERVICE_TELEMETRY = 104,
  MODULE_NUMASTAT_TELEMETRY = 105,
  MODULE_NVDIMM_TELEMETRY = 106,
};

// Highest identifier that has a resource manager.
constexpr int kLastResourceManagerId = MODULE_GPU_DEVICES;

using qexModuleNameMapType = std::map<MODULE_NAME, const char*>;

// Every unit that includes this header builds its own copy of the map when
// the library is loaded.
static const qexModuleNameMapType qexModuleNameMap = {
    {MODULE_FIBRE_CHANNEL_DEVICES, "FibreChannelDevices"},
    {MODULE_HOST_OS_INFO, "HostOSInfo"},
    {MODULE_STORAGE_CONTROLLERS, "StorageControllers"},
    {MODULE_ETHERNET_DEVICES, "EthernetDevices"},
    {MODULE_NVME_CONTROLLERS, "NVMeControllers"},
    {MODULE_GPU_DEVICES, "GPUDevices"},
    {MODULE_INFINIBAND_DEVICES, "InfiniBandDevices"},
    {MODULE_TRUSTED_PLATFORM_MODULE, "TrustedPlatformModule"},
    {MODULE_PROCESSOR_TELEMETRY, "ProcessorTelemetry"},
    {MODULE_MEMORY_TELEMETRY, "MemoryTelemetry"},
    {MODULE_NETWORK_TELEMETRY, "NetworkTelemetry"},
    {MODULE_STORAGE_TELEMETRY, "StorageTelemetry"},
    {MODULE_FILE_SERVICE_TELEMETRY, "FileServiceTelemetry"},
    {MODULE_NUMASTAT_TELEMETRY, "NumastatTelemetry"},
    {MODULE_NVDIMM_TELEMETRY, "NvdimmTelemetry"},
};

#endif
