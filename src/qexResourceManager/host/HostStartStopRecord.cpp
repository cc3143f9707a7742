// HostResourceManager: the start/stop time file and the host boot events.
#include <sys/sysinfo.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "HostResourceManager.h"
#include "qexBootEventRule.h"
#include "qexLog.h"
#include "qexStartStopFile.h"
#include "qexUtils.h"

namespace {
const char* const TAG = "HOST_RM";
const int BOOT_LOGIC_DELAY_SECONDS = 20;
}  // namespace

void HostResourceManager::qexStartUpFileOperations(QEXOperation op) {
  if (op == START) {
    QEX_LOG_DEBUG(TAG, "During start");
    currentStartTime = time(nullptr);
    long bootTime = static_cast<long>(currentStartTime) - 1;
    struct sysinfo info {};
    int result = sysinfo(&info);
    if (result == 0) {
      bootTime = static_cast<long>(currentStartTime) - info.uptime;
    } else {
      int err = errno;
      QEX_LOG_WARNING(TAG, "Unable to fetch system Up Time - %d, %d : %s", result, err, std::strerror(err));
    }
    qexUtils::setSystemCurrentBootTime(bootTime);
    if (qexStartStopFile::exists()) {
      qexStartStopFile::replaceLines("current_start", static_cast<long>(currentStartTime));
      return;
    }
    if (qexStartStopFile::writeLines({"current_start " + std::to_string(currentStartTime), "last_start 0",
                                      "last_stop 0"})) {
      QEX_LOG_DEBUG(TAG, "Successful in creating the file");
    } else {
      QEX_LOG_ERROR(TAG, "Error opening the qex startup file");
    }
    return;
  }
  QEX_LOG_DEBUG(TAG, "During stop");
  // A stop within the start's own second would record a stop equal to the
  // start, which tells nothing at the next boot: the stop is recorded no
  // earlier than one second after the start.
  const time_t stopTime = std::max(time(nullptr), currentStartTime + 1);
  qexStartStopFile::writeLines({"last_start " + std::to_string(currentStartTime),
                                "last_stop " + std::to_string(stopTime), "current_start 0"});
}

long HostResourceManager::readStartupValue(std::string key) { return qexStartStopFile::readValue(key); }

void HostResourceManager::genOSBootLogic() {
  // A stop cuts the wait short: the daemon's stop must not wait out the
  // boot delay. The boot logic then runs at once, so that the start/stop
  // file and the boot events stay what they would have been.
  QEX_LOG_INFO(TAG, "Boot events are checked in %d seconds.", BOOT_LOGIC_DELAY_SECONDS);
  {
    std::unique_lock<std::mutex> lock(cmutex);
    if (cond.wait_for(lock, std::chrono::seconds(BOOT_LOGIC_DELAY_SECONDS), [] { return stopHost.load(); })) {
      QEX_LOG_DEBUG(TAG, "Stop asked for during the boot delay; the boot logic runs now.");
    }
  }
  applyBootLogic();
}

void HostResourceManager::applyBootLogic() {
  const long boot = qexUtils::getSystemCurrentBootTime();
  const long lastStart = readStartupValue("last_start");
  const long lastStop = readStartupValue("last_stop");
  switch (qexDecideBootEvents(boot, lastStart, lastStop)) {
    case qexBootVerdict::GracefulReboot:
      QEX_LOG_DEBUG(TAG, "In gen OS boot logic.Last shutdown was graceful.");
      raiseHostEvent(359, "QEX");
      raiseHostEvent(356, "QEX");
      break;
    case qexBootVerdict::RestartAfterStop:
      QEX_LOG_DEBUG(TAG, "QEX crashed in current boot so do nothing in point 2");
      break;
    case qexBootVerdict::UngracefulReboot:
      QEX_LOG_DEBUG(TAG, "In gen OS boot logic.Last shutdown was not-graceful.");
      raiseHostEvent(360, "QEX");
      raiseHostEvent(356, "QEX");
      break;
    case qexBootVerdict::RestartAfterCrash:
      QEX_LOG_DEBUG(TAG, "QEX crashed in current boot so do nothing in point 3");
      break;
    case qexBootVerdict::NoHistory:
    case qexBootVerdict::SameTimes:
      break;
  }
  if (qexStartStopFile::exists()) {
    const long currentStart = readStartupValue("current_start");
    QEX_LOG_DEBUG(TAG,
                  "After sending OS boots events, we can set current_start to last_start otherwise it will happen "
                  "during QEX shutdown. And in case of crash it won't happen.");
    if (currentStart != 0) qexStartStopFile::replaceLines("last_start", currentStart);
  }
  qexUtils::synchronizePersistentStorage();
}
