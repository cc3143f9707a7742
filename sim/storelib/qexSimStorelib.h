// The simulated MegaRAID controllers behind the storelib stand-in: answers
// one storelib command from a scenario description, checking every byte of
// the request that the product must send and failing a mismatch loudly.
//
// Scenario (megaraid.json):
// {
//   "logCalls": false,                                 true: storelib.log gets every call
//   "initStatus": 0, "simulation": 0, "delayMs": 0,
//   "failures": [ { "type": 1, "cmd": 0, "opcode": 0, "controller": 0, "device": 10,
//                   "status": 32778, "calls": 2 } ],   every given key must match;
//                                                     no "calls": for ever
//   "malformed": { "controllerCount": 70, "driveCount": 300, "volumeCount": 300,
//                  "memberCount": 300, "phyCount": 30, "transfer": 100000,
//                  "unterminated": true },
//   "controllers": [ {
//     "id": 0, "serial": "SK00000001", "firmware": "52.26.0-5179",
//     "chipset": "0x10E21000", "board": "0x40001000", "pci": "0000:18:00.0",
//     "phys16": true, "phys8": false,
//     "connectors": ["C0.0", "C1.0"],
//     "phys":  [ { "port": 0, "connector": 0 } ],        PHY i: port and connector
//     "lanes": [ { "link": 4, "connector": 1 } ],
//     "drives": [ { "deviceId": 10, "enclosure": 252, "slot": 1, "model": "drives/mr-x.json",
//                   "fwState": 0, "driveType": "0x20", "interface": 2, "media": 0,
//                   "blocks": 1000, "blockSize": 512, "scsiType": 0,
//                   "sasAddress": ["0x5000c500aaaa0001", "0"], "ports": [0, 0] } ],
//     "volumes": [ { "targetId": 0, "raid": 1, "secondary": 0, "span": 1, "state": 3,
//                    "blocks": 2097152, "durableName": "600605b0...", "members": [10, 11] } ] } ]
// }
//   Events: "eventSequence" of a controller (default 1000) is its newest
//   sequence number before any event is raised; "registrationId" (default
//   0x5A000001, one more for each later registration) is the unique id a
//   registration gets.
//   Event log (raise, in-process): a raised event takes the next sequence
//   number of its controller and stays in that controller's log, which
//   outlives scenario changes; the event-log command answers the newest
//   number. A registration entry asks for its controller's events from its
//   sequence number on: the logged ones from there are due at once, each
//   later one as it is raised, until the registration is cancelled. An
//   entry below "eventSequence" or past the next number is a mismatch.
// A drive's "model" names a drive model file (sim/drives format) that answers
// its INQUIRY and its pass-through command blocks.
#ifndef QEX_SIM_STORELIB_H
#define QEX_SIM_STORELIB_H

#include "qexStorelibEventTypes.h"
#include "qexStorelibTypes.h"

#include <json/json.h>

#include <map>
#include <string>
#include <vector>

class qexSimStorelib {
 public:
  // dir: the scenario folder that drive model paths are relative to.
  explicit qexSimStorelib(std::string dir) : folder(std::move(dir)) {}
  void setScenario(const Json::Value& scenario);
  // Answers one command; note gets a line for the call log.
  uint32_t process(_SL_LIB_CMD_PARAM_T* param, Json::Value& note);

  // The registration in force, if any.
  struct Registration {
    bool active = false;
    uint32_t uniqueId = 0;
    qexAENCallbackFn callback = nullptr;
    std::map<uint32_t, uint32_t> from;  // controller id: the first sequence number asked for
  };
  const Registration& registration() const { return current; }

  // Raises an event on its controller (event.ctrlId), numbered there.
  void raise(_SL_EVENT_DETAIL_T event);
  // The events due to the registration in force, each once, a controller's
  // oldest first.
  std::vector<_SL_EVENT_DETAIL_T> takeDue();

  static constexpr uint32_t STATUS_MISMATCH = 0x8FFF;
  static constexpr uint32_t STATUS_FAILED = 0x8002;

 private:
  uint32_t dispatch(_SL_LIB_CMD_PARAM_T* p, Json::Value& note);
  uint32_t knobStatus(const _SL_LIB_CMD_PARAM_T* p, uint32_t opcode);
  const Json::Value* controller(uint32_t id) const;
  const Json::Value* drive(const Json::Value& ctrl, uint32_t deviceId) const;
  uint32_t controllerList(_SL_LIB_CMD_PARAM_T* p);
  uint32_t controllerInfo(const Json::Value& c, _SL_LIB_CMD_PARAM_T* p);
  uint32_t pdList(const Json::Value& c, _SL_LIB_CMD_PARAM_T* p);
  uint32_t pdInfo(const Json::Value& c, _SL_LIB_CMD_PARAM_T* p);
  uint32_t pciInfo(const Json::Value& c, _SL_LIB_CMD_PARAM_T* p);
  uint32_t ldList(const Json::Value& c, _SL_LIB_CMD_PARAM_T* p);
  uint32_t ldInfo(const Json::Value& c, _SL_LIB_CMD_PARAM_T* p);
  uint32_t ldMembers(const Json::Value& c, _SL_LIB_CMD_PARAM_T* p);
  uint32_t scsi(const Json::Value& c, _SL_LIB_CMD_PARAM_T* p, Json::Value& note);
  uint32_t dcmd(const Json::Value& c, _SL_LIB_CMD_PARAM_T* p, Json::Value& note);
  uint32_t mismatch(Json::Value& note, const std::string& why);
  uint32_t eventLogInfo(const Json::Value& c, _SL_LIB_CMD_PARAM_T* p);
  uint32_t registerEvents(_SL_LIB_CMD_PARAM_T* p, Json::Value& note);
  uint32_t unregisterEvents(_SL_LIB_CMD_PARAM_T* p, Json::Value& note);
  uint32_t newestSequence(uint32_t controllerId) const;

  void indexDevices();

  std::string folder;
  Json::Value root{Json::objectValue};
  // The scenario's controllers by id and their drives by device id (the
  // first of each), into root.
  std::map<uint32_t, const Json::Value*> controllersById;
  std::map<const Json::Value*, std::map<uint32_t, const Json::Value*>> drivesById;
  std::map<Json::ArrayIndex, int> callsLeft;
  Registration current;
  uint32_t registrations = 0;
  std::map<uint32_t, std::vector<_SL_EVENT_DETAIL_T>> eventLog;  // by controller id, oldest first
  std::vector<_SL_EVENT_DETAIL_T> due;
};

#endif
