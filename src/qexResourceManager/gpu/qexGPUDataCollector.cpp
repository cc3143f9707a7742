/*
 * Drives a vendor binding and the I/O matrix through one inventory pass. The pass starts the
 * library, gets the GPU instance texts, then builds one record per instance and appends it to the
 * caller's list. The inner method reports how the pass ended as a code, which discoverGPUInventory
 * turns into a log line only, so its caller sees nothing but the list.
 */
#include "qexGPUDataCollector.h"

#include <string>

#include "qexGPUNVidiaInterface.h"
#include "qexLog.h"

namespace {
const char* const kTag = "GPU_DATA_COLLECTOR";
}

qexGPUDataCollector::qexGPUDataCollector() : qexGPUDataCollector(std::make_unique<qexGPUNVidiaInterface>()) {}

qexGPUDataCollector::qexGPUDataCollector(std::unique_ptr<qexGPUVendorInterface> vendor)
    : m_ioMatrix(std::make_unique<qexGPUIOMatrixInterface>()), m_vendor(std::move(vendor)) {}

// The vendor binding goes first: its destructor shuts the library down.
qexGPUDataCollector::~qexGPUDataCollector() {
  m_vendor.reset();
  m_ioMatrix.reset();
}

// Nothing here resets the flag, so each later pass that finds a GPU also ends with code 3.
void qexGPUDataCollector::notifyGPURMStop() { m_stop = true; }

int qexGPUDataCollector::discoverNVidiaGPUInventory(std::vector<GPUInfo>& list) {
  QEX_LOG_DEBUG(kTag, "Inside discoverNVidiaGPUInventory().");
  // Code 1 covers more than an absent library: the NVIDIA binding also returns false when an entry
  // point is missing or nvmlInit fails.
  if (!m_vendor->initVendorLibrary()) return 1;
  std::vector<std::string> names;
  m_vendor->populateGPUInstances(names);
  // A failed count query ends here too, since the binding then lists no instances.
  if (names.empty()) return 2;
  for (const std::string& name : names) {
    // Checked before each GPU, so a GPU already begun is finished and the records appended so far
    // stay in the list.
    if (m_stop) {
      QEX_LOG_DEBUG(kTag,
                    "GPU RM shutdown notification received while fetching inventory information for GPU instances.");
      return 3;
    }
    QEX_LOG_DEBUG(kTag, "Fetching GPU instance inventory details for GPU: [%s].", name.c_str());
    GPUInfo record;
    m_vendor->fetchGPUProperties(name, record);
    m_ioMatrix->supplementAdditionalGPUProperties(record);
    m_vendor->discoverGPUStatusInfo(name, record);
    list.push_back(record);
  }
  return 0;
}

void qexGPUDataCollector::discoverGPUInventory(std::vector<GPUInfo>& list) {
  QEX_LOG_DEBUG(kTag, "Inside discoverGPUInventory().");
  int result = discoverNVidiaGPUInventory(list);
  switch (result) {
    case 0: QEX_LOG_DEBUG(kTag, "Successfully gathered NVIDIA GPU inventory!"); break;
    case 1: QEX_LOG_DEBUG(kTag, "NVidia drivers not installed."); break;
    case 2: QEX_LOG_DEBUG(kTag, "Zero NVIDIA GPU Devices found."); break;
    case 3: QEX_LOG_DEBUG(kTag, "Stop signal received from GPU RM."); break;
    default: QEX_LOG_DEBUG(kTag, "Unknown return value!, ret = [%d].", result); break;
  }
}
