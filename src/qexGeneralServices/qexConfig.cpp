/*
 * Loads a JSON configuration once and answers queries about it from validated members. The
 * constructor reads the file. If that fails, or the content is not an object with at least two
 * members, setDefaultValues fills everything; otherwise readSettings turns each member into text
 * and passes it through a validator that replaces unusable input. The reasons and warnings are
 * static, so they describe the latest read by any instance, and they are collected rather than
 * logged because the logger itself depends on these settings.
 */
#include "qexConfig.h"

#include <json/json.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platformCheck.h"
#include "qexDeviceText.h"
#include "qexHostRoot.h"
#include "qexJsonReader.h"
#include "qexLog.h"
#include "qexOwnFile.h"
#include "qexUtils.h"

qexConfig* qexConfig::_qexConfig = nullptr;
std::vector<std::string>& qexConfig::readWarnings() {
  static std::vector<std::string> warnings;
  return warnings;
}
// A function-local text, so the configuration can be read (by the logger)
// from another unit's load-time initialiser before this unit's statics exist.
std::string& qexConfig::jsonParseError() {
  static std::string text;
  return text;
}
bool qexConfig::defaultSettingsApplied = false;

namespace {

// A configuration is a few hundred bytes; anything past this is not one.
constexpr size_t kConfigFileBound = 64 * 1024;

// The classes of the refresh table, in the order their members are read.
const char* const kRefreshClasses[] = {"FibreChannelDevices", "StorageControllers", "NVMeControllers",
                                       "HostOSInfo",          "EthernetDevices",    "GPUDevices",
                                       "InfiniBandDevices"};

// Resource class names of the ids that run a resource manager (0 to 5).
const char* const kResourceClasses[] = {"FibreChannelDevices", "HostOSInfo",      "StorageControllers",
                                        "EthernetDevices",     "NVMeControllers", "GPUDevices"};

// One shared null value, so that member can return a reference that stays valid after the call.
const Json::Value& nullValue() {
  static const Json::Value value;
  return value;
}

// A member of an object, or null when the holder is no object or lacks it.
const Json::Value& member(const Json::Value& holder, const char* key) {
  // The library accepts a key lookup only on an object or null, hence the test. Since a missing
  // member comes back as null, lookups can be chained: a missing "CacheRefreshInSeconds" simply
  // makes every class below it missing too.
  return holder.isObject() ? holder[key] : nullValue();
}

// A setting's text as the JSON library writes a scalar. An array or object
// where a scalar belongs counts as missing (the library would throw on it).
std::string text(const Json::Value& value) {
  if (value.isArray() || value.isObject()) return "";
  // Null gives an empty text, true gives "true" and 30 gives "30", so the validators treat bare
  // and quoted scalars alike.
  return value.asString();
}

}  // namespace

// The pointer is set only after the constructor returns. Code reached from the constructor must
// therefore not call getInstance, as it would still find null and begin another read.
qexConfig* qexConfig::getInstance() {
  if (_qexConfig == nullptr) {
    _qexConfig = new qexConfig(qexHostRoot::path(platformCheck::getDirectoryPath() + "/vital/qex.conf"));
  }
  return _qexConfig;
}

std::pair<std::string, bool> qexConfig::isDefaultSettingsApplied() {
  return std::make_pair(jsonParseError(), defaultSettingsApplied);
}

std::vector<std::string> qexConfig::getReadWarnings() { return readWarnings(); }

// The static results are cleared before the read, so a file that loads well does not inherit the
// error or warnings of an earlier instance.
qexConfig::qexConfig(const std::string& fileName) : m_fileName(fileName) {
  jsonParseError().clear();
  readWarnings().clear();
  defaultSettingsApplied = false;
  initConfigSettings();
}

