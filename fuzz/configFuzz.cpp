// The configuration document: any bytes as vital/qex.conf, every setting read.
#include <cstddef>
#include <cstdint>

#include "fuzzHost.h"
#include "qexConfig.h"

// The getters' results are dropped: an input counts as a finding only when reading the file or a
// setting crashes, hangs or trips a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = "/tmp/fuzz-qex.conf";
  // Without this return, a failed write could leave an earlier input's text to be read as this
  // one's.
  if (!qexFuzz::writeFile(file, data, size)) return 0;
  // A local object, not getInstance(), so each input gets its own construction.
  qexConfig config(qexHostRoot::path(file));
  // Nine ids, starting below zero.
  for (int id = -1; id <= 7; ++id) config.isResourceEnabled(id);
  for (const char* name : {"SAS", "NVMe", "Ethernet", "FC", "GPU", "Host", "nothing"})
    config.getrefreshInterval(name);
  config.getInventoryPushIntervalSettings();
  config.getDoorBellSleepInterval();
  config.getInventoryQueryInterval();
  config.getDebugLogSettings();
  config.isUnhandledExceptionStackCaptureEnabled();
  config.isForwardAllMegaRAIDCriticalOrHigherEventsEnabled();
  config.isForwardAllSmartRAIDDegradedOrHigherEventsEnabled();
  config.isRMStatisticsLoggingEnabled();
  config.getQEXLoggingLevel();
  config.getQEXLogFileLocation();
  config.getQEXDebugLogFileLocation();
  config.getTestEventSettings();
  config.getUnhandledExceptionToSimulate();
  config.getMicrochipEventQueueIndex();
  config.getHealthMonitorFlags();
  config.getSendTestEventSettings("SAS");
  // Static: asked of the class, not of the local config.
  qexConfig::isDefaultSettingsApplied();
  return 0;
}
