// The simulated Scrutiny side of the MegaRAID controllers: device records,
// configuration page 43 and, per I2C bus, a UBM controller and a FRU NVRAM,
// all described in the scenario's megaraid.json. Every request the product
// sends is checked byte for byte; a mismatch fails the call and is noted.
//
// Scenario (megaraid.json; the storelib stand-in reads the same file):
// {
//   "scrutiny": { "initStatus": 0, "versionStatus": 0, "version": 0x07000000, "discoverStatus": 0,
//                 "countStatus": 0, "exitStatus": 0, "delayMs": 0,   delay of each device discovery
//                 "holdWhile": "FILE",      each discovery logs {"holding":"discovery"}, then waits while FILE is there
//                 "quiet": false,                                    no scrutiny.log lines
//                 "devices": [ { "type": 2, "generation": 0, "pci": "0000:5e:00.0",
//                                "chipset": "0x00971000", "board": "0x30901000", "serial": "X" } ] },
//   "controllers": [ { "pci": ..., "serial": ..., "chipset": ..., "board": ...,   (as for storelib)
//     "scrutiny": {
//       "type": 1, "generation": 2, "infoStatus": 0,
//       "page43": { "buses": [3, 3, 6], "length": 0, "status": 0, "mfiStatus": 0, "count": 200 },
//       "buses": { "3": {
//         "ubm": { "ubmVersion": "0x21", "vendor": "0x1734", "deviceCode": 3, "image": "1.12", "box": 1,
//                  "state": 3 },
//         "fru": { "manufacturer": "OZR", "product": "BP", "part": "PN", "version": "A1", "serial": "SN",
//                  "bayCount": 8, "bays": [1, 2, 3] },            or "fru": { "hex": "01 00 ..." }
//         "faults": { "silicon": { "library": 1, "ioc": 0x22, "statusByte": 2 },   per read: silicon,
//                     "absent": true,                             backplane, state, fru ("second": true
//                     "reserve": 1, "release": 1 } } } } } ]     fails the second FRU half)
// }
// Devices are the scenario's controllers (those without "scrutiny" too, as
// Gen3 controllers without page 43 entries), then the extra "devices".
#ifndef QEX_SIM_SCRUTINY_H
#define QEX_SIM_SCRUTINY_H

#include "qexScrutinyTypes.h"

#include <json/json.h>

#include <set>
#include <string>
#include <vector>

class qexSimScrutiny {
 public:
  void setScenario(const Json::Value& scenario);
  const Json::Value& knobs() const { return settings; }

  _SCRUTINY_STATUS initialize(Json::Value& note);
  _SCRUTINY_STATUS libraryVersion(uint32_t* version, Json::Value& note);
  _SCRUTINY_STATUS discover(uint32_t mode, const void* params, Json::Value& note);
  _SCRUTINY_STATUS deviceCount(uint32_t* count, Json::Value& note);
  _SCRUTINY_STATUS deviceInfo(uint32_t index, uint32_t size, _SCRUTINY_DEVICE_INFO* record, Json::Value& note);
  _SCRUTINY_STATUS exit(Json::Value& note);
  _SCRUTINY_STATUS dcmd(const uint32_t* device, _SCRUTINY_DCMD_PASSTHROUGH* request, Json::Value& note);
  _SCRUTINY_STATUS istwi(const uint32_t* device, _SCRUTINY_ISTWI_REQUEST* request, __SCRUTINY_IOC_STATUS* ioc,
                         Json::Value& note);

  static constexpr _SCRUTINY_STATUS STATUS_MISMATCH = 0x8FFF;
  static constexpr uint16_t IOC_NO_DEVICE = 0x0022;

  // The 256-byte FRU image of a readable description; empty on a bad one.
  static std::vector<uint8_t> fruImage(const Json::Value& fru);

 private:
  struct Device {
    std::string pci;
    Json::Value description;
    Json::Value scrutiny;  // page 43 and buses
  };
  const Device* deviceFor(const uint32_t* record) const;
  const Json::Value& busOf(const Device& d, unsigned bus) const;
  _SCRUTINY_STATUS mismatch(Json::Value& note, const std::string& why);
  _SCRUTINY_STATUS command(const Device& d, _SCRUTINY_ISTWI_REQUEST* r, __SCRUTINY_IOC_STATUS* ioc,
                           Json::Value& note);
  _SCRUTINY_STATUS answerUBM(const Json::Value& bus, _SCRUTINY_ISTWI_REQUEST* r, __SCRUTINY_IOC_STATUS* ioc,
                             Json::Value& note);
  _SCRUTINY_STATUS answerFRU(const Json::Value& bus, _SCRUTINY_ISTWI_REQUEST* r, __SCRUTINY_IOC_STATUS* ioc,
                             Json::Value& note);

  Json::Value root{Json::objectValue};
  Json::Value settings{Json::objectValue};
  std::vector<Device> devices;
  std::set<std::string> reserved;  // "pci/bus"
  uint8_t lastCommandStatus = 0;
};

#endif
