// Fibre Channel helpers for tests on the simulated host: the HBA stand-in's
// adapters in hba.json (edited in place; the stand-in reads it at every
// call) and its call log.
#ifndef QEX_FC_TEST_HOST_H
#define QEX_FC_TEST_HOST_H

#include <json/json.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qexTestHost.h"
#include "qexUtils.h"
#include "ioCardsData.h"
#include "qexSystemInterfaceFactory.h"

namespace qexFCTest {

inline std::string hbaJsonPath() { return qexTest::simDir() + "/hba.json"; }
inline std::string callLogPath() { return qexTest::simDir() + "/hba-calls.log"; }

inline Json::Value parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  Json::parseFromStream(builder, in, &value, &errors);
  return value;
}

// Changes the adapters of the default host's library section.
inline void editAdapters(const std::function<void(Json::Value& adapters)>& change) {
  Json::Value root = parse(qexTest::readFile(hbaJsonPath()));
  change(root["libhba-emulex.so"]["adapters"]);
  qexTest::writeFile(hbaJsonPath(), Json::writeString(Json::StreamWriterBuilder(), root));
}

inline void setPortState(int adapter, int state) {
  editAdapters([&](Json::Value& adapters) { adapters[adapter]["portState"] = state; });
}

inline void clearCallLog() { qexTest::writeFile(callLogPath(), ""); }

inline std::vector<Json::Value> calls(const std::string& name) {
  std::vector<Json::Value> found;
  std::istringstream in(qexTest::readFile(callLogPath()));
  for (std::string line; std::getline(in, line);) {
    Json::Value entry = parse(line);
    if (entry["call"].asString() == name) found.push_back(entry);
  }
  return found;
}

// Opened vendor handles -> number of closes each got; and closes of handles never opened.
inline std::map<unsigned, int> closesPerOpenedHandle(int& unknownCloses) {
  std::map<unsigned, int> closes;
  for (const Json::Value& c : calls("OpenAdapter"))
    if (c["handle"].asUInt() != 0) closes[c["handle"].asUInt()] = 0;
  unknownCloses = 0;
  for (const Json::Value& c : calls("CloseAdapter")) {
    auto it = closes.find(c["handle"].asUInt());
    if (it == closes.end()) ++unknownCloses; else ++it->second;
  }
  return closes;
}

// What the daemon has done before the device code runs: the hardware list,
// SMBIOS facts, the GeoID map and the I/O matrix.
inline void prepareHost() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  ioCardsData::getInstance()->loadAndPopulateIOMatrixFromCSV();
  qexSystemInterfaceFactory::getSystemInterface()->populateHardwarePCIDetails();
  qexUtils::initializeSMBIOS();
  qexUtils::getPlatformFamily();
  qexUtils::initGeoIDMap();
}

}  // namespace qexFCTest

#endif
