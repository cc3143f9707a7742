/*
 * Constant text tables for resource states and health, where an entry's position is its number.
 */
#include "qexResourceStatus.h"

// Unknown is 0 and Online is 15; moving a text changes its number. Fewer texts than the count
// would leave null pointers at the end.
const char* const qexResourceStateMap[QEX_RESOURCE_STATE_COUNT] = {
    "Unknown",      "Bypassed",  "Cancel",      "Cancel/Recovery",    "Created",
    "Degraded",     "Deleted",   "Deleted/Recovery", "Diagnostic mode", "Down",
    "Error",        "Failed",    "Linkdown",    "Loopback",           "Offline",
    "Online",       "Optimal",   "Other",       "Partially degraded", "Predictive failure",
    "Rebuild",      "Recovering", "Recovery",   "Running",            "Unconfigured bad",
};

const char* const qexResourceHealthMap[QEX_RESOURCE_HEALTH_COUNT] = {
    "Unknown", "Critical", "OK", "Warning",
};
