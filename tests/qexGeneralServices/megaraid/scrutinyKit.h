// Scenarios for the Scrutiny stand-in loaded by the product itself: each
// test writes the host's megaraid.json (which the stand-in reads again when
// it changes) and reads the stand-in's call log.
#ifndef QEX_SCRUTINY_KIT_H
#define QEX_SCRUTINY_KIT_H

#include "qexTestHost.h"

#include <json/json.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace scrutinyKit {

// The address controller() uses by default and the one rebuild() asks segments for.
constexpr const char* PCI = "0000:18:00.0";

// Version and vendor are hex strings: "0x21" is reported as 2.1 and "0x1734" as vendor 0x1734.
inline Json::Value ubm(int box, const char* image = "1.12", int state = 3) {
  Json::Value u(Json::objectValue);
  u["ubmVersion"] = "0x21";
  u["vendor"] = "0x1734";
  u["deviceCode"] = 3;
  u["image"] = image;
  u["box"] = box;
  u["state"] = state;
  return u;
}

inline Json::Value fru(const std::string& serial, int bayCount, const std::vector<int>& bays) {
  Json::Value f(Json::objectValue);
  f["manufacturer"] = "OZR";
  f["product"] = "UBM BP";
  f["part"] = "3C53-UBM";
  f["version"] = "A1";
  f["serial"] = serial;
  f["bayCount"] = bayCount;
  // Set as an array first, so that an empty list is written as [] and not left out.
  f["bays"] = Json::Value(Json::arrayValue);
  for (int b : bays) f["bays"].append(b);
  return f;
}

// The box number also makes the serial, so box 2 has "SN-2". The bay count is 8 however many bays
// are listed.
inline Json::Value backplane(int box, const std::vector<int>& bays, const char* image = "1.12") {
  Json::Value bus(Json::objectValue);
  bus["ubm"] = ubm(box, image);
  bus["fru"] = fru("SN-" + std::to_string(box), 8, bays);
  return bus;
}

// One Gen3 controller of the given model; buses keyed by number.
inline Json::Value controller(const Json::Value& buses, const std::vector<int>& page43, const char* pci = PCI,
                              const char* board = "0x40001000") {
  Json::Value c(Json::objectValue);
  // Id and serial are the same for each controller made here, so several in one scenario differ by
  // their PCI address.
  c["id"] = 0;
  c["serial"] = "SKC3100001";
  c["chipset"] = "0x10E21000";
  c["board"] = board;
  c["pci"] = pci;
  c["scrutiny"]["buses"] = buses;
  c["scrutiny"]["page43"]["buses"] = Json::Value(Json::arrayValue);
  // Order and duplicates are kept, and an entry need not have a matching bus in buses.
  for (int b : page43) c["scrutiny"]["page43"]["buses"].append(b);
  return c;
}

inline Json::Value scenario(const std::vector<Json::Value>& controllers) {
  Json::Value root(Json::objectValue);
  root["controllers"] = Json::Value(Json::arrayValue);
  for (const Json::Value& c : controllers) root["controllers"].append(c);
  return root;
}

// Searching on from at + 1 counts overlapping matches too: "aa" occurs twice in "aaa".
inline size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

inline std::string path(const char* file) { return qexTest::simDir() + "/" + file; }

// Writes the scenario; the pause keeps two writes from sharing a timestamp.
inline void write(const Json::Value& root) {
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  Json::StreamWriterBuilder w;
  qexTest::writeFile(path("megaraid.json"), Json::writeString(w, root));
}

inline std::string callLog() { return qexTest::readFile(path("scrutiny.log")); }
// The quotes make it match the whole name, so ScrutinyInitialize does not count
// ScrutinyInitializeLogging.
inline size_t calls(const std::string& name) { return occurrences(callLog(), "\"" + name + "\""); }
inline size_t mismatches() { return occurrences(callLog(), "\"mismatch\""); }
// Both logs are joined, so a text written to each of them counts twice in logged().
inline std::string logs() {
  return qexTest::readFile(qexTest::hostRoot() + "/var/log/ozrqex/qex.log") +
         qexTest::readFile(qexTest::hostRoot() + "/var/log/ozrqex/qexdebug.log");
}
inline size_t logged(const std::string& text) { return occurrences(logs(), text); }

}  // namespace scrutinyKit

#endif