void qexConfig::initConfigSettings() {
  // Only a regular file is read, and only up to the bound: a folder, a FIFO
  // or a device node at the path gives the defaults at once.
  std::string content;
  const int reason = qexOwnFile::read(m_fileName, kConfigFileBound, content);
  if (reason != 0) {
    jsonParseError() = qexOwnFile::reasonText(reason, kConfigFileBound);
    setDefaultValues();
    return;
  }

  Json::Value root;
  std::string errors;
  const bool parsed = qexJsonReader::parse(content, &root, &errors);
  // Three failures share this branch and are told apart below: text that does not parse, a top
  // level that is no object, and an object that is too small. For example, {} is reported as
  // having 0 members. The object test comes before the size message because a size in members only
  // makes sense for an object.
  if (!parsed || !root.isObject() || root.size() < 2) {
    std::string trimmed;
    qexUtils::trimLeadingTrailingSpaces(errors, trimmed);
    if (!parsed) {
      jsonParseError() = trimmed;
    } else if (!root.isObject()) {
      jsonParseError() = "the top-level value is not an object";
    } else {
      jsonParseError() = "the top-level object has " + std::to_string(root.size()) +
                         (root.size() == 1 ? " member" : " members") + "; at least two are needed";
    }
    setDefaultValues();
    return;
  }

  readSettings(root);
}

// A missing member arrives at its validator as an empty text and gets that setting's own default,
// so a file may name only some settings. The log locations are not checked against a list: any
// non-empty text is kept, and an empty one becomes "syslog".
void qexConfig::readSettings(const Json::Value& root) {
  readEnableResources(root);
  m_loggingLevel = validateString(text(member(root, "LoggingLevel")), "LoggingLevel");
  m_debugLog = validateBool(text(member(root, "EnableDebugLog")), "EnableDebugLog");
  m_cliMode = validateString(text(member(root, "CliMode")), "CliMode");
  readCacheRefresh(root);
  // The second argument is not always the JSON key: it selects the row in the table of
  // validateNumerical. A name that is changed here but not there gets -1 instead of the setting's
  // value.
  m_pushInterval = validateNumerical(text(member(root, "PushInventoryFrequencyInMinutes")), "RMCCacheSendInterval");

  std::string location = text(member(root, "QEXLogLocation"));
  m_logLocation = location.empty() ? "syslog" : location;
  location = text(member(root, "DebugLogLocation"));
  m_debugLogLocation = location.empty() ? "syslog" : location;

  m_doorBellInterval = validateNumerical(text(member(root, "IPMIDoorBellMonitorInterval")), "IPMIDBSleepInterval");
  m_inventoryQueryInterval = validateNumerical(text(member(root, "InventoryQueryIntervalInSeconds")),
                                               "InventoryQueryIntervalInSeconds");
  m_captureExceptionStack =
      validateBool(text(member(root, "CaptureUnhandledExceptionStack")), "CaptureUnhandledExceptionStack");
  m_simulateException =
      validateNumerical(text(member(root, "SimulateUnhandledException")), "SimulateUnhandledException");
  m_forwardMegaRAIDEvents = validateBool(text(member(root, "ForwardAllMegaRAIDCriticalOrHigherEvents")),
                                         "ForwardAllMegaRAIDCriticalOrHigherEvents");
  m_forwardSmartRAIDEvents = validateBool(text(member(root, "ForwardAllSmartRAIDDegradedOrHigherEvents")),
                                          "ForwardAllSmartRAIDDegradedOrHigherEvents");
  m_logRMStatistics =
      validateBool(text(member(root, "LogResourceManagerStatistics")), "LogResourceManagerStatistics");
  m_microchipEventQueueIndex =
      validateNumerical(text(member(root, "MicrochipEventQueueIndex")), "MicrochipEventQueueIndex");
  m_healthMonitorFlags = validateNumerical(text(member(root, "HealthMonitorFlags")), "HealthMonitorFlags");
}

