/*
 * Frees the device record last stored; free() accepts the initial null.
 */
#include "qsiControllerInfo.h"

#include <cstdlib>

qsiControllerInfo::~qsiControllerInfo() { std::free(deviceInfo); }
