// qexExecutive: the resident daemon. It brings the core library's services
// up in a fixed order, parks the main thread until a stop signal and takes
// the services down again in a fixed order. The start and every stop are
// reported to the RMC (events 434 and 435).
#include <malloc.h>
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

void launchResourceManagers() {
  QEX_LOG_INFO(kTag, "%s", "initializing resourcemanager");
  qexJobManager::getInstance()->startResourceManagers();
}

void launchInventoryAggregator() { qexJsonAggregator::getInstance()->sendInventory(false); }

void launchDoorBellService() { qexIPMIDBService::getInstance()->startqexIPMIDBService(); }

void launchRequestServer() { qexJobManager::getInstance()->startQEXServer(); }

void installStopHandlers() {
  const int stopSignals[] = {SIGTERM, SIGINT, SIGPIPE};
  installSignalHandler(onStopSignal, stopSignals, 3, 0);
  const int ignoredSignals[] = {SIGHUP};
  installSignalHandler(onIgnoredSignal, ignoredSignals, 1, 0);
}

void waitForStopSignal() {
  QEX_LOG_DEBUG(kTag, "%s", "QEX ready. Waiting for a SIGTERM or SIGINT");
  while (!stopRequested.load()) {
    logReceivedSignals();
    sleep(1);
  }
  logReceivedSignals();
  QEX_LOG_DEBUG(kTag, "%s", "Received signal to stop QEX");
}

}  // namespace

int main() {
  // A stop asked for while the daemon starts is kept and carried out as
  // soon as the start-up is done: the signal must not end the process.
  installStopHandlers();
  boundMallocArenas();
  platformCheck::setDirectoryPath();
  CoreLogging::Logger::loggerInit();
  if (qexConfig::getInstance()->isUnhandledExceptionStackCaptureEnabled()) installCrashHandler();
  announceStartup();

  qexUtils::initializeSMBIOS();
  if (qexUtils::getPlatformFamily() == kRefusedPlatform) {
    QEX_LOG_ERROR(kTag, "%s", "This version of QEX is not supported on this server model. Stopping QEX service!");
    stopOnFatalError("Stopping QEX.");
  }

  qexOSInterface* osInterface = qexSystemInterfaceFactory::getSystemInterface();
  osInterface->Initialize();
  if (osInterface->populateHardwarePCIDetails() == -1) {
    QEX_LOG_ERROR(kTag, "Error occured in populating the hardware pci list, Error = %d", errno);
  }
  qexUtils::initGeoIDMap();
  if (ioCardsData::getInstance()->loadAndPopulateIOMatrixFromCSV() == -1) {
    QEX_LOG_ERROR(kTag, "%s", "Failed to load the I/O matrix database from data file! Sending signal to stop QEX.");
    QEX_LOG_ALWAYS(kTag, "%s", "Try re-installing QEX.");
    stopOnFatalError("Failed to load I/O matrix database.");
  }
  qexUtils::updateAndFetchIPAddresses();

  launchResourceManagers();
  launchInventoryAggregator();
  launchDoorBellService();
  launchRequestServer();

  waitForStopSignal();

  QEX_LOG_DEBUG(kTag, "%s", "Sending order to various modules to terminate.");
  // From here on the request server carries out no request.
  QEXServer::beginStop();
  qexIPMIDBService::getInstance()->stopqexIPMIDBService();
  qexJsonAggregator::getInstance()->stopqexJsonAggregator();
  qexJobManager::getInstance()->stopResourceManagers();
  osInterface->UnInitialize();
  qexJobManager::getInstance()->stopQEXServer();
  notifyShutdown();
  return 0;
}
