/*
 * Builds the OEM part of an enclosure's JSON, reading the debug level anew for each document.
 */
#include "qexStorageEnclosureOEMInfo.h"

#include "qexLogger.h"

namespace {
bool debugOn() { return CoreLogging::Logger::getInstance()->getDebugLoglevel() == 1; }
}  // namespace

Json::Value qexStorageEnclosureOEMInfo::getVariableData() {
  Json::Value out;
  out["Box"] = getBox();
  out["PhysicalLocation"] = getPhysicalLocation();
  if (debugOn()) out["BayCount"] = getBayCount();
  if (debugOn()) out["SegmentCount"] = getSegmentCount();
  return out;
}

// The qualified call stays in this class; a virtual one on an enclosure record would return its
// whole event document.
Json::Value qexStorageEnclosureOEMInfo::getInventoryData() { return qexStorageEnclosureOEMInfo::getVariableData(); }
