/*
 * Renders a drive's state and health by name for events only.
 */
#include "qexDiskStatusInfo.h"

Json::Value qexDiskStatusInfo::getVariableData() { return statusObject(getState(), getHealth()); }

Json::Value qexDiskStatusInfo::getInventoryData() { return Json::Value(); }
