#include "FCDeviceInfo.h"

std::string FCDeviceInfo::getDeviceClass() { return std::string(); }
