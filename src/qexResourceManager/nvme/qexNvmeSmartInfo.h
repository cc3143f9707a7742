// One reading of an NVMe adapter's SMART / health log: the five
// critical-warning flags, two counters, and the state and health derived
// from them. Plain data.
#ifndef QEX_NVME_SMART_INFO_H
#define QEX_NVME_SMART_INFO_H

#include <cstdint>
#include <string>

#include "qexResourceStatus.h"

struct qexNvmeHealthStatus {
  std::string serialNumber;
  QEX_RESOURCE_STATE state = QEX_STATE_UNKNOWN;
  QEX_RESOURCE_HEALTH health = QEX_HEALTH_UNKNOWN;
};

struct qexNvmeSmartInfo {
  std::string serialNumber;
  bool availableSpareBelowThreshold = false;  // critical warning 0x1
  bool temperatureWarning = false;            // 0x2
  bool reliabilityDegraded = false;           // 0x4
  bool readOnlyMode = false;                  // 0x8
  bool volatileMemoryBackupFailed = false;    // 0x10
  int64_t powerOnHours = 0;
  int64_t percentageUsed = 0;
  qexNvmeHealthStatus status;
};

// Whether two serial numbers name the same NVMe device: the serial number
// ties a reading to its records and a record to its last status. An empty
// one was not read and ties nothing, not even to another empty one.
inline bool qexNvmeSameSerial(const std::string& one, const std::string& other) {
  return !one.empty() && one == other;
}

#endif
