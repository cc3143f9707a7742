#include "GPUInfo.h"

std::string GPUInfo::getDeviceClass() { return std::string(); }
