/*
 * Builds an event from one of three argument sets, moving the by-value strings and JSON into the
 * members. What a constructor does not take stays empty or null, and qexEventHandler then leaves
 * the location or variable data out of the text.
 */
#include "qexEvent.h"

#include <utility>

// The location comes before the module name; both are strings, so swapping them still compiles.
qexEvent::qexEvent(int id, std::string loc, std::string module, bool service, std::string time, std::string part,
                   std::string src)
    : eventID(id),
      eventTime(std::move(time)),
      isServiceEvent(service),
      moduleName(std::move(module)),
      partNum(std::move(part)),
      phyLoc(std::move(loc)),
      source(std::move(src)) {}

qexEvent::qexEvent(int id, std::string module, bool service, std::string time, Json::Value data, std::string src)
    : eventID(id),
      eventTime(std::move(time)),
      isServiceEvent(service),
      moduleName(std::move(module)),
      source(std::move(src)),
      variableData(std::move(data)) {}

// The initialisers follow the order in which the members are declared, which is the order in which
// they run.
qexEvent::qexEvent(int id, std::string loc, std::string module, bool service, std::string time, std::string part,
                   Json::Value data, std::string src)
    : eventID(id),
      eventTime(std::move(time)),
      isServiceEvent(service),
      moduleName(std::move(module)),
      partNum(std::move(part)),
      phyLoc(std::move(loc)),
      source(std::move(src)),
      variableData(std::move(data)) {}
