// Process-wide state of the system-information and GeoID operations of
// qexUtils, created empty when the library loads (the host facts keep theirs
// beside their operations).
#include "qexUtils.h"

bool qexUtils::smbiosVmwareInit = false;
std::string qexUtils::platformFamily;
std::string qexUtils::systemManufacturer;
std::atomic<bool> qexUtils::systemInformationCached{false};
std::mutex qexUtils::systemInformationMutex;
std::map<std::string, std::string> qexUtils::geoIDMap;
std::string qexUtils::geoIDSplitExpression;
regex_t qexUtils::geoIDSplitExp;
std::atomic<bool> qexUtils::geoIDSplitRegexCompiled{false};
std::mutex qexUtils::geoIDSplitMutex;
