// qexExecutive: the resident daemon. It brings the core library's services
// up in a fixed order, parks the main thread until a stop signal and takes
// the services down again in a fixed order. The start and every stop are
// reported to the RMC (events 434 and 435).
#include <malloc.h>
#include <poll.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "IPMIUtils.h"
#include "QEXServer.h"
#include "ioCardsData.h"
#include "platformCheck.h"
#include "qexConfig.h"
#include "qexCrashReport.h"
#include "qexEvent.h"
#include "qexEventHandler.h"
#include "qexHostRoot.h"
#include "qexIPMIDBService.h"
#include "qexJobManager.h"
#include "qexJsonAggregator.h"
#include "qexLog.h"
#include "qexSignalHandlers.h"
#include "qexStopNotice.h"
#include "qexSystemInterfaceFactory.h"
#include "qexUtils.h"

namespace {

const char kTag[] = "QEX_EXEC";
const char kVersion[] = "3.7.0.1";
const char kRefusedPlatform[] = "PLATFORMID00004";

// One of the daemon's own events: 434 at start, 435 at stop.
void sendDaemonEvent(int number) {
  qexEvent event(number, "NotApplicable", "QEXExec", false, qexUtils::getTime(), "Not available", "QEX");
  qexEventHandler::generateEvent(event);
}

// The daemon's threads mostly wait, and none of them allocates much: one
// malloc arena for them all keeps an idle daemon's memory small (glibc would
// give each thread that allocates at the same time as another one of its own).
void boundMallocArenas() { mallopt(M_ARENA_MAX, 1); }

void syslogError(const char* text) {
  openlog("qex", 0, LOG_USER);
  syslog(LOG_ERR, "%s", text);
  closelog();
}

void announceStartup() {
  const std::string version = std::string("Version-") + kVersion;
  QEX_LOG_ALWAYS(kTag, "[%ld] *** Started Quexal (QEX) - %s ***", static_cast<long>(getpid()), version.c_str());
  ipmi::IPMIUtils ipmiChannel;
  if (!ipmiChannel.isIpmiChannelInitialized()) {
    QEX_LOG_ERROR(kTag, "%s", "Error occurred in initializing the IPMI channel - QEX Exiting.");
    QEX_LOG_ERROR(kTag, "%s",
                  "Kindly check if IPMI BT is enabled/disabled on the RMC. If needed, enable IPMI BT and restart QEX "
                  "service.");
    std::exit(1);
  }
  QEX_LOG_INFO(kTag, "%s", "IPMI channel is successfully initialised.");
  sendDaemonEvent(434);
  const auto defaults = qexConfig::isDefaultSettingsApplied();
  if (defaults.second) {
    const std::string file = qexHostRoot::unroot(platformCheck::getDirectoryPath() + "/vital/qex.conf");
    QEX_LOG_WARNING(kTag, "An error occurred in reading the configuration file %s. Resorting to default settings.",
                    file.c_str());
    QEX_LOG_WARNING(kTag, "Failed to parse/read QEX Configuration file with error - %s", defaults.first.c_str());
  }
  for (const std::string& warning : qexConfig::getReadWarnings()) QEX_LOG_WARNING(kTag, "%s", warning.c_str());
}

void notifyShutdown() {
  QEX_LOG_INFO(kTag, "%s", "QEXExecutive received shutdown notification. Stopping...");
  sendDaemonEvent(435);
}

[[noreturn]] inline void stopOnFatalError(const char* reason) {
  notifyShutdown();
  syslogError(reason);
  syslogError("Please check QEX.log for more details.");
  std::exit(1);
}

// What the start-up got to launch; the shutdown stops just that.
struct Launched {
  qexOSInterface* osInterface = nullptr;
  bool services = false;  // the push thread, the door bell and the request server
};

// A stop during the start-up ends it at once: the steps still to come are
// skipped.
bool stopping() {
  if (!qexStopNotice::raised()) return false;
  QEX_LOG_INFO(kTag, "%s", "Stop received during start-up: the rest of the start-up is skipped.");
  return true;
}

// The start-up after the start event, up to the launch of the managers; false
// when the stop came first.
bool prepareHost(Launched& launched) {
  qexUtils::initializeSMBIOS();
  if (qexUtils::getPlatformFamily() == kRefusedPlatform) {
    QEX_LOG_ERROR(kTag, "%s", "This version of QEX is not supported on this server model. Stopping QEX service!");
    stopOnFatalError("Stopping QEX.");
  }
  if (stopping()) return false;
  launched.osInterface = qexSystemInterfaceFactory::getSystemInterface();
  launched.osInterface->Initialize();
  if (launched.osInterface->populateHardwarePCIDetails() == -1) {
    QEX_LOG_ERROR(kTag, "Error occured in populating the hardware pci list, Error = %d", errno);
  }
  if (stopping()) return false;
  qexUtils::initGeoIDMap();
  if (ioCardsData::getInstance()->loadAndPopulateIOMatrixFromCSV() == -1) {
    QEX_LOG_ERROR(kTag, "%s", "Failed to load the I/O matrix database from data file! Sending signal to stop QEX.");
    QEX_LOG_ALWAYS(kTag, "%s", "Try re-installing QEX.");
    stopOnFatalError("Failed to load I/O matrix database.");
  }
  if (stopping()) return false;
  qexUtils::updateAndFetchIPAddresses();
  return !stopping();
}

void startUp(Launched& launched) {
  if (!prepareHost(launched)) {
    // The host manager keeps the start/stop record and tells the boot
    // events, stop or no stop.
    qexJobManager::getInstance()->startHostResourceManager();
    return;
  }
  QEX_LOG_INFO(kTag, "%s", "initializing resourcemanager");
  qexJobManager::getInstance()->startResourceManagers();
  if (stopping()) return;
  qexJsonAggregator::getInstance()->sendInventory(false);
  qexIPMIDBService::getInstance()->startqexIPMIDBService();
  qexJobManager::getInstance()->startQEXServer();
  launched.services = true;
}

void installStopHandlers() {
  const int stopSignals[] = {SIGTERM, SIGINT, SIGPIPE};
  installSignalHandler(onStopSignal, stopSignals, 3, 0);
  const int ignoredSignals[] = {SIGHUP};
  installSignalHandler(onIgnoredSignal, ignoredSignals, 1, 0);
}

// Parks the main thread until the stop: it wakes at once for the stop's
// notice, and once a second to log the signals that came.
void waitForStopSignal() {
  QEX_LOG_DEBUG(kTag, "%s", "QEX ready. Waiting for a SIGTERM or SIGINT");
  struct pollfd notice = {qexStopNotice::descriptor(), POLLIN, 0};
  while (!stopRequested.load()) {
    logReceivedSignals();
    if (notice.fd >= 0)
      ::poll(&notice, 1, 1000);
    else
      sleep(1);
  }
  logReceivedSignals();
  QEX_LOG_DEBUG(kTag, "%s", "Received signal to stop QEX");
}

void shutDown(const Launched& launched) {
  QEX_LOG_DEBUG(kTag, "%s", "Sending order to various modules to terminate.");
  // Whatever waits for the transport looks at the stop now: from here on
  // the stop's sending time bounds every RMC exchange.
  ipmi::IPMIUtils::wakeWaiters();
  if (launched.services) {
    // From here on the request server carries out no request.
    QEXServer::beginStop();
    qexIPMIDBService::getInstance()->stopqexIPMIDBService();
    qexJsonAggregator::getInstance()->stopqexJsonAggregator();
  }
  qexJobManager::getInstance()->stopResourceManagers();
  if (launched.osInterface != nullptr) launched.osInterface->UnInitialize();
  if (launched.services) qexJobManager::getInstance()->stopQEXServer();
  notifyShutdown();
}

}  // namespace

int main() {
  // A stop asked for while the daemon starts is kept: the start-up ends at
  // the next step, and the signal must not end the process.
  installStopHandlers();
  boundMallocArenas();
  platformCheck::setDirectoryPath();
  CoreLogging::Logger::loggerInit();
  if (qexConfig::getInstance()->isUnhandledExceptionStackCaptureEnabled()) installCrashHandler();
  announceStartup();

  Launched launched;
  startUp(launched);
  if (!qexStopNotice::raised()) waitForStopSignal();
  else logReceivedSignals();
  shutDown(launched);
  return 0;
}
