// The product's configuration: one JSON file (vital/qex.conf under the
// product base directory), read once at first use and validated setting by
// setting. Every setting has a default; an unusable file gives the
// whole-file defaults. Nothing is logged while the file is read, because the
// logger takes its own settings from here while it is being built.
#ifndef QEX_CONFIG_H
#define QEX_CONFIG_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Json {
class Value;
}

class qexConfig {
 public:
  static qexConfig* getInstance();
  // (why the file was not used, whether the whole-file defaults were applied)
  static std::pair<std::string, bool> isDefaultSettingsApplied();
  // What the last file read found worth a warning (settings that take no
  // effect), one line each, for the daemon to log once the logger runs.
  static std::vector<std::string> getReadWarnings();

  // Reads the given file. getInstance uses the product's own file; this form
  // serves tools and tests that read another one. It resets and then sets
  // the reasons that isDefaultSettingsApplied reports.
  explicit qexConfig(const std::string& fileName);

  bool isResourceEnabled(int id);
  int64_t getrefreshInterval(std::string className);
  int64_t getInventoryPushIntervalSettings();
  int64_t getDoorBellSleepInterval();
  int64_t getInventoryQueryInterval();
  bool getDebugLogSettings();
  bool isUnhandledExceptionStackCaptureEnabled();
  bool isForwardAllMegaRAIDCriticalOrHigherEventsEnabled();
  bool isForwardAllSmartRAIDDegradedOrHigherEventsEnabled();
  bool isRMStatisticsLoggingEnabled();
  std::string getQEXLoggingLevel();
  std::string getQEXLogFileLocation();
  std::string getQEXDebugLogFileLocation();
  std::string getTestEventSettings();
  int64_t getUnhandledExceptionToSimulate();
  int64_t getMicrochipEventQueueIndex();
  int64_t getHealthMonitorFlags();
  bool getSendTestEventSettings(std::string name);

  void initConfigSettings();
  void setDefaultValues();
  void setCommonCacheRefreshInterval(std::string value);
  std::string validateString(std::string value, std::string name);
  bool validateBool(std::string value, std::string name);
  int64_t validateNumerical(std::string value, std::string name);
  bool isEquals(const std::string& a, const std::string& b);
  bool checkForResourceString(std::string className);

 private:
  qexConfig(const qexConfig&) = delete;
  qexConfig& operator=(const qexConfig&) = delete;

  void readSettings(const Json::Value& root);
  void readEnableResources(const Json::Value& root);
  void readCacheRefresh(const Json::Value& root);
  // A name that enables a resource class (one of the six, or "All").
  bool isResourceClass(const std::string& name);

  static qexConfig* _qexConfig;
  static std::string& jsonParseError();
  static std::vector<std::string>& readWarnings();
  static bool defaultSettingsApplied;

  std::string m_fileName;

  bool m_debugLog = false;
  std::string m_cliMode;
  std::vector<std::string> m_enabledResources;
  std::string m_debugLogLocation;
  std::string m_logLocation;
  std::string m_loggingLevel;
  std::map<std::string, int64_t> m_refreshIntervals;
  bool m_captureExceptionStack = false;
  int64_t m_simulateException = 0;
  bool m_forwardMegaRAIDEvents = false;
  bool m_forwardSmartRAIDEvents = false;
  bool m_logRMStatistics = false;
  int64_t m_doorBellInterval = 0;
  int64_t m_pushInterval = 0;
  int64_t m_inventoryQueryInterval = 0;
  int64_t m_microchipEventQueueIndex = 0;
  int64_t m_healthMonitorFlags = 0;
};

#endif
