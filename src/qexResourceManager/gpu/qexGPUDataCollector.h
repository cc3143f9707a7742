// Gathers the GPU inventory in one pass through the vendor binding and
// completes each record from the I/O matrix. Runs on the GPU manager's
// thread only; the manager can tell it to stop between two GPUs.
#ifndef QEX_GPU_DATA_COLLECTOR_H
#define QEX_GPU_DATA_COLLECTOR_H

#include <memory>
#include <vector>

#include "IqexGPUDataCollector.h"
#include "qexGPUIOMatrixInterface.h"
#include "qexGPUVendorInterface.h"

class qexGPUDataCollector final : public IqexGPUDataCollector {
 public:
  qexGPUDataCollector();
  // Takes the vendor binding to drive (tests hand in one of their own).
  explicit qexGPUDataCollector(std::unique_ptr<qexGPUVendorInterface> vendor);
  ~qexGPUDataCollector();

  void discoverGPUInventory(std::vector<GPUInfo>& list) override;
  // 0 all GPUs gathered, 1 the vendor library did not start, 2 no GPU, 3 stopped.
  int discoverNVidiaGPUInventory(std::vector<GPUInfo>& list);
  void notifyGPURMStop();

 private:
  std::unique_ptr<qexGPUIOMatrixInterface> m_ioMatrix;
  std::unique_ptr<qexGPUVendorInterface> m_vendor;
  bool m_stop = false;
};

#endif
