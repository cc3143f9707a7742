#include "NICDeviceInfo.h"

std::string NICDeviceInfo::getDeviceClass() { return std::string(); }
