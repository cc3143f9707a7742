// Process-wide state of qexUtils: created empty when the library loads and
// filled by the system-information, GeoID and host-fact operations.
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

std::string qexUtils::OSVersion;
std::string qexUtils::OSName;
std::string qexUtils::primaryIPv4Address;
std::string qexUtils::auxIPv4Address;
