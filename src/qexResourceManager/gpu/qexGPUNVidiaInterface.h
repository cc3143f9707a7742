// Binding of the NVIDIA management library ("libnvidia-ml.so"), opened at
// run time by bare name, so a host without the driver simply has no GPUs.
// Nine entry points are used; everything the library writes is read within
// the buffer or record the binding handed it. No lock: its one owner, the GPU
// collector, calls it from one thread.
#ifndef QEX_GPU_NVIDIA_INTERFACE_H
#define QEX_GPU_NVIDIA_INTERFACE_H

#include <cstdint>
#include <string>
#include <vector>

#include "qexGPUVendorInterface.h"
#include "qexNvmlTypes.h"

class qexGPUNVidiaInterface : public qexGPUVendorInterface {
 public:
  // The most GPUs one host is taken to carry; a larger count lists these.
  static constexpr uint32_t kMaxGPUs = 64;

  // libName is the library file the loader looks for ("libnvidia-ml.so").
  explicit qexGPUNVidiaInterface(std::string libName = "libnvidia-ml.so");
  ~qexGPUNVidiaInterface() override;
  qexGPUNVidiaInterface(const qexGPUNVidiaInterface&) = delete;
  qexGPUNVidiaInterface& operator=(const qexGPUNVidiaInterface&) = delete;

  void populateGPUInstances(std::vector<std::string>& instances) override;
  bool fetchGPUProperties(std::string instance, GPUInfo& info) override;
  bool discoverGPUStatusInfo(std::string instance, GPUInfo& info) override;
  bool initVendorLibrary() override;

  bool getNVMLFunctionPointers();
  void shutDownNVML();
  void getDeviceCount(uint32_t& count);
  void getPciBusId(nvmlDevice_t device, std::string& busId);
  void getSerialNumber(nvmlDevice_t device, std::string& serial);
  void getDeviceName(nvmlDevice_t device, std::string& name);
  void getMaxSpeedMHZ(nvmlDevice_t device, uint32_t& mhz);
  bool getGPUPCIeProperties(std::string pciAddress, std::string& description, std::string& physicalLocation);
  bool populatePCIIDs(std::string pciAddress, GPUInfo& info);

 private:
  // dlsym into slot; a failed lookup leaves the slot null.
  template <typename Fn>
  bool lookup(const char* name, Fn& slot);
  // The library's text for a result code, "Unknown error" when it has none.
  std::string errorText(nvmlReturn_t code) const;

  void* _libHandle = nullptr;
  bool _libInitialized = false;
  bool _libLoadErrorReported = false;
  nvmlInit_fn nvmlInitPtr = nullptr;
  nvmlDeviceGetCount_fn nvmlDeviceGetCountPtr = nullptr;
  nvmlDeviceGetPciInfo_fn nvmlDeviceGetPciInfoPtr = nullptr;
  nvmlDeviceGetHandleByIndex_fn nvmlDeviceGetHandleByIndexPtr = nullptr;
  nvmlDeviceGetName_fn nvmlDeviceGetNamePtr = nullptr;
  nvmlDeviceGetSerial_fn nvmlDeviceGetSerialPtr = nullptr;
  nvmlDeviceGetMaxClockInfo_fn nvmlDeviceGetMaxClockInfoPtr = nullptr;
  nvmlShutdown_fn nvmlShutdownPtr = nullptr;
  nvmlErrorString_fn nvmlErrorStringPtr = nullptr;
  std::string _libName;
};

#endif