// Builds the list of enabled names. An absent, non-array or empty list, or one starting with an
// empty entry or "All", enables everything. Otherwise reading stops at the first empty entry:
// ["GPUDevices", "", "HostOSInfo"] enables GPUDevices only, and the warning names entry 2 as the
// end and HostOSInfo as left out.
void qexConfig::readEnableResources(const Json::Value& root) {
  const Json::Value& list = member(root, "EnableResources");
  // An index past the end yields an empty text, just like an empty entry, and this is what ends
  // the loop below.
  auto entry = [&list](Json::ArrayIndex i) {
    return list.isArray() && list.isValidIndex(i) ? text(list[i]) : std::string();
  };
  std::string first = entry(0);
  if (first.empty() || isEquals(first, "All")) {
    m_enabledResources.push_back("All");
    return;
  }
  Json::ArrayIndex stop = 0;
  for (;; ++stop) {
    std::string name = entry(stop);
    if (name.empty()) break;
    m_enabledResources.push_back(name);
    // An unknown name stays in the list with a warning. It matches no class, so it has no effect
    // on the others. "All" is accepted at a later position too, and then enables every class.
    if (!isResourceClass(name)) {
      readWarnings().push_back("EnableResources entry \"" + qexDeviceText::forLog(name) +
                               "\" matches no resource class.");
    }
  }
  // With no empty entry, stop equals the list size, and with an empty last entry it is one less.
  // Nothing was left out in either case, so no warning is due.
  if (list.isArray() && stop + 1 < list.size()) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    std::string leftOut;
    for (Json::ArrayIndex i = stop + 1; i < list.size(); ++i) {
      // Entries are written as JSON because they may be numbers, arrays or objects, and then
      // escaped and bounded for the log.
      leftOut += (leftOut.empty() ? "" : ", ") + qexDeviceText::forLog(Json::writeString(writer, list[i]));
    }
    readWarnings().push_back("EnableResources ends at its empty entry " + std::to_string(stop + 1) +
                             "; the entries after it are not read: " + leftOut + ".");
  }
  bool anyEnabled = false;
  // Asks checkForResourceString directly, because isResourceEnabled logs for id 5 and nothing may
  // be logged during the read.
  for (const char* known : kResourceClasses) anyEnabled = anyEnabled || checkForResourceString(known);
  if (!anyEnabled) {
    readWarnings().push_back("EnableResources enables no resource class: no resource manager runs and no inventory "
                             "is pushed.");
  }
}

bool qexConfig::isResourceClass(const std::string& name) {
  if (isEquals(name, "All")) return true;
  for (const char* known : kResourceClasses) {
    if (isEquals(name, known)) return true;
  }
  return false;
}

// A non-empty "Global" overrides the per-class members, even if it is not a usable number: "abc"
// gives every class the validator's default of 3600.
void qexConfig::readCacheRefresh(const Json::Value& root) {
  const Json::Value& refresh = member(root, "CacheRefreshInSeconds");
  std::string global = text(member(refresh, "Global"));
  if (!global.empty()) {
    setCommonCacheRefreshInterval(global);
    return;
  }
  for (const char* name : kRefreshClasses) {
    m_refreshIntervals[name] = validateNumerical(text(member(refresh, name)), "CacheRefreshInterval");
  }
}

// Used when the whole file is unusable, and separate from the defaults for a single missing
// setting. The refresh interval, for instance, is 30 here, but 3600 for a class that a readable
// file does not mention. A new setting needs a value in both places.
void qexConfig::setDefaultValues() {
  m_debugLog = false;
  m_pushInterval = 1440;
  setCommonCacheRefreshInterval("30");
  m_loggingLevel = "Warning";
  m_logLocation = "syslog";
  m_debugLogLocation = "syslog";
  m_enabledResources.push_back("All");
  m_captureExceptionStack = false;
  m_forwardMegaRAIDEvents = false;
  m_forwardSmartRAIDEvents = false;
  m_logRMStatistics = false;
  m_doorBellInterval = 10;
  m_simulateException = 0;
  m_microchipEventQueueIndex = 0;
  m_healthMonitorFlags = 0;
  m_cliMode = "test";
  m_inventoryQueryInterval = 10;
  defaultSettingsApplied = true;
}

void qexConfig::setCommonCacheRefreshInterval(std::string value) {
  int64_t seconds = validateNumerical(value, "CacheRefreshInterval");
  for (const char* name : kRefreshClasses) m_refreshIntervals[name] = seconds;
}

// A recognised logging level comes back in lower case, so "ERROR" gives "error", while anything
// else gives "Warning"; compare the result without regard to case. A recognised CliMode keeps the
// spelling of the file. Any other setting name gives an empty text.
std::string qexConfig::validateString(std::string value, std::string name) {
  if (isEquals(name, "LoggingLevel")) {
    for (const char* level : {"info", "error", "warning"}) {
      if (isEquals(value, level)) return level;
    }
    return "Warning";
  }
  if (isEquals(name, "CliMode")) {
    if (isEquals(value, "test") || isEquals(value, "inject")) return value;
    return "test";
  }
  return "";
}

// Only "true", in any case, switches a setting on; "1" and "yes" count as false. A new boolean
// setting must be added to this list, or it stays false whatever the file says.
bool qexConfig::validateBool(std::string value, std::string name) {
  if (value.empty()) return false;
  for (const char* known : {"EnableDebugLog", "CaptureUnhandledExceptionStack",
                            "ForwardAllMegaRAIDCriticalOrHigherEvents",
                            "ForwardAllSmartRAIDDegradedOrHigherEvents", "LogResourceManagerStatistics"}) {
    if (isEquals(name, known)) return isEquals(value, "true");
  }
  return false;
}

// Gives a positive number or the default of the named setting. For "RMCCacheSendInterval", "15"
// gives 15, while "", "abc", "0" and "-5" all give 1440. A name outside the table gives -1.
int64_t qexConfig::validateNumerical(std::string value, std::string name) {
  static const std::pair<const char*, int64_t> kDefaults[] = {
      {"CacheRefreshInterval", 3600},        {"RMCCacheSendInterval", 1440},
      {"IPMIDBSleepInterval", 10},           {"InventoryQueryIntervalInSeconds", 10},
      {"SimulateUnhandledException", -1},    {"MicrochipEventQueueIndex", 0},
      {"HealthMonitorFlags", 0}};
  const std::pair<const char*, int64_t>* known = nullptr;
  for (const auto& entry : kDefaults) {
    if (isEquals(name, entry.first)) known = &entry;
  }
  if (known == nullptr) return -1;
  if (value.empty()) return known->second;

  const char* start = value.c_str();
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a leftover ERANGE would
  // otherwise reject a good number.
  errno = 0;
  long long number = std::strtoll(start, &end, 10);
  if (end == start || errno == ERANGE || number <= 0) return known->second;
  return static_cast<int64_t>(number);
}

bool qexConfig::isEquals(const std::string& a, const std::string& b) {
  // Equal lengths are settled first, so the loop can index both strings with one counter.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts matter because tolower is undefined for negative char values, which bytes above
    // 0x7f can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool qexConfig::checkForResourceString(std::string className) {
  for (const std::string& entry : m_enabledResources) {
    if (isEquals(entry, className) || isEquals(entry, "All")) return true;
  }
  return false;
}

// The id is an index into kResourceClasses, so the order of that array is part of the contract
// with callers, and the upper limit must follow its length.
bool qexConfig::isResourceEnabled(int id) {
  if (id < 0 || id > 5) return false;
  if (id == 5) QEX_LOG_DEBUG("CONFIG", "Checking for gpu on vmware");
  return checkForResourceString(kResourceClasses[id]);
}

// The name must match the spelling in kRefreshClasses exactly, since the map lookup is
// case-sensitive, unlike isEquals. An unknown class gives 0, a value that validation does not
// produce for a known one.
int64_t qexConfig::getrefreshInterval(std::string className) {
  auto it = m_refreshIntervals.find(className);
  return it == m_refreshIntervals.end() ? 0 : it->second;
}

int64_t qexConfig::getInventoryPushIntervalSettings() { return m_pushInterval; }
int64_t qexConfig::getDoorBellSleepInterval() { return m_doorBellInterval; }
int64_t qexConfig::getInventoryQueryInterval() { return m_inventoryQueryInterval; }
bool qexConfig::getDebugLogSettings() { return m_debugLog; }
bool qexConfig::isUnhandledExceptionStackCaptureEnabled() { return m_captureExceptionStack; }
bool qexConfig::isForwardAllMegaRAIDCriticalOrHigherEventsEnabled() { return m_forwardMegaRAIDEvents; }
bool qexConfig::isForwardAllSmartRAIDDegradedOrHigherEventsEnabled() { return m_forwardSmartRAIDEvents; }
bool qexConfig::isRMStatisticsLoggingEnabled() { return m_logRMStatistics; }
std::string qexConfig::getQEXLoggingLevel() { return m_loggingLevel; }
std::string qexConfig::getQEXLogFileLocation() { return m_logLocation; }
std::string qexConfig::getQEXDebugLogFileLocation() { return m_debugLogLocation; }
std::string qexConfig::getTestEventSettings() { return m_cliMode; }
int64_t qexConfig::getUnhandledExceptionToSimulate() { return m_simulateException; }
int64_t qexConfig::getMicrochipEventQueueIndex() { return m_microchipEventQueueIndex; }
int64_t qexConfig::getHealthMonitorFlags() { return m_healthMonitorFlags; }
bool qexConfig::getSendTestEventSettings(std::string) { return false; }
